#include "Service/Services/VXAppStateService.h"

#include "Application.h"
#include "Common/VXAppStateHelper.h"
#include "Event.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "Service/Services/VXActionMonitor.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Settings/VXDenoiseSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Settings/VXPipetSettings.h"
#include "Service/Settings/VXTransformSettings.h"
#include "Service/Settings/VXVignetteSettings.h"
#include "VXImageEffectProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXSLocalization.h"
#include "VXSNotification.h"

namespace {

// Modes in which the side panel and the presets strip show as the user left them.
const base::Value::Array& panelModes()
{
    static const base::Value::Array modes = modeArray({ 2, 1, 9, 10 });
    return modes;
}

// Target modes on whose entry the remembered panel visibility comes back.
const base::Value::Array& panelRestoreModes()
{
    static const base::Value::Array modes = modeArray({ 2, 1, 9, 10, 1001 });
    return modes;
}

// Modes in which the histogram's clipped-pixel display is available.
const base::Value::Array& clippingModes()
{
    static const base::Value::Array modes = modeArray({ 2, 1, 9, 10 });
    return modes;
}

base::Value dictionary(std::initializer_list<std::pair<const std::string, base::Value>> entries)
{
    return base::Value(base::Value::Dictionary(entries.begin(), entries.end()));
}

} // namespace

VXAppStateService::VXAppStateService()
    : m_panelsStateManager(std::make_shared<VXAppStateHelper>())
{
    m_histogramVisible = m_panelsStateManager->histogramVisibilityValue();
    m_layersVisible = m_panelsStateManager->layersVisibilityValue();
    m_presetsVisible = m_panelsStateManager->presetVisibilityValue();
    m_adjustersVisible = m_panelsStateManager->adjusterVisibilityValue();
    m_savedPresetsVisibility = m_presetsVisible;
    m_savedAdjustersVisibility = m_adjustersVisible;
    installEventMonitors();
}

VXAppStateService::~VXAppStateService()
{
    *m_alive = false;
    removeEventMonitors();
}

// --- Modes

bool VXAppStateService::isMode(unsigned mode, const base::Value::Array& modes)
{
    for (const base::Value& value : modes) {
        if (value.isNumber() && value.asInt() >= 0 && static_cast<std::uint64_t>(value.asInt()) == mode)
            return true;
    }
    return false;
}

bool VXAppStateService::isCurrentMode(const base::Value::Array& modes) const { return isMode(m_currentMode, modes); }
bool VXAppStateService::isFromMode(const base::Value::Array& modes) const { return isMode(m_fromMode, modes); }
bool VXAppStateService::isToMode(const base::Value::Array& modes) const { return isMode(m_toMode, modes); }

// --- Transit

void VXAppStateService::transitStart(unsigned mode)
{
    if (mode == m_currentMode || m_currentMode == kVXModeTransit)
        return;
    m_toMode = mode;
    m_needCancel = false;
    if (isCurrentMode(panelModes())) {
        m_savedAdjustersVisibility = m_adjustersVisible;
        m_savedPresetsVisibility = m_presetsVisible;
    }
    m_revertToDrawMode = m_currentMode == kVXModeBrush;
    m_fromMode = m_currentMode;
    m_currentMode = kVXModeTransit;
    m_transitStep = 0;
    // The starter's hold: the transit waits for its release.
    m_transitCount += 1;
    announceTransit(kVXTransitStartNotification);
    nextStep();
}

void VXAppStateService::transitRetain(const std::string& /*tag*/)
{
    if (m_currentMode != kVXModeTransit)
        return;
    m_transitCount += 1;
}

void VXAppStateService::transitRelease(const std::string& tag)
{
    if (m_currentMode != kVXModeTransit)
        return;
    if (m_transitCount <= 0) {
        // A release nobody holds for: counting it would leave every later transit one
        // release short, so it is dropped.
        VXLogWarning("! ! ! WARNING! transitCount < 0 (release without a hold ignored) ", tag);
        return;
    }
    m_transitCount -= 1;
    if (m_transitCount == 0)
        nextStep();
}

void VXAppStateService::onSubbarApplyOrCancel(bool apply)
{
    // A second Apply or Cancel while the change it started still runs (the bar is fading
    // out) is ignored: releasing would let the change step on before the tool's work ends.
    if (currentMode() == kVXModeTransit) {
        VXLogInfo("Apply or Cancel while a mode change runs is ignored");
        return;
    }
    m_needAlert = false;
    m_needApply = apply;
    transitStart(m_revertToDrawMode ? kVXModeBrush : kVXModeMain);
    transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXAppStateService::setNeedAlert(bool needAlert)
{
    if (m_needAlert != needAlert)
        m_needAlert = needAlert;
}

void VXAppStateService::nextStep()
{
    if (!m_allNotificationSended || m_transitCount != 0 || m_awaitingChangeCheckAnswer)
        return;
    if (m_needCancel) {
        m_currentMode = m_fromMode;
        m_toMode = m_fromMode;
        post(kVXForceShowSubbar, transitInfo());
        m_transitStep = 0;
        return;
    }
    m_transitStep += 1;
    runStep(m_transitStep);
}

void VXAppStateService::runStep(unsigned step)
{
    switch (step) {
    case 1:
        if (m_needAlert) {
            m_needAlert = false;
            askChangeCheck();
            return;
        }
        announceChangeCheck();
        return;
    case 2:
        announceTransit(kVXTransitPreEscapeNotification);
        nextStep();
        return;
    case 3:
        announceTransit(kVXTransitPostEscapeNotification);
        if (isToMode(panelRestoreModes())) {
            setAdjustersVisible(m_savedAdjustersVisibility);
            setPresetsVisible(m_savedPresetsVisibility);
        } else {
            setAdjustersVisible(false);
            setPresetsVisible(false);
        }
        nextStep();
        return;
    case 4:
        announceTransit(kVXTransitPreEnterNotification);
        nextStep();
        return;
    case 5:
        announceTransit(kVXTransitPostEnterNotification);
        nextStep();
        return;
    case 6:
        m_currentMode = m_toMode;
        post(kVXTransitEndNotification, transitInfo());
        setClippedPixelsModeAvailable(isCurrentMode(clippingModes()));
        m_needApply = false;
        applyUserLevel();
        m_transitStep = 0;
        return;
    default:
        VXLogError("unknown transit step ", step);
        m_transitStep = 0;
        return;
    }
}

void VXAppStateService::askChangeCheck()
{
    // The transit stays at the change check until the question is answered.
    m_awaitingChangeCheckAnswer = true;
    auto answered = std::make_shared<bool>(false);
    std::weak_ptr<bool> alive = m_alive;
    ChangeCheckReply reply = [this, answered, alive](ChangeCheckAnswer answer) {
        if (*answered || alive.expired())
            return;
        *answered = true;
        if (answer == ChangeCheckAnswer::Apply)
            m_needApply = true;
        else if (answer == ChangeCheckAnswer::DontApply)
            m_needApply = false;
        m_awaitingChangeCheckAnswer = false;
        announceChangeCheck();
    };
    ChangeCheckAlert alert = m_changeCheckAlert ? m_changeCheckAlert : defaultChangeCheckAlert();
    alert(*this, reply);
}

void VXAppStateService::announceChangeCheck()
{
    m_allNotificationSended = false;
    post(kVXTransitChangeCheckNotification, dictionary({ { kVXApplyMode, m_needApply } }));
    m_allNotificationSended = true;
    nextStep();
}

void VXAppStateService::announceTransit(const std::string& name)
{
    m_allNotificationSended = false;
    post(name, transitInfo());
    m_allNotificationSended = true;
}

base::Value VXAppStateService::transitInfo() const
{
    return dictionary({ { kVXFromMode, m_fromMode }, { kVXCurrentMode, m_currentMode }, { kVXToMode, m_toMode } });
}

void VXAppStateService::applyUserLevel()
{
    if (m_fromMode != kVXModeOnboarding || m_userLevel == 0)
        return;
    compareWithType(0, true);
    post(VXPresetsShowGroupsPopoverNotification);
    m_userLevel = 0;
}

void VXAppStateService::setChangeCheckAlert(ChangeCheckAlert alert) { m_changeCheckAlert = std::move(alert); }

VXAppStateService::ChangeCheckAlert VXAppStateService::defaultChangeCheckAlert()
{
    return [](VXAppStateService&, ChangeCheckReply reply) {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::localizedStringForKey(
            "You have unapplied changes. Do you want to apply them?"));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("Apply"));
        alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("Cancel"));
        int response = alert->runModal();
        if (response == ui::AlertFirstButtonReturn)
            reply(ChangeCheckAnswer::Apply);
        else if (response == ui::AlertSecondButtonReturn)
            reply(ChangeCheckAnswer::DontApply);
        else
            reply(ChangeCheckAnswer::Dismissed);
    };
}

// --- Panels

void VXAppStateService::setPresetsVisible(bool visible, bool saveToDefaults)
{
    if (visible == m_presetsVisible)
        return;
    m_presetsVisible = visible;
    if (saveToDefaults)
        m_panelsStateManager->updatePresetVisibilityValue(visible);
    post(kVXTopbarPresetsVisibleChangeStateNotification, dictionary({ { kVXStatusKey, visible } }));
}

void VXAppStateService::setAdjustersVisible(bool visible, bool saveToDefaults)
{
    if (visible == m_adjustersVisible)
        return;
    m_adjustersVisible = visible;
    if (saveToDefaults)
        m_panelsStateManager->updateAdjusterVisibilityValue(visible);
    post(kVXTopbarAdjustersVisibleChangeStateNotification, dictionary({ { kVXStatusKey, visible } }));
}

void VXAppStateService::setHistogramVisible(bool visible)
{
    m_histogramVisible = visible;
    m_panelsStateManager->updatehistogramVisibilityValue(visible);
    post(kVXToolbarUpdateNotification);
}

void VXAppStateService::setLayersVisible(bool visible)
{
    m_layersVisible = visible;
    m_panelsStateManager->updateLayersVisibilityValue(visible);
    post(kVXToolbarUpdateNotification);
}

void VXAppStateService::setEffectControllerVisible(bool visible)
{
    handleActionMonitor();
    post(kVXToolbarEffectControllerNotification, dictionary({ { kVXStatusKey, visible } }));
}

void VXAppStateService::createNewPreset() { post(kVXToolbarCreateNewPresetNotification); }

void VXAppStateService::focusAreaWithConfiguration(const base::Value& configuration)
{
    post(kVXToolbarFocusAreaAppearanceNotification, configuration);
}

void VXAppStateService::focusAreaDidChange(const base::Value& region)
{
    post(kVXToolbarFocusAreaRegionDidChangeNotification, region);
}

// --- Canvas and view requests

void VXAppStateService::zoomWithType(int type)
{
    post(kVXPreviewDidSelectedZoomNotification, dictionary({ { kVXZoomTypeKey, type } }));
}

void VXAppStateService::zoomWithType(int type, bool animated)
{
    post(kVXPreviewDidSelectedZoomNotification,
         dictionary({ { kVXZoomTypeKey, type }, { kVXZoomAnimatedKey, animated } }));
}

void VXAppStateService::compareWithType(int type, bool show)
{
    if (type == 0) {
        m_compareEnabled = show;
        post(kVXTopbarCompareNotification, dictionary({ { kVXCompareFlagKey, show } }));
    } else if (type == 1) {
        m_quickCompareEnabled = show;
        post(kVXTopbarQuickCompareNotification, dictionary({ { kVXCompareFlagKey, show } }));
    }
}

void VXAppStateService::configureWithOriginalImage(const std::shared_ptr<VXImageProtocol>& image)
{
    base::Value info = base::Value::Dictionary{};
    if (image)
        info.set(kVXOriginalImageKey, image);
    postOnMainThread(kVXPreviewConfigureOriginalImageNotification, notificationObject(), info);
}

void VXAppStateService::setImageFullScreen(bool fullScreen)
{
    if (fullScreen == m_imageFullScreen)
        return;
    m_imageFullScreen = fullScreen;
    post(kVXImageFullScreenDidChangeNotification);
}

void VXAppStateService::setAnimating(bool animating)
{
    if (animating == m_animating)
        return;
    m_animating = animating;
    post(kVXAnimatingStatusDidChange);
}

void VXAppStateService::setImageInfoAvailable(bool available)
{
    if (available == m_imageInfoAvailable)
        return;
    m_imageInfoAvailable = available;
    post(kVXAppStateShowInfoChangeNotification);
}

base::Observation VXAppStateService::observe(const std::string& key, std::function<void(bool)> observer)
{
    base::Observable<bool>* value = key == "fitToScreen"                ? &m_fitToScreen
                                    : key == "zoomInAvailable"          ? &m_zoomInAvailable
                                    : key == "zoomOutAvailable"         ? &m_zoomOutAvailable
                                    : key == "fileMenuValidationFlag" ? &m_fileMenuValidationFlag
                                                                        : nullptr;
    if (!value || !observer)
        return {};
    return value->observe([observer = std::move(observer)](bool, bool now) { observer(now); });
}

void VXAppStateService::setCroppedLowResShouldBeUpdated(bool)
{
    postOnMainThread(VXCroppedLowResShouldBeUpdatedNotification, notificationObject());
}

// --- Clipping display

void VXAppStateService::setClippedPixelsModeAvailable(bool available)
{
    if (available == m_clippedPixelsModeAvailable)
        return;
    if (m_clippedPixelsModeAvailable) {
        m_savedColdPixelsShown = m_coldPixelsShown;
        m_savedHotPixelsShown = m_hotPixelsShown;
    }
    m_clippedPixelsModeAvailable = available;
    setColdPixelsShown(available && m_savedColdPixelsShown);
    setHotPixelsShown(available && m_savedHotPixelsShown);
}

void VXAppStateService::setClippedPixelsShown(bool shown)
{
    if (shown == isClippedPixelsShown())
        return;
    m_coldPixelsShown = shown && m_clippedPixelsModeAvailable;
    m_hotPixelsShown = shown && m_clippedPixelsModeAvailable;
    post(kVXClippedPixelsModeDidChangeNotification,
         dictionary({ { kVXColdPixelsShownKey, m_coldPixelsShown }, { kVXHotPixelsShownKey, m_hotPixelsShown } }));
}

void VXAppStateService::setColdPixelsShown(bool shown)
{
    if (shown == m_coldPixelsShown)
        return;
    m_coldPixelsShown = shown && m_clippedPixelsModeAvailable;
    post(kVXClippedPixelsModeDidChangeNotification, dictionary({ { kVXColdPixelsShownKey, m_coldPixelsShown } }));
}

void VXAppStateService::setHotPixelsShown(bool shown)
{
    if (shown == m_hotPixelsShown)
        return;
    m_hotPixelsShown = shown && m_clippedPixelsModeAvailable;
    post(kVXClippedPixelsModeDidChangeNotification, dictionary({ { kVXHotPixelsShownKey, m_hotPixelsShown } }));
}

// --- User level

void VXAppStateService::adjustPanelsForUserLevels()
{
    if (m_userLevel == 0)
        return;
    m_panelsStateManager->updatePresetVisibilityValue(true);
    m_panelsStateManager->updateAdjusterVisibilityValue(m_userLevel != 1);
    bool showDetails = m_userLevel != 1 && m_userLevel != 2;
    setHistogramVisible(showDetails);
    setLayersVisible(showDetails);
    m_savedPresetsVisibility = m_panelsStateManager->presetVisibilityValue();
    m_savedAdjustersVisibility = m_panelsStateManager->adjusterVisibilityValue();
}

// --- Document links

void VXAppStateService::setWorkingProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (processor == m_workingProcessor)
        return;
    m_workingProcessor = processor;
    postOnMainThread(kVXWorkingProcessorDidChange, notificationObject());
}

std::shared_ptr<VXImageEffectProtocol> VXAppStateService::gradientEffectForShownOrientationControl() const
{
    return m_gradientEffectForShownOrientationControl.lock();
}

void VXAppStateService::setGradientEffectForShownOrientationControl(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    auto previous = m_gradientEffectForShownOrientationControl.lock();
    if (previous == effect)
        return;
    m_gradientEffectForShownOrientationControl = effect;
    postOnMainThread(kVXGradientEffectOrientationControlOffNotification, previous);
    postOnMainThread(kVXGradientEffectOrientationControlOnNotification, effect);
}

// --- Tool events and the vignette centre mode

void VXAppStateService::flagsChanged(const ui::Event& event)
{
    // Modifier changes concern only the erase tool and the brush.
    if (m_currentMode == kVXModeErase)
        eraseSettings()->flagsChanged(event);
    else if (m_currentMode == kVXModeBrush)
        brushSettings()->flagsChanged(event);
}

void VXAppStateService::proximityChanged(const ui::Event& event)
{
    // Tablet proximity concerns only the erase tool and the brush, as above.
    if (m_currentMode == kVXModeErase)
        eraseSettings()->proximityChanged(event);
    else if (m_currentMode == kVXModeBrush)
        brushSettings()->proximityChanged(event);
}

void VXAppStateService::installEventMonitors()
{
    // Only events of this application reach us here, so the local monitors cover both the
    // modifier changes and the tablet's proximity.
    auto application = ui::Application::shared();
    m_eventMonitorApplication = application;
    m_flagsMonitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::FlagsChanged), [this](const ui::EventPtr& event) {
            if (event)
                flagsChanged(*event);
            return event;
        });
    m_proximityMonitor = application->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::TabletProximity), [this](const ui::EventPtr& event) {
            if (event)
                proximityChanged(*event);
            return event;
        });
}

void VXAppStateService::removeEventMonitors()
{
    if (auto application = std::dynamic_pointer_cast<ui::Application>(m_eventMonitorApplication.lock())) {
        application->removeMonitor(m_flagsMonitor);
        application->removeMonitor(m_proximityMonitor);
    }
    m_flagsMonitor.reset();
    m_proximityMonitor.reset();
}

void VXAppStateService::plugActionMonitor()
{
    m_actionMonitor = std::make_shared<VXActionMonitor>(std::dynamic_pointer_cast<VXAppStateProtocol>(weak_from_this().lock()));
}

void VXAppStateService::handleActionMonitor()
{
    if (auto monitor = m_actionMonitor)
        monitor->act();
}

void VXAppStateService::closeActionMonitor() { m_actionMonitor.reset(); }

// --- Tool settings

namespace {

template <typename Settings>
std::shared_ptr<Settings> madeOnFirstUse(std::shared_ptr<Settings>& settings)
{
    if (!settings)
        settings = std::make_shared<Settings>();
    return settings;
}

} // namespace

std::shared_ptr<VXBrushSettings> VXAppStateService::brushSettings() { return madeOnFirstUse(m_brushSettings); }

std::shared_ptr<VXCloneAndStampSettings> VXAppStateService::cloneAndStampSettings()
{
    return madeOnFirstUse(m_cloneAndStampSettings);
}

std::shared_ptr<VXEraseSettings> VXAppStateService::eraseSettings()
{
    if (!m_eraseSettings)
        m_eraseSettings = std::make_shared<VXEraseSettings>(std::dynamic_pointer_cast<VXAppStateProtocol>(weak_from_this().lock()));
    return m_eraseSettings;
}

std::shared_ptr<VXCropModeSettings> VXAppStateService::cropModeSettings() { return madeOnFirstUse(m_cropModeSettings); }
std::shared_ptr<VXTransformSettings> VXAppStateService::transformSettings() { return madeOnFirstUse(m_transformSettings); }
std::shared_ptr<VXDenoiseSettings> VXAppStateService::denoiseSettings() { return madeOnFirstUse(m_denoiseSettings); }
std::shared_ptr<VXPipetSettings> VXAppStateService::pipetSettings() { return madeOnFirstUse(m_pipetSettings); }
std::shared_ptr<VXVignetteSettings> VXAppStateService::vignetteSettings() { return madeOnFirstUse(m_vignetteSettings); }

// --- Gradient tool buttons

void VXAppStateService::gradientToolAddModeButtonClicked(const base::ObjectPtr&)
{
    post(kVXMaskChangeModeNotification, dictionary({ { kVXMaskModeKey, 0 } }));
}

void VXAppStateService::gradientToolSubtractModeButtonClicked(const base::ObjectPtr&)
{
    post(kVXMaskChangeModeNotification, dictionary({ { kVXMaskModeKey, 1 } }));
}

void VXAppStateService::radialGradientToolInvertButtonClicked(const base::ObjectPtr&)
{
    post(kVXRadialGradientToolDidInvertNotification, dictionary({ { kVXMaskModeKey, 1 } }));
}

// --- Posting

base::ObjectPtr VXAppStateService::notificationObject() { return weak_from_this().lock(); }

void VXAppStateService::post(const std::string& name, const base::Value& userInfo)
{
    base::NotificationCenter::defaultCenter().post(name, notificationObject(), userInfo);
}

void VXAppStateService::postOnMainThread(const std::string& name, const base::ObjectPtr& object,
                                         const base::Value& userInfo)
{
    VXSNotification::mainThredPostNotificationName(name, object, userInfo);
}
