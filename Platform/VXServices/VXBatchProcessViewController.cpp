#include "VXBatchProcessViewController.h"

#include "VXAbstractButton.h"
#include "VXSColor.h"
#include "VXSLocalization.h"

#include <cmath>

// --- VXBatchProgressIndicator

VXBatchProgressIndicator::VXBatchProgressIndicator(ui::Rect frame)
    : ui::View(frame)
{
}

void VXBatchProgressIndicator::setMinValue(double value)
{
    m_min = value;
    setNeedsDisplay(true);
}

void VXBatchProgressIndicator::setMaxValue(double value)
{
    m_max = value;
    setNeedsDisplay(true);
}

void VXBatchProgressIndicator::setCurrentValue(double value)
{
    m_current = value;
    setNeedsDisplay(true);
}

// --- VXBatchProcessViewController

VXBatchProcessViewController::VXBatchProcessViewController(std::string interfaceName)
    : ui::ViewController(std::move(interfaceName))
{
}

VXBatchProcessViewController::~VXBatchProcessViewController() = default;

std::shared_ptr<VXBatchProgressIndicator> VXBatchProcessViewController::makeProgressIndicator(ui::Rect frame)
{
    return std::make_shared<VXBatchProgressIndicator>(frame);
}

void VXBatchProcessViewController::loadView()
{
    auto self = std::static_pointer_cast<VXBatchProcessViewController>(shared_from_this());
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 960, 570));
    auto label = [](const ui::ViewPtr& parent, ui::Rect frame) {
        auto l = std::make_shared<VXLocalizedTextField>(frame);
        l->setTextColor(VXSColor::vxColorWithRed(200, 200, 200, 1));
        parent->addSubview(l);
        return l;
    };

    m_processingContainer = std::make_shared<VXSView>(root->bounds());
    root->addSubview(m_processingContainer);
    m_previewImageView = std::make_shared<ui::ImageView>(ui::Rect(240, 170, 480, 340));
    m_previewImageView->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    m_processingContainer->addSubview(m_previewImageView);
    m_imagePathLabel = label(m_processingContainer, { 40, 130, 880, 20 });
    m_destPathLabel = label(m_processingContainer, { 40, 108, 880, 20 });
    m_progressIndicator = makeProgressIndicator({ 40, 80, 880, 10 });
    m_processingContainer->addSubview(m_progressIndicator);
    m_statusLabel = label(m_processingContainer, { 40, 56, 400, 20 });
    m_cancelButton = std::make_shared<VXAbstractButton>(ui::Rect(800, 20, 150, 32),
                                                        VXSLocalization::localizedStringForKey("Cancel"));
    m_cancelButton->setTarget(self, &VXBatchProcessViewController::cancelButtonPressed);
    m_processingContainer->addSubview(m_cancelButton);

    m_completionContainer = std::make_shared<VXSView>(root->bounds());
    m_completionContainer->setBackgroundColor(VXSColor::vxColorWithRed(30, 30, 30, 1));
    m_completionImage = std::make_shared<ui::ImageView>(ui::Rect(440, 320, 80, 80));
    m_completionContainer->addSubview(m_completionImage);
    m_completionTextfield = label(m_completionContainer, { 180, 280, 600, 24 });
    m_completionTextfield->setAlignment(gfx::TextAlignment::Center);
    m_okButton = std::make_shared<VXAbstractButton>(ui::Rect(405, 220, 150, 32), VXSLocalization::localizedStringForKey("OK"));
    m_okButton->setTarget(self, &VXBatchProcessViewController::okButtonPressed);
    m_completionContainer->addSubview(m_okButton);
    m_completionContainer->setHidden(true);
    root->addSubview(m_completionContainer);

    buildControls(root);
    setView(root);
}

void VXBatchProcessViewController::updateStatusLabel()
{
    if (!m_statusLabel)
        return;
    const double done = m_progressIndicator->currentValue() - m_progressIndicator->minValue();
    const double total = m_progressIndicator->maxValue() - m_progressIndicator->minValue();
    m_statusLabel->setStringValue(VXSLocalization::localizedStringWithFormat(
        "%ld of %ld", { static_cast<int64_t>(std::isfinite(done) ? done : 0),
                        static_cast<int64_t>(std::isfinite(total) ? total : 0) }));
}

void VXBatchProcessViewController::updateMainImage(const gfx::Image& image)
{
    if (m_previewImageView)
        m_previewImageView->setImage(image);
}

void VXBatchProcessViewController::okButtonPressed(ui::Control&)
{
    if (completionHandler)
        completionHandler(true);
}

void VXBatchProcessViewController::cancelButtonPressed(ui::Control&)
{
    if (m_running) {
        if (cancelRunHandler)
            cancelRunHandler();
        return;
    }
    if (completionHandler)
        completionHandler(false);
}
