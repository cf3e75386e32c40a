#include "Service/Services/VXKeyEventService.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXUnicodeService.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

#include "Application.h"
#include "Controls/TextField.h"
#include "Log.h"
#include "NotificationCenter.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSPluginModeManager.h"
#include "VXSharedBuild.h"
#include "Window.h"

const std::string kVXKeyTABDidClickNotification = "kVXKeyTABDidClickNotification";
const std::string VXKeySemicolonDidPressNotification = "VXKeySemicolonDidPressNotification";
const std::string VXKeyBackslashDidPressNotification = "VXKeyBackslashDidPressNotification";
const std::string VXKeyBackslashKeyUpNotification = "VXKeyBackslashKeyUpNotification";
const std::string VXKeyLeftOrRightArrowDidPressNotification = "VXKeyLeftOrRightArrowDidPressNotification";
const std::string VXKeyUpOrDownArrowDidPressNotification = "VXKeyUpOrDownArrowDidPressNotification";
const std::string kVXNotificationUserInfo = "kVXNotificationUserInfo";
const std::string VXNotificationUserInfoNSEventKeyCode = "VXNotificationUserInfoNSEventKeyCode";

namespace {

// Plug-in hosts whose rotate and crop keys are refused: Photoshop and Photoshop Elements.
constexpr int32_t kPhotoshopOwner = 1;
constexpr int32_t kPhotoshopElementsOwner = 3;

struct Seams {
    std::function<void()> batchProcessing;
};

Seams& seams()
{
    static Seams s;
    return s;
}

bool isPluginMode()
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode();
}

// Input that acts on what the window shows: presses, releases and drags of any button,
// scrolling, gestures, pen input and keys.
constexpr ui::EventMask kActingInputMask = ui::eventMaskFor(ui::EventType::LeftMouseDown)
    | ui::eventMaskFor(ui::EventType::LeftMouseUp) | ui::eventMaskFor(ui::EventType::RightMouseDown)
    | ui::eventMaskFor(ui::EventType::RightMouseUp) | ui::eventMaskFor(ui::EventType::OtherMouseDown)
    | ui::eventMaskFor(ui::EventType::OtherMouseUp) | ui::eventMaskFor(ui::EventType::LeftMouseDragged)
    | ui::eventMaskFor(ui::EventType::RightMouseDragged) | ui::eventMaskFor(ui::EventType::OtherMouseDragged)
    | ui::eventMaskFor(ui::EventType::ScrollWheel) | ui::eventMaskFor(ui::EventType::KeyDown)
    | ui::eventMaskFor(ui::EventType::Rotate) | ui::eventMaskFor(ui::EventType::Magnify)
    | ui::eventMaskFor(ui::EventType::SmartMagnify) | ui::eventMaskFor(ui::EventType::Swipe)
    | ui::eventMaskFor(ui::EventType::Gesture) | ui::eventMaskFor(ui::EventType::TabletPoint)
    | ui::eventMaskFor(ui::EventType::Pressure);

bool isUndoOrRedoKey(const ui::Event& event)
{
    if (event.type() != ui::EventType::KeyDown || !(event.modifierFlags() & kVXCommandKeyMask))
        return false;
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    return values.character == u'z'
        && (values.modifiers == kVXCommandKeyMask || values.modifiers == (kVXCommandKeyMask | kVXShiftKeyMask));
}

// Undo and redo keys queue their steps (see VXHistoryManager::queueUndo); until the run
// loop restores the level they reached, any other input that acts on the window restores
// it first, so that it acts on that state and in the order it was given.
struct QueuedHistorySteps {
    std::vector<std::weak_ptr<VXHistoryManager>> managers;
    ui::Application::MonitorToken monitor;

    static QueuedHistorySteps& shared()
    {
        static QueuedHistorySteps steps;
        return steps;
    }

    void applyAll()
    {
        auto waiting = std::move(managers);
        managers.clear();
        for (const auto& weak : waiting)
            if (auto history = weak.lock())
                history->applyQueuedSteps();
    }

    void add(const std::shared_ptr<VXHistoryManager>& history)
    {
        bool queuedBefore = false;
        for (const auto& weak : managers)
            if (auto other = weak.lock(); other && other->hasQueuedSteps() && other != history)
                queuedBefore = true;
        if (!queuedBefore) {
            // A new run: the monitor of an earlier one may be gone with the application's.
            managers.clear();
            auto app = ui::Application::shared();
            if (monitor)
                app->removeMonitor(monitor);
            monitor = app->addLocalMonitorForEvents(kActingInputMask, [](const ui::EventPtr& event) {
                if (!isUndoOrRedoKey(*event)) {
                    auto& steps = shared();
                    if (steps.monitor)
                        ui::Application::shared()->removeMonitor(steps.monitor);
                    steps.monitor = nullptr;
                    steps.applyAll();
                }
                return event;
            });
        }
        managers.push_back(history);
    }
};

} // namespace

// --- Entry

bool VXKeyEventService::executeWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel,
                                             VXUnicodeValues values)
{
    auto appState = mainModel ? mainModel->appState() : nullptr;
    ui::WindowPtr documentWindow = appState ? appState->currentWindow() : nullptr;
    ui::WindowPtr keyWindow = ui::Application::shared()->keyWindow();
    if (keyWindow != documentWindow)
        return false;
    // No text field or text editor ever loses its keys.
    if (keyWindow) {
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(keyWindow->firstResponder()))
            return false;
    }
    VXKeyEventService service(mainModel);
    return service.handlingUnicodeValues(values);
}

const std::vector<VXUnicodeValues>& VXKeyEventService::allowedUnicodeValues()
{
    static const std::vector<VXUnicodeValues> allowed {
        VXMakeUnicodeValues(u'i', 0),
        VXMakeUnicodeValues(u'+', kVXCommandKeyMask),
        VXMakeUnicodeValues(u'=', kVXCommandKeyMask),
        VXMakeUnicodeValues(u'-', kVXCommandKeyMask),
    };
    return allowed;
}

bool VXKeyEventService::imageFullScreenAllowedUnicodeValues(VXUnicodeValues values)
{
    for (const auto& allowed : allowedUnicodeValues())
        if (allowed == values)
            return true;
    return false;
}

void VXKeyEventService::setBatchProcessingHandler(std::function<void()> handler)
{
    seams().batchProcessing = std::move(handler);
}

// The shared classes below the application ask the same flag.
void VXKeyEventService::setExtensionBuild(bool extension)
{
    VXSharedBuild::setExtensionBuild(extension);
}

bool VXKeyEventService::isExtensionBuild()
{
    return VXSharedBuild::isExtensionBuild();
}

VXKeyEventService::VXKeyEventService(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : m_mainModel(mainModel)
{
}

std::shared_ptr<VXAppStateProtocol> VXKeyEventService::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

bool VXKeyEventService::isCurrentMode(std::initializer_list<int> modes) const
{
    auto state = appState();
    return state && state->isCurrentMode(modeArray(modes));
}

void VXKeyEventService::post(const std::string& name, const base::Value& userInfo)
{
    // Without a document there is no one to tell: a post without object would reach every
    // window's observers.
    if (auto state = appState())
        base::NotificationCenter::defaultCenter().post(name, state, userInfo);
}

bool VXKeyEventService::isRefusedForPluginHost() const
{
    auto manager = VXDocument::pluginModeManager();
    if (!manager || !manager->isPluginMode())
        return false;
    int32_t owner = manager->pluginOwner();
    return owner == kPhotoshopOwner || owner == kPhotoshopElementsOwner;
}

// --- Dispatch

bool VXKeyEventService::handlingUnicodeValues(VXUnicodeValues values)
{
    VXLogDebug("unicode = ", values.character, ", flags = ", values.modifiers);
    auto state = appState();
    if (state && VXProgress::isProgressActive(state->currentWindow()))
        return false;
    if (isCurrentMode({ kVXModeOnboarding }))
        return false;

    switch (values.character) {
    case 9:
        return tabKeyAction(values);
    case u';':
        return semicolonKeyAction(values);
    case u'\\':
        return backslashKeyAction(values);
    case u'/':
        return slashKeyAction(values);
    case u'+':
    case u'=':
        return zoomInKeyAction(values);
    case u'-':
        return zoomOutKeyAction(values);
    case u'0':
        return fitToScreenKeyAction(values);
    case u'1':
        return actualSizeKeyAction(values);
    case kVXLeftArrowCharacter:
    case kVXRightArrowCharacter:
        return leftOrRightArrowKeyAction(values);
    case kVXUpArrowCharacter:
    case kVXDownArrowCharacter:
        return upOrDownArrowKeyAction(values);
    case u'[':
    case u']':
    case u'{':
    case u'}':
        return brushSizeKeyAction(values) || rotateKeyAction(values);
    case u'b':
        return batchProcessingKeyAction(values) || brushModeKeyAction(values);
    case u'c':
        return cropModeKeyAction(values);
    case u'd':
        return denoiseModeKeyAction(values);
    case u'e':
        return eraseModeKeyAction(values);
    case u'f':
        return imageFullScreenKeyAction(values);
    case u'g':
        return gradientModeKeyAction(values);
    case u'h':
        return mainModeKeyAction(values);
    case u'i':
        return imageInfoKeyAction(values) || invertMaskKeyAction(values);
    case u'j':
        return clippedPixelsKeyAction(values) || cloneAndStampModeKeyAction(values);
    case u'r':
        return radialGradientModeKeyAction(values);
    case u't':
        return transformModeKeyAction(values);
    case u'z':
        return undoKeyAction(values) || redoKeyAction(values);
    default:
        return false;
    }
}

bool VXKeyEventService::switchToMode(unsigned mode)
{
    if (isCurrentMode({ kVXModeTransit, kVXModeWelcomeScreen, kVXModeOnboarding }))
        return false;
    if (auto state = appState()) {
        state->transitStart(mode);
        state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
    }
    return true;
}

// --- Rows

bool VXKeyEventService::tabKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0)
        return false;
    post(kVXKeyTABDidClickNotification);
    return true;
}

bool VXKeyEventService::semicolonKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0 || !isCurrentMode({ kVXModeMain, kVXModeDenoise }))
        return false;
    post(VXKeySemicolonDidPressNotification);
    return true;
}

bool VXKeyEventService::backslashKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0
        || isCurrentMode({ kVXModeTransform, kVXModeCrop, kVXModeOnboarding, kVXModeWelcomeScreen }))
        return false;
    post(VXKeyBackslashDidPressNotification);
    return true;
}

bool VXKeyEventService::slashKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0
        || !isCurrentMode({ kVXModeBrush, kVXModeGradient, kVXModeRadialGradient, kVXModeWelcomeScreen }))
        return false;
    if (auto state = appState()) {
        if (auto brush = state->brushSettings())
            brush->setShowMask(!brush->showMask());
    }
    return true;
}

namespace {

// Zoom keys work outside crop, the gradient tools, onboarding and the welcome screen.
const std::initializer_list<int> kNoZoomModes = { kVXModeCrop, kVXModeGradient, kVXModeRadialGradient,
                                                      kVXModeOnboarding, kVXModeWelcomeScreen };

} // namespace

bool VXKeyEventService::zoomInKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask || isCurrentMode(kNoZoomModes))
        return false;
    if (auto state = appState())
        state->zoomWithType(state->zoomInAvailable() ? 0 : kVXZoomTypeNone);
    return true;
}

bool VXKeyEventService::zoomOutKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask || isCurrentMode(kNoZoomModes))
        return false;
    if (auto state = appState())
        state->zoomWithType(state->zoomOutAvailable() ? 1 : kVXZoomTypeNone);
    return true;
}

bool VXKeyEventService::fitToScreenKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask || isCurrentMode(kNoZoomModes))
        return false;
    if (auto state = appState())
        state->zoomWithType(3);
    return true;
}

bool VXKeyEventService::actualSizeKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask || isCurrentMode(kNoZoomModes))
        return false;
    if (auto state = appState())
        state->zoomWithType(2);
    return true;
}

bool VXKeyEventService::leftOrRightArrowKeyAction(VXUnicodeValues values)
{
    auto state = appState();
    if (values.modifiers != kVXFunctionKeyMask || !state || !state->presetsVisible())
        return false;
    base::Value info = base::Value::Dictionary {};
    info.set(kVXNotificationUserInfo, values.character == kVXLeftArrowCharacter);
    post(VXKeyLeftOrRightArrowDidPressNotification, info);
    return true;
}

bool VXKeyEventService::upOrDownArrowKeyAction(VXUnicodeValues values)
{
    if (!(values.modifiers & kVXShiftKeyMask))
        return false;
    base::Value info = base::Value::Dictionary {};
    info.set(VXNotificationUserInfoNSEventKeyCode, static_cast<int64_t>(values.character));
    post(VXKeyUpOrDownArrowDidPressNotification, info);
    return true;
}

bool VXKeyEventService::brushSizeKeyAction(VXUnicodeValues values)
{
    const bool none = values.modifiers == 0;
    const bool shift = values.modifiers == kVXShiftKeyMask;
    auto state = appState();
    if (!(none || shift) || !state)
        return false;
    const int64_t step = (values.character == u'[' || values.character == u'{') ? -1 : 1;
    if (isCurrentMode({ kVXModeBrush })) {
        if (auto brush = state->brushSettings())
            none ? brush->changeBrushRadiusWithStep(step) : brush->changeSoftnessWithStep(step);
        return true;
    }
    if (isCurrentMode({ kVXModeCloneAndStamp })) {
        if (auto clone = state->cloneAndStampSettings())
            none ? clone->changeCloneBrushRadiusWithStep(step) : clone->changeCloneSoftnessWithStep(step);
        return true;
    }
    if (none && isCurrentMode({ kVXModeErase })) {
        if (auto erase = state->eraseSettings())
            erase->changeEraseBrushRadiusWithStep(step);
        return true;
    }
    return false;
}

bool VXKeyEventService::rotateKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask
        || !isCurrentMode({ kVXModeBrush, kVXModeMain, kVXModeWelcomeScreen }))
        return false;
    if (!isExtensionBuild() && isRefusedForPluginHost())
        return false;
    auto model = mainModel();
    if (auto processor = model ? model->imageProcessor() : nullptr)
        processor->rotateFlip(values.character == u'[' ? 0 : 1);
    return true;
}

bool VXKeyEventService::batchProcessingKeyAction(VXUnicodeValues values)
{
    if (isExtensionBuild() || values.modifiers != kVXCommandKeyMask || isPluginMode())
        return false;
    if (auto& handler = seams().batchProcessing)
        handler();
    return true;
}

bool VXKeyEventService::brushModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == 0 && switchToMode(kVXModeBrush);
}

bool VXKeyEventService::cropModeKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0 || isRefusedForPluginHost())
        return false;
    return switchToMode(kVXModeCrop);
}

bool VXKeyEventService::denoiseModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == kVXCommandKeyMask && switchToMode(kVXModeDenoise);
}

bool VXKeyEventService::eraseModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == kVXCommandKeyMask && switchToMode(kVXModeErase);
}

bool VXKeyEventService::imageFullScreenKeyAction(VXUnicodeValues values)
{
    if (isExtensionBuild() || values.modifiers != 0)
        return false;
    auto mainWindow = ui::Application::shared()->mainWindow();
    if ((mainWindow && mainWindow->attachedSheet()) || !isCurrentMode({ kVXModeBrush, kVXModeMain }))
        return false;
    if (auto state = appState()) {
        state->transitStart(kVXModeMain);
        state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
        state->setImageFullScreen(!state->imageFullScreen());
    }
    return true;
}

bool VXKeyEventService::gradientModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == 0 && switchToMode(kVXModeGradient);
}

bool VXKeyEventService::mainModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == 0 && switchToMode(kVXModeMain);
}

bool VXKeyEventService::imageInfoKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0)
        return false;
    if (auto state = appState())
        state->setImageInfoAvailable(!state->imageInfoAvailable());
    return true;
}

bool VXKeyEventService::invertMaskKeyAction(VXUnicodeValues values)
{
    if (isExtensionBuild() || values.modifiers != kVXCommandKeyMask || !isCurrentMode({ kVXModeBrush }))
        return false;
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto layer = processor ? processor->editedLayer() : nullptr;
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->invertMask();
    return true;
}

bool VXKeyEventService::clippedPixelsKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != 0)
        return false;
    if (auto state = appState())
        state->setClippedPixelsShown(!state->isClippedPixelsShown());
    return true;
}

bool VXKeyEventService::cloneAndStampModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == kVXCommandKeyMask && switchToMode(kVXModeCloneAndStamp);
}

bool VXKeyEventService::radialGradientModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == 0 && switchToMode(kVXModeRadialGradient);
}

bool VXKeyEventService::transformModeKeyAction(VXUnicodeValues values)
{
    return values.modifiers == kVXCommandKeyMask && switchToMode(kVXModeTransform);
}

bool VXKeyEventService::undoKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != kVXCommandKeyMask)
        return false;
    auto model = mainModel();
    // Each press counts; the picture is restored once for presses that come in a run.
    if (auto history = model ? model->historyManager() : nullptr; history && history->queueUndo())
        QueuedHistorySteps::shared().add(history);
    return true;
}

bool VXKeyEventService::redoKeyAction(VXUnicodeValues values)
{
    if (values.modifiers != (kVXCommandKeyMask | kVXShiftKeyMask))
        return false;
    auto model = mainModel();
    if (auto history = model ? model->historyManager() : nullptr; history && history->queueRedo())
        QueuedHistorySteps::shared().add(history);
    return true;
}
