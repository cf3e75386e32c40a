#include "Application/UserStories/VXExportDocumentAccessoryController/VXExportDocumentAccessoryController.h"

#include "Application/Document/VXDocument.h"
#include "Controls/Button.h"
#include "Controls/ProgressIndicator.h"
#include "Controls/TextField.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXSLocalization.h"
#include "View.h"

#include <cmath>
#include <cstdio>

namespace {

// The byte length of the preview a package stores for this render: the render's pixels
// with the processed thumbnail's size as their nominal size, as an LZW TIFF.
std::uint64_t previewLength(const gfx::Image& render, const std::shared_ptr<VXImageProtocol>& thumbnail)
{
    auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::TIFF);
    if (!destination || render.pixelWidth() <= 0 || render.pixelHeight() <= 0)
        return 0;
    gfx::ImageDestinationOptions options;
    options.tiffCompression = gfx::TiffCompression::LZW;
    if (thumbnail && thumbnail->imageWidth() > 0)
        options.dpi = 72.0 * render.pixelWidth() / thumbnail->imageWidth();
    destination->addImage(render, options);
    return destination->finalize() ? destination->data().size() : 0;
}

} // namespace

VXExportDocumentAccessoryController::VXExportDocumentAccessoryController(
    const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : VXViewController(mainModel)
{
}

VXExportDocumentAccessoryController::~VXExportDocumentAccessoryController() = default;

void VXExportDocumentAccessoryController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 420, 56 });
    m_historyCheckBox = std::make_shared<ui::Button>(
        ui::Rect { 20, 28, 380, 20 }, VXSLocalization::localizedStringForKey("Save full history"), ui::ButtonType::Switch);
    m_documentSizeTextField = std::make_shared<ui::TextField>(ui::Rect { 20, 6, 380, 18 });
    m_documentSizeTextField->setEditable(false);
    m_progressIndicator = std::make_shared<ui::ProgressIndicator>(ui::Rect { 20, 5, 16, 16 }, ui::ProgressStyle::Spinning);
    m_progressIndicator->setIndeterminate(true);
    m_progressIndicator->setDisplayedWhenStopped(false);
    root->addSubview(m_historyCheckBox);
    root->addSubview(m_documentSizeTextField);
    root->addSubview(m_progressIndicator);
    setView(root);
}

void VXExportDocumentAccessoryController::viewDidLoad()
{
    const bool full = base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey);
    m_historyCheckBox->setState(full ? ui::ControlState::On : ui::ControlState::Off);
    std::weak_ptr<VXExportDocumentAccessoryController> weak = self<VXExportDocumentAccessoryController>();
    m_historyCheckBox->onAction = [weak](ui::Control&) {
        if (auto c = weak.lock())
            c->needSaveHistoryButtonClick();
    };
    m_thumbDataLength = 0;
    validateDocumentSize();
}

void VXExportDocumentAccessoryController::needSaveHistoryButtonClick()
{
    // The box stands for the user default: it is written before the estimate reads it.
    base::UserDefaults::standard().setBool(m_historyCheckBox->state() == ui::ControlState::On,
                                           VXDocument::kSaveHistoryToDocumentKey);
    validateDocumentSize();
}

void VXExportDocumentAccessoryController::setSaveFullHistory(bool saveFullHistory)
{
    view();
    m_historyCheckBox->setState(saveFullHistory ? ui::ControlState::On : ui::ControlState::Off);
    needSaveHistoryButtonClick();
}

void VXExportDocumentAccessoryController::validateDocumentSize()
{
    m_estimatedSize.reset();
    if (m_documentSizeTextField)
        m_documentSizeTextField->setHidden(true);
    if (m_progressIndicator)
        m_progressIndicator->startAnimation();
    auto model = mainModel();
    auto history = model ? model->historyManager() : nullptr;
    if (!history)
        return;
    const bool full = base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey);
    // Only the newest estimate shows: an older answer arriving late is dropped.
    const std::uint64_t request = ++m_request;
    std::weak_ptr<VXExportDocumentAccessoryController> weak = self<VXExportDocumentAccessoryController>();
    history->historySizeInBytesAllSteps(full, [weak, request](double historyBytes) {
        auto c = weak.lock();
        if (!c || request != c->m_request)
            return;
        if (!std::isfinite(historyBytes) || historyBytes < 0)
            historyBytes = 0;
        if (c->m_thumbDataLength > 0) {
            c->docSizeDidCalculated(c->m_thumbDataLength + static_cast<std::uint64_t>(historyBytes));
            return;
        }
        auto model = c->mainModel();
        auto processor = model ? model->imageProcessor() : nullptr;
        if (!processor) {
            c->docSizeDidCalculated(static_cast<std::uint64_t>(historyBytes));
            return;
        }
        ++c->m_lowResRenderCount;
        processor->processLowResWithCompletionHandler(
            [weak, request, historyBytes](auto image, auto, auto, gfx::Rect, gfx::Size) {
                auto c = weak.lock();
                if (!c || request != c->m_request)
                    return;
                // Without a render the preview is left out, and the next estimate renders again.
                if (image) {
                    auto model = c->mainModel();
                    c->m_thumbDataLength = previewLength(image->CGImage(), model ? model->processedThumbnail() : nullptr);
                }
                c->docSizeDidCalculated(c->m_thumbDataLength + static_cast<std::uint64_t>(historyBytes));
            });
    });
}

void VXExportDocumentAccessoryController::docSizeDidCalculated(std::uint64_t bytes)
{
    m_estimatedSize = static_cast<double>(bytes);
    if (m_documentSizeTextField) {
        m_documentSizeTextField->setStringValue(VXSLocalization::localizedStringForKey("Estimated size: ")
                                                + sizeText(*m_estimatedSize));
        m_documentSizeTextField->setHidden(false);
    }
    if (m_progressIndicator)
        m_progressIndicator->stopAnimation();
}

std::string VXExportDocumentAccessoryController::sizeText(double bytes)
{
    char buffer[64];
    if (bytes < 1000)
        std::snprintf(buffer, sizeof buffer, "%.0f bytes", bytes);
    else if (bytes < 1000 * 1000)
        std::snprintf(buffer, sizeof buffer, "%.1f KB", bytes / 1000);
    else if (bytes < 1000.0 * 1000 * 1000)
        std::snprintf(buffer, sizeof buffer, "%.1f MB", bytes / (1000 * 1000));
    else
        std::snprintf(buffer, sizeof buffer, "%.2f GB", bytes / (1000.0 * 1000 * 1000));
    return buffer;
}
