#include "VXSolvaneBatchProcessingWindowController.h"

#include "Common/QWCommon.h"
#include "VXSolvaneBatchOptionsViewController.h"
#include "VXSolvaneBatchPreviewViewController.h"
#include "VXSolvaneBatchProcessViewController.h"
#include "VXSolvaneBatchProcessingController.h"

#include "ImageIO/ImageSource.h"
#include "VXSColor.h"

#include <filesystem>

std::shared_ptr<VXSolvaneBatchProcessingWindowController> VXSolvaneBatchProcessingWindowController::create()
{
    auto controller = std::shared_ptr<VXSolvaneBatchProcessingWindowController>(
        new VXSolvaneBatchProcessingWindowController());
    controller->window();
    return controller;
}

void VXSolvaneBatchProcessingWindowController::windowDidLoad()
{
    auto w = window();
    // Sheets on this window are placed by the controller.
    std::weak_ptr<VXSolvaneBatchProcessingWindowController> placing
        = std::static_pointer_cast<VXSolvaneBatchProcessingWindowController>(shared_from_this());
    w->onSheetBegin = [placing](ui::Window& parent, ui::Window& sheet) {
        if (auto me = placing.lock())
            sheet.setFrameOrigin(me->windowWillPositionSheet(parent, sheet, sheet.frame()).origin);
    };
    m_windowTitleLabel = std::make_shared<VXLocalizedTextField>(ui::Rect(20, kWindowHeight - 36, 600, 24),
                                                                "Batch Processing");
    m_windowTitleLabel->setTextColor(VXSColor::vxColorWithRed(230, 230, 230, 1));
    m_windowTitleLabel->setAutoresizingMask(ui::AutoresizingMask::MinYMargin);
    w->contentView()->addSubview(m_windowTitleLabel);

    m_engine = VXSolvaneBatchProcessingController::create();
    std::weak_ptr<VXSolvaneBatchProcessingWindowController> weak
        = std::static_pointer_cast<VXSolvaneBatchProcessingWindowController>(shared_from_this());

    m_previewPage = VXSolvaneBatchPreviewViewController::create();
    m_previewPage->closeBatchHandler = [weak] {
        if (auto me = weak.lock())
            me->closeButtonPressed(nullptr);
    };
    m_previewPage->completionHandler = [weak](const std::vector<std::string>& urls) {
        if (auto me = weak.lock())
            me->imagesChosen(urls);
    };

    m_optionsPage = VXSolvaneBatchOptionsViewController::create();
    m_optionsPage->setNeedsColorSpace(needsColorSpace());
    m_optionsPage->setCancelCallback([weak] {
        if (auto me = weak.lock())
            me->optionsCancelled();
    });
    m_optionsPage->setStartCallback([weak](const std::shared_ptr<VXBatchOptions>& options) {
        if (auto me = weak.lock())
            me->runStarted(options);
    });

    m_processPage = VXSolvaneBatchProcessViewController::create();
    m_processPage->completionHandler = [weak](bool) {
        if (auto me = weak.lock())
            me->runClosed();
    };

    setWindowHeight(kWindowHeight);
    presentViewController(m_previewPage, nullptr);
    m_windowTitleLabel->removeFromSuperview();
    w->contentView()->addSubview(m_windowTitleLabel);
    // The image page's grid takes the keys (Esc closes).
    w->makeFirstResponder(m_previewPage->singleCollectionView());
}

void VXSolvaneBatchProcessingWindowController::imagesChosen(const std::vector<std::string>& urls)
{
    m_engine->setImageUrls(urls);
    gfx::Size size;
    std::string name;
    if (!urls.empty()) {
        auto source = gfx::ImageSource::createWithFile(urls.front());
        if (source && (source->status() == gfx::ImageSourceStatus::Complete
                       || source->status() == gfx::ImageSourceStatus::Incomplete))
            size = VXSolvaneBatchProcessingController::sizeForImageSource(*source);
        name = std::filesystem::path(urls.front()).stem().string();
    }
    m_optionsPage->setDefaultImageSize(size);
    m_optionsPage->setOriginalFileName(name);
    presentViewController(m_optionsPage, m_previewPage);
    m_optionsPage->viewWillAppear();
}

void VXSolvaneBatchProcessingWindowController::optionsCancelled()
{

    presentViewController(m_previewPage, m_optionsPage);
    m_previewPage->reloadData();
}

void VXSolvaneBatchProcessingWindowController::runStarted(const std::shared_ptr<VXBatchOptions>& options)
{
    // The run keeps its own copy: later changes on the page do not reach it.
    m_engine->setBatchOptions(options ? options->copy() : nullptr);
    m_processPage->setProcessingController(m_engine);
    presentViewController(m_processPage, m_optionsPage);
    m_processPage->startProcessing();
    m_processingStarted = true;
    m_windowTitleLabel->setHidden(true);
}

void VXSolvaneBatchProcessingWindowController::runClosed()
{
    presentViewController(m_previewPage, m_processPage);
    cancelAndCloseWindow(nullptr);
}

void VXSolvaneBatchProcessingWindowController::closeButtonPressed(const base::ObjectPtr& sender)
{
    if (m_processingStarted) {
        m_processPage->closeButtonPressed();
        return;
    }
    if (sender)
        QWCommon::sendEditImageGAEventBatchProcessed(false);
    cancelAndCloseWindow(sender);
}

void VXSolvaneBatchProcessingWindowController::cancelAndCloseWindow(const base::ObjectPtr& sender)
{
    if (m_previewPage)
        m_previewPage->cancelGeneratingThumbs();
    VXBatchProcessingWindowController::closeButtonPressed(sender);
}

ui::Rect VXSolvaneBatchProcessingWindowController::windowWillPositionSheet(ui::Window&, ui::Window&, ui::Rect proposed)
{
    proposed.origin.y -= kSheetOffset;
    return proposed;
}

void VXSolvaneBatchProcessingWindowController::setNeedsColorSpace(bool needs)
{
    VXBatchProcessingWindowController::setNeedsColorSpace(needs);
    if (m_optionsPage)
        m_optionsPage->setNeedsColorSpace(needs);
}
