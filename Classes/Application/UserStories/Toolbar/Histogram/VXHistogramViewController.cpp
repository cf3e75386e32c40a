#include "VXHistogramViewController.h"

#include "VXHistogramView.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "InterfaceBuilder.h"
#include "TrackingArea.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageProcessorProtocol.h"
#include "Modal/ModalSession.h"
#include "Window.h"

namespace {

const char* const kInterfaceName = "VXHistogramViewController";

void setButtonState(VXButton& button, bool on)
{
    button.setPushed(on);
    button.setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

} // namespace

void VXHistogramViewController::registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 260, 140));
        auto histogram = std::make_shared<VXHistogramView>(ui::Rect(10, 10, 240, 100));
        auto dimming = std::make_shared<VXAbstractBackgroundView>(ui::Rect(10, 10, 240, 100));
        dimming->setBackgroundColor(gfx::Color(0, 0, 0, 0.5));
        dimming->setHidden(true);
        auto bar = VXNumbersBarView::create(ui::Rect(10, 10, 240, 24));
        auto shadows = std::make_shared<VXButton>(ui::Rect(10, 114, 22, 20), "S");
        auto highlights = std::make_shared<VXButton>(ui::Rect(228, 114, 22, 20), "H");
        auto luminMask = std::make_shared<VXAbstractButton>(ui::Rect(100, 114, 60, 20), "Mask");
        luminMask->setHidden(true);
        for (auto& view : std::vector<ui::ViewPtr> { histogram, dimming, bar, shadows, highlights, luminMask })
            root->addSubview(view);
        for (auto& button : { shadows, highlights })
            button->setButtonType(ui::ButtonType::PushOnPushOff);
        if (auto* panel = dynamic_cast<VXHistogramViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXHistogramViewController>(panel->shared_from_this());
            panel->histogramView = histogram;
            panel->dimmingView = dimming;
            panel->numbersBarView = bar;
            panel->shadowsClipButton = shadows;
            panel->highlightsClipButton = highlights;
            panel->createLuminMaskButton = luminMask;
            shadows->setTarget(self, &VXHistogramViewController::toggleShadowsPeak);
            highlights->setTarget(self, &VXHistogramViewController::toggleHighlightsPeak);
            bar->setTarget(self, &VXHistogramViewController::intensityLevelsChanged);
            luminMask->setTarget(self, &VXHistogramViewController::btnCreateLuminMaskPressed);
        }
        return root;
    });
}

VXHistogramViewController::VXHistogramViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXHistogramViewController::~VXHistogramViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXHistogramViewController::setDocument(const std::shared_ptr<VXHistogramDocumentProtocol>& document)
{
    auto old = m_document.lock();
    if (old == document)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    m_document = document;
    // A sheet or modal panel that opens while the pointer is over the histogram closes the
    // zone bar.
    center.addObserver(this, ui::WindowDidResignKeyNotification, nullptr,
                       [this](const base::Notification& n) { windowDidResignKey(n); });
    if (!document)
        return;
    if (auto appState = document->appState())
        center.addObserver(this, kVXClippedPixelsModeDidChangeNotification, appState,
                           [this](const base::Notification& n) { appStateClippedPixelsModeDidChange(n); });
    observeProcessor();
    if (auto view = histogramView.lock())
        view->setImage(document->processedThumbnail());
    center.addObserver(this, VXHistogramDocumentProtocol::processedThumbnailDidChangeNotification(),
                       document->notificationObject(), [this](const base::Notification&) { thumbnailDidChange(); });
    // A window's document makes its engine processor when its picture loads, after the panel.
    center.addObserver(this, kVXMainModelProcessorDidChangeNotification, document->notificationObject(),
                       [this](const base::Notification&) { observeProcessor(); });
}

void VXHistogramViewController::observeProcessor()
{
    auto& center = base::NotificationCenter::defaultCenter();
    if (auto old = m_observedProcessor.lock())
        center.removeObserver(this, kVXImageProcessorShowClippingDidChange, old);
    auto doc = document();
    auto processor = doc ? doc->imageProcessor() : nullptr;
    m_observedProcessor = processor;
    if (!processor)
        return;
    center.addObserver(this, kVXImageProcessorShowClippingDidChange, processor,
                       [this](const base::Notification&) { validateClippingButtons(); });
    validateClippingButtons();
}

void VXHistogramViewController::thumbnailDidChange()
{
    auto doc = document();
    if (auto view = histogramView.lock())
        view->setImage(doc ? doc->processedThumbnail() : nullptr);
}

void VXHistogramViewController::toggleShadowsPeak(ui::Control& sender)
{
    auto doc = document();
    auto appState = doc ? doc->appState() : nullptr;
    if (auto* button = dynamic_cast<VXButton*>(&sender); button && appState)
        appState->setColdPixelsShown(button->state() == ui::ControlState::On);
}

void VXHistogramViewController::toggleHighlightsPeak(ui::Control& sender)
{
    auto doc = document();
    auto appState = doc ? doc->appState() : nullptr;
    if (auto* button = dynamic_cast<VXButton*>(&sender); button && appState)
        appState->setHotPixelsShown(button->state() == ui::ControlState::On);
}

void VXHistogramViewController::appStateClippedPixelsModeDidChange(const base::Notification& notification)
{
    auto doc = document();
    auto processor = doc ? doc->imageProcessor() : nullptr;
    if (!processor)
        return;
    const base::Value& info = notification.userInfo;
    if (info.contains(kVXColdPixelsShownKey))
        processor->setShowColdPixels(info[kVXColdPixelsShownKey].asBool());
    if (info.contains(kVXHotPixelsShownKey))
        processor->setShowHotPixels(info[kVXHotPixelsShownKey].asBool());
}

void VXHistogramViewController::validateClippingButtons()
{
    auto doc = document();
    auto processor = doc ? doc->imageProcessor() : nullptr;
    if (!processor)
        return;
    if (auto button = shadowsClipButton.lock())
        setButtonState(*button, processor->showColdPixels());
    if (auto button = highlightsClipButton.lock())
        setButtonState(*button, processor->showHotPixels());
}

void VXHistogramViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    if (auto view = histogramView.lock()) {
        m_trackingArea = std::make_shared<ui::TrackingArea>(view->bounds(),
            ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp,
            std::static_pointer_cast<ui::Responder>(shared_from_this()));
        view->addTrackingArea(m_trackingArea);
        if (auto doc = document())
            view->setImage(doc->processedThumbnail());
    }
    if (auto bar = numbersBarView.lock()) {
        bar->delegate = std::dynamic_pointer_cast<VXNumbersBarViewDelegate>(shared_from_this());
        bar->hideUnactiveNumbersBarCells();
    }
    validateClippingButtons();
}

bool VXHistogramViewController::windowIsBlocked() const
{
    auto view = histogramView.lock();
    auto window = view ? view->window() : nullptr;
    if (!window)
        return false;
    auto modal = ui::ModalSession::modalWindow();
    return window->attachedSheet() || (modal && modal != window);
}

void VXHistogramViewController::windowDidResignKey(const base::Notification& notification)
{
    auto view = histogramView.lock();
    auto window = view ? view->window() : nullptr;
    if (!window || notification.object != window || !windowIsBlocked())
        return;
    if (auto bar = numbersBarView.lock())
        bar->hideUnactiveNumbersBarCells();
}

void VXHistogramViewController::mouseEntered(const ui::Event&)
{
    if (!m_histogramEnabled || windowIsBlocked())
        return;
    if (auto bar = numbersBarView.lock())
        bar->showUnactiveNumbersBarCells();
}

void VXHistogramViewController::mouseExited(const ui::Event&)
{
    if (!m_histogramEnabled)
        return;
    if (auto bar = numbersBarView.lock())
        bar->hideUnactiveNumbersBarCells();
}

void VXHistogramViewController::selectedCellCountDidChange(long count)
{
    if (auto view = dimmingView.lock())
        view->setHidden(count <= 0);
    if (auto button = createLuminMaskButton.lock())
        button->setHidden(true);
}

void VXHistogramViewController::setHistogramEnabled(bool enabled)
{
    if (enabled == m_histogramEnabled)
        return;
    m_histogramEnabled = enabled;
    for (auto& button : { shadowsClipButton.lock(), highlightsClipButton.lock() })
        if (button)
            button->setButtonEnabled(enabled);
    if (auto button = createLuminMaskButton.lock())
        button->setButtonEnabled(enabled);
    if (auto view = histogramView.lock())
        view->setEnabled(enabled);
    if (auto bar = numbersBarView.lock())
        bar->setHidden(true);
}

void VXHistogramViewController::resetHistogram()
{
    if (auto bar = numbersBarView.lock())
        bar->resetCells();
}
