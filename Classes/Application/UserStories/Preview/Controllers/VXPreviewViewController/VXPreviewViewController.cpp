#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Preview/Controllers/BeginDraw/VXBeginDrawViewController.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Views/VXBlurProgressView.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXPipetSettings.h"

#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

#include "Application.h"
#include "Controls/TextField.h"
#include "VXSLocalization.h"
#include "Event.h"
#include "UserDefaults.h"
#include "VXCoreNotifications.h"
#include "ViewAnimator.h"
#include "Window.h"

#include <cmath>

namespace {

// An overlay over the canvases that only shows: the pointer goes through it (and through
// its subviews) to the canvas below.
class VXCanvasOverlayView : public ui::View {
public:
    using ui::View::View;
    ui::ViewPtr hitTest(ui::Point) override { return nullptr; }
};

} // namespace

bool VXPreviewViewController::editsActiveLayer(const VXImageProcessorProtocol& processor)
{
    auto active = processor.activeLayer();
    auto edited = processor.editedLayer();
    if (!active || !edited)
        return false;
    if (edited == active)
        return true;
    for (const auto& filter : active->subLayers())
        if (filter == edited)
            return true;
    return false;
}

VXPreviewViewController::VXPreviewViewController()
    : VXViewController(std::string())
{
}

VXPreviewViewController::VXPreviewViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : VXViewController(mainModel, std::string())
{
}

VXPreviewViewController::~VXPreviewViewController()
{
    m_kvo.clear();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_keyEventsMonitor)
        ui::Application::shared()->removeMonitor(m_keyEventsMonitor);
    for (auto* timer : { &m_hideImageScaleTimer, &m_updateCroppedBackgroundTimer, &m_updateNotCroppedBackgroundTimer, &m_delayedUpdatePreviewTimer,
                         &m_progressInfoTimer, &m_regionRenderTimer }) {
        if (*timer)
            (*timer)->invalidate();
    }
}

std::shared_ptr<VXAppStateProtocol> VXPreviewViewController::appState() const
{
    if (auto state = m_appState.lock())
        return state;
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

base::ObjectPtr VXPreviewViewController::documentObject() const
{
    return std::dynamic_pointer_cast<base::Object>(mainModel());
}

namespace {

// The mask tools (the brush and the two gradients) edit the active layer, or a filter of it
// chosen in the filter list. Whichever way another layer becomes active while one is open (a
// layer added with "+", a row of the layers list, an undo, or any of these while the tool is
// still opening) the tool goes on with that layer, and its bar names it.
void editActiveLayerInMaskTool(VXPreviewViewController& canvas)
{
    auto state = canvas.appState();
    auto model = canvas.mainModel();
    auto processor = canvas.workingProcessor();
    if (!state || !model || !processor || processor != model->imageProcessor())
        return;
    const uint64_t mode = canvas.segmentMode();
    const bool maskTool = mode == kVXModeBrush || mode == kVXModeGradient || mode == kVXModeRadialGradient;
    if (!maskTool || state->toMode() != mode)
        return;
    if (auto active = processor->activeLayer(); active && !VXPreviewViewController::editsActiveLayer(*processor))
        processor->setEditedLayer(active);
}

// Outside the mask tools no layer is edited: an undo or redo restores the layer a step
// recorded as edited, which in the main editing mode must not stay edited (the tool chosen
// next takes the active layer, and no row keeps the edited frame).
void editNoLayerInMainMode(VXPreviewViewController& canvas)
{
    auto state = canvas.appState();
    auto model = canvas.mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!state || !processor || !processor->editedLayer())
        return;
    if (canvas.segmentMode() == kVXModeMain && state->toMode() == kVXModeMain)
        processor->setEditedLayer(nullptr);
}

} // namespace

void VXPreviewViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 800, 600));
    m_imageViewsContainer = std::make_shared<ui::View>(root->bounds());
    m_imageViewsContainer->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    root->addSubview(m_imageViewsContainer);

    // The compare view hosts both canvases: the main one, and over it, cut at the split
    // line, the compare canvas that mirrors the main one's navigation.
    m_compareContainer = std::make_shared<ui::View>(m_imageViewsContainer->bounds());
    m_compareContainer->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_imageViewsContainer->addSubview(m_compareContainer);

    m_imageView = VXImageView::create(ui::Rect(0, 0, 100, 100));
    m_compareImageView = VXImageView::create(ui::Rect(0, 0, 100, 100));
    m_compareImageView->setSyncView(m_imageView);
    m_imageView->setSyncView(m_compareImageView);
    m_compareViewController = std::make_shared<VXSCompareViewController>(mainModel());
    configureCompareViewController();

    // Over the canvases: the container of the hint shown before a tool's first action, and
    // the overlay shown while transform mode is entered or left.
    m_additionalContainer = std::make_shared<VXCanvasOverlayView>(m_imageViewsContainer->bounds());
    m_additionalContainer->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_additionalContainer->setIdentifier("additionalContainer");
    root->addSubview(m_additionalContainer);
    m_blurView = std::make_shared<VXBlurProgressView>(m_imageViewsContainer->bounds());
    m_blurView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    root->addSubview(m_blurView);

    // The "Image processing..." indicator, shown over the canvas while a render takes long.
    auto title = VXSLocalization::localizedStringForKey("Image processing...", "Image processing...");
    auto label = ui::TextField::label(title, ui::Rect(10, 10, 160, 24));
    label->setTextColor(gfx::Color::from255(255, 255, 255));
    label->setIdentifier("Image processing...");
    label->setWantsLayer(true);
    label->layer()->setBackgroundColor(gfx::Color::from255(0, 0, 0, 160));
    label->setHidden(true);
    m_progressInfoView = label;
    root->addSubview(m_progressInfoView);

    // The image information, top left over the canvas; its panel fills the container.
    m_imageInfoContainer = std::make_shared<VXContainer>(ui::Rect(12, root->bounds().height() - 12 - 90, 280, 90));
    m_imageInfoContainer->setAutoresizingMask(ui::AutoresizingMask::MinYMargin | ui::AutoresizingMask::MaxXMargin);
    m_imageInfoContainer->setIdentifier("imageInfoContainer");
    root->addSubview(m_imageInfoContainer);

    // The zoom-scale label, centred low over the canvas.
    m_scaleLabelBackground = std::make_shared<VXCanvasOverlayView>(ui::Rect(root->bounds().width() / 2 - 55, 20, 110, 24));
    m_scaleLabelBackground->setAutoresizingMask(ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MaxXMargin);
    m_scaleLabelBackground->setWantsLayer(true);
    m_scaleLabelBackground->layer()->setBackgroundColor(gfx::Color::from255(0, 0, 0, 160));
    m_scaleLabelBackground->setIdentifier("scaleLabelBackground");
    m_scaleTextField = ui::TextField::label("", ui::Rect(0, 2, 110, 20));
    m_scaleTextField->setAlignment(gfx::TextAlignment::Center);
    m_scaleTextField->setTextColor(gfx::Color::from255(255, 255, 255));
    m_scaleLabelBackground->addSubview(m_scaleTextField);
    m_scaleLabelBackground->setAlphaValue(0);
    root->addSubview(m_scaleLabelBackground);
    setView(root);
    configureTransformView();
}

void VXPreviewViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto self = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_imageView->setDelegate(self);
    m_compareImageView->setDelegate(self);
    if (auto model = mainModel())
        m_appState = model->appState();
    configImageInfo();
    startKVOOfImageView();
    configureCloneAndStampView();
    addNotificationsObserver();
    auto model = mainModel();
    setWorkingProcessor(model ? model->imageProcessor() : nullptr);
    m_shiftPressed = (ui::Event::currentModifierFlags() & ui::ModifierFlags::Shift) != 0;
    std::weak_ptr<VXPreviewViewController> weak = self;
    m_keyEventsMonitor = ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::FlagsChanged), [weak](const ui::EventPtr& event) {
            if (auto controller = weak.lock())
                controller->setShiftPressed((event->modifierFlags() & ui::ModifierFlags::Shift) != 0);
            return event;
        });
}

void VXPreviewViewController::viewWillAppear()
{
    VXViewController::viewWillAppear();
    hideImageScale();
}

void VXPreviewViewController::showImageScale(double scale)
{
    if (!m_scaleTextField || !(scale > 0))
        return;
    m_scaleTextField->setStringValue(imageScaleForVisualizationLocalized(true, scale));
    if (m_hideImageScaleTimer)
        m_hideImageScaleTimer->invalidate();
    m_scaleLabelBackground->setAlphaValue(1.0);
    std::weak_ptr<ui::View> weakLabel = m_scaleLabelBackground;
    m_hideImageScaleTimer = base::Timer::scheduled(kScaleLabelDuration, false, [weakLabel](base::Timer&) {
        if (auto label = weakLabel.lock())
            ui::AnimationContext::runAnimationGroup([label](ui::AnimationContext&) { label->animator().setAlphaValue(0.0); });
    });
}

void VXPreviewViewController::hideImageScale()
{
    if (m_hideImageScaleTimer) {
        m_hideImageScaleTimer->invalidate();
        m_hideImageScaleTimer = nullptr;
    }
    if (m_scaleLabelBackground)
        m_scaleLabelBackground->setAlphaValue(0.0);
}

std::string VXPreviewViewController::imageScaleForVisualizationLocalized(bool localized, double scale) const
{
    if (scale == 0 && m_imageView)
        scale = m_imageView->imageScale();
    const std::string label = localized ? VXSLocalization::localizedStringForKey("Zoom:", "Zoom:") : "Zoom:";
    const float percent = std::isfinite(scale) ? static_cast<float>(scale * 100) : 0.0f;
    return label + " " + std::to_string(static_cast<long long>(std::lround(percent))) + "%";
}

std::string VXPreviewViewController::shownImageScale() const
{
    if (!m_scaleLabelBackground || m_scaleLabelBackground->alphaValue() <= 0)
        return {};
    return m_scaleTextField->stringValue();
}

void VXPreviewViewController::imageViewDidChangeImageScale(VXImageView& view, double scale)
{
    if (isMainCanvas(view))
        showImageScale(scale);
}

void VXPreviewViewController::imageViewDidEndAnimation(VXImageView&)
{
    // Zoomed away from the fitted picture, an effect's orientation control no longer matches it.
    if (m_imageView->isFit())
        return;
    if (auto state = appState())
        state->setGradientEffectForShownOrientationControl(nullptr);
}

void VXPreviewViewController::setShiftPressed(bool pressed)
{
    if (pressed != m_shiftPressed)
        m_shiftPressed = pressed;
}

void VXPreviewViewController::startKVOOfImageView()
{
    std::weak_ptr<VXAppStateProtocol> weakState = appState();
    auto follow = [weakState](void (VXAppStateProtocol::*setter)(bool)) {
        return [weakState, setter](bool value) {
            if (auto state = weakState.lock())
                (state.get()->*setter)(value);
        };
    };
    m_kvo.push_back(m_imageView->observe("isFit", follow(&VXAppStateProtocol::setFitToScreen)));
    m_kvo.push_back(m_imageView->observe("isZoomInAvailable", follow(&VXAppStateProtocol::setZoomInAvailable)));
    m_kvo.push_back(m_imageView->observe("isZoomOutAvailable", follow(&VXAppStateProtocol::setZoomOutAvailable)));
    if (auto state = appState()) {
        state->setZoomOutAvailable(m_imageView->isZoomOutAvailable());
        state->setZoomInAvailable(m_imageView->isZoomInAvailable());
        state->setFitToScreen(m_imageView->isFit());
    }
}

void VXPreviewViewController::addNotificationsObserver()
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto state = appState();
    auto document = documentObject();
    auto on = [&](const std::string& name, const base::ObjectPtr& object, void (VXPreviewViewController::*handler)(const base::Notification&)) {
        // Without its object an observation would hear every window: it is not made.
        if (!object)
            return;
        center.addObserver(this, name, object, [this, handler](const base::Notification& n) { (this->*handler)(n); });
    };
    on(kVXPreviewConfigureOriginalImageNotification, state, &VXPreviewViewController::previewConfigureOriginalImageNotification);
    on(kVXPreviewDidSelectedZoomNotification, state, &VXPreviewViewController::previewDidSelectedZoomNotification);
    on(VXCroppedLowResShouldBeUpdatedNotification, state, &VXPreviewViewController::croppedLowResShouldBeUpdatedASAP);
    on(kVXTransitStartNotification, state, &VXPreviewViewController::appTransitStart);
    on(kVXTransitPreEscapeNotification, state, &VXPreviewViewController::appTransitPreEscape);
    on(kVXTransitPreEnterNotification, state, &VXPreviewViewController::appTransitPreEnter);
    on(kVXTransitPostEnterNotification, state, &VXPreviewViewController::appTransitPostEnter);
    on(kVXTransitEndNotification, state, &VXPreviewViewController::appTransitEnd);
    on(kVXTopbarCompareNotification, state, &VXPreviewViewController::compareDidClick);
    on(kVXTopbarQuickCompareNotification, state, &VXPreviewViewController::quickCompareDidClick);
    on(kVXAppStateShowInfoChangeNotification, state, &VXPreviewViewController::appStateShowIndoDidChange);
    // The erase settings' draw mode is heard only while erase mode is open (+Transit).
    if (state)
        on(kVXBrushSettingsStateDidChangeNotification, state->brushSettings(), &VXPreviewViewController::brushSettingsStateDidChange);
    on(ui::ViewFrameDidChangeNotification, view(), &VXPreviewViewController::frameDidChangeNotification);
    // Picker announcements come from effects and processors not known at load: any sender;
    // the handler reads only this document's state.
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    base::ObjectPtr pipetEffect = state ? std::static_pointer_cast<base::Object>(state->pipetSettings()->effect()) : nullptr;
    center.addObserver(this, kVXPipetModeOnNotification, pipetEffect, [this](const base::Notification& n) { pipetModeOnNotification(n); });
    center.addObserver(this, kVXImageProcessorActiveLayerDidChange, processor, [this](const base::Notification& n) {
        pipetModeOnNotification(n);
        editActiveLayerInMaskTool(*this);
    });
    center.addObserver(this, VXHistoryStateDidRestoreNotification, processor,
                       [this](const base::Notification&) { editNoLayerInMainMode(*this); });
    on(kVXDocumentDidLoad, document, &VXPreviewViewController::documentDidLoad);
    m_documentDidLoadObserved = static_cast<bool>(document);
    on(kVXMainModelProcessorDidChangeNotification, document, &VXPreviewViewController::processorDidChange);
    addGradientObservers();
}

// --- Handlers

void VXPreviewViewController::documentDidLoad(const base::Notification& notification)
{
    if (!m_documentDidLoadObserved || notification.object != documentObject())
        return;
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXDocumentDidLoad);
    m_documentDidLoadObserved = false;
    showImageScale(m_imageView->imageScale());
}

void VXPreviewViewController::previewConfigureOriginalImageNotification(const base::Notification& notification)
{
    if (!notification.userInfo.contains(kVXOriginalImageKey))
        return;
    if (m_workingProcessor)
        configureWithProcessor(m_workingProcessor);
}

void VXPreviewViewController::previewDidSelectedZoomNotification(const base::Notification& notification)
{
    const auto& info = notification.userInfo;
    int64_t type = info.contains(kVXZoomTypeKey) ? info[kVXZoomTypeKey].asInt(-1) : -1;
    bool animated = info.contains(kVXZoomAnimatedKey) ? info[kVXZoomAnimatedKey].asBool(true) : true;
    bool hideOrientationControl = true;
    switch (type) {
    case 0: m_imageView->zoomIn(); break;
    case 1: m_imageView->zoomOut(); break;
    case 2: m_imageView->actualSize(); break;
    case 3:
        m_imageView->fitToScreenAnimated(animated);
        hideOrientationControl = false;
        break;
    case 4: m_imageView->zoomToPercentage(200); break;
    default: break;
    }
    if (hideOrientationControl) {
        if (auto state = appState())
            state->setGradientEffectForShownOrientationControl(nullptr);
    }
}

void VXPreviewViewController::brushSettingsStateDidChange(const base::Notification&)
{
    auto state = appState();
    if (!state || state->toMode() != kVXModeBrush)
        return;
    m_imageView->setMode(state->brushSettings()->drawState() == 2 ? VXImageView::ModeIdle : VXImageView::ModeDraw);
}

void VXPreviewViewController::eraseSettingsModeDidChangeNotification(const base::Notification&)
{
    auto state = appState();
    if (!state)
        return;
    if (state->eraseSettings()->drawMode() == 4) {
        m_imageView->setMode(VXImageView::ModeHand);
        m_imageView->setLastMode(VXImageView::ModeHand);
    } else {
        m_imageView->setMode(VXImageView::ModeDraw);
    }
}

void VXPreviewViewController::appStateShowIndoDidChange(const base::Notification&)
{
    auto state = appState();
    if (!state)
        return;
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(state->imageInfoAvailable(), kShowImageInfoKey);
    defaults.synchronize();
    auto container = m_imageInfoContainer;
    const double alpha = state->imageInfoAvailable() ? 1.0 : 0.0;
    container->setUserInteractionDisabled(!state->imageInfoAvailable());
    ui::AnimationContext::runAnimationGroup([container, alpha](ui::AnimationContext&) { container->animator().setAlphaValue(alpha); });
}

bool VXPreviewViewController::showImageInfoFromDefaults()
{
    auto value = base::UserDefaults::standard().objectForKey(kShowImageInfoKey);
    return value.isBool() ? value.asBool(false) : value.asInt(0) != 0;
}

void VXPreviewViewController::configImageInfo()
{
    const bool available = showImageInfoFromDefaults();
    if (auto state = appState())
        state->setImageInfoAvailable(available);
    m_imageInfoContainer->setAlphaValue(available ? 1.0 : 0.0);
    // Hidden, it must not take the clicks meant for the canvas below it.
    m_imageInfoContainer->setUserInteractionDisabled(!available);
    setUpImageInfoPanel();
}

void VXPreviewViewController::frameDidChangeNotification(const base::Notification& notification)
{
    if (notification.object != view())
        return;
    m_comparePreviewImage = nullptr;
    gradientFrameDidChange();
}

void VXPreviewViewController::pipetModeOnNotification(const base::Notification&)
{
    auto state = appState();
    auto model = mainModel();
    if (!state || !model)
        return;
    auto pipet = state->pipetSettings();
    auto effect = pipet->effect();
    auto processor = model->imageProcessor();
    bool wanted = false;
    if ((state->currentMode() == kVXModeMain || state->currentMode() == kVXModeBrush) && effect && processor
        && m_imageView->mode() != VXImageView::ModePipet) {
        auto filter = effect->layer();
        auto parent = filter ? (filter->parentLayer() ? filter->parentLayer() : filter) : nullptr;
        auto active = processor->activeLayer();
        wanted = parent && active && active->isEqualToLayerOrItsAncestors(parent);
    }
    if (wanted) {
        pipet->setImageViewLastMode(m_imageView->mode());
        m_imageView->setMode(VXImageView::ModePipet);
    } else if (m_imageView->mode() == VXImageView::ModePipet) {
        m_imageView->setMode(pipet->imageViewLastMode());
        pipet->setEffect(nullptr);
    }
}

// --- Canvas answers

VXImageViewDelegate::ImageRef VXPreviewViewController::imageViewTileForRect(VXImageView&, ui::Rect rect, ui::Size size, bool)
{
    return m_workingProcessor ? m_workingProcessor->originalTileForRect(rect, size) : nullptr;
}

VXImageViewDelegate::ImageRef VXPreviewViewController::originalPreviewImageForImageView(VXImageView&)
{
    return m_comparePreviewImage;
}

bool VXPreviewViewController::isImageViewPassMouseEvent(VXImageView&)
{
    auto state = appState();
    return state && state->currentMode() == kVXModeTransit;
}

void VXPreviewViewController::imageViewDidUpdateRegion(VXImageView& view, ui::Rect, double)
{
    if (!isMainCanvas(view))
        return;
    // The compare render of the old region no longer matches what the canvases show.
    setComparePreviewImage(nullptr);
    m_compareViewController->setMainViewContentFrame(m_imageView->frameForImageVisiblePart());
    updateEraseRegion();
    layoutGradientControlForMode();
    // The transform tool draws its own preview while it is on the canvas.
    if (m_segmentMode == kVXModeTransform)
        return transformRegionDidChange();
    // A burst of changes (a scroll, a pinch, a zoom animation) renders once: every change
    // puts the pending render off again, so it runs a moment after the last one. The
    // request reads region and scale from the canvas when it runs.
    if (m_regionRenderTimer) {
        m_regionRenderTimer->invalidate();
        m_regionRenderTimer = nullptr;
    }
    auto state = appState();
    if (state && state->currentMode() == kVXModeCloneAndStamp)
        return scheduleAdjustCloneAndStampView();
    // On the way into clone and stamp the overlay follows too, or a change after the mode
    // change placed it would leave it over the old picture's place.
    if (state && state->toMode() == kVXModeCloneAndStamp && m_cloneAndStampView)
        scheduleAdjustCloneAndStampView();
    bool maskShown = state && state->brushSettings() && state->brushSettings()->showMask();
    std::weak_ptr<VXPreviewViewController> weak = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_regionRenderTimer = base::Timer::scheduled(maskShown ? kRegionRenderDelayWithMask : kRegionRenderDelay, false,
                                                 [weak](base::Timer&) {
                                                     if (auto self = weak.lock()) {
                                                         self->m_regionRenderTimer = nullptr;
                                                         self->updatePreviewAndCompare();
                                                     }
                                                 });
}
