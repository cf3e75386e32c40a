#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/QWCommon.h"
#include "Common/VXBrushCursor.h"
#include "Common/VXButton.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Settings/VXBrushSettings.h"
#include "VXAbstractButton.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"
#include "VXSLocalization.h"
#include "VXSolvaneSliderView.h"

#include <algorithm>
#include <cmath>

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

// The topmost image layer of the working copy that holds a picture of its own (what a
// fill produced); the copy's bottom layer only stands for its picture and holds none.
std::shared_ptr<VXImageLayerProtocol> resultLayerOf(const std::shared_ptr<VXImageProcessorProtocol>& working)
{
    if (!working)
        return nullptr;
    const auto& layers = working->layers();
    for (auto it = layers.rbegin(); it != layers.rend(); ++it)
        if (*it && !(*it)->isAdjustmentLayer() && !(*it)->historyTextureName().empty())
            return *it;
    return nullptr;
}

} // namespace

VXEraseModeOptionSegment::VXEraseModeOptionSegment() = default;

VXEraseModeOptionSegment::~VXEraseModeOptionSegment()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXEraseModeOptionSegment::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

// The strip, left to right: the four mode buttons, the diameter slider, Erase and Clear;
// Cancel and Apply at the right end.
void VXEraseModeOptionSegment::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 1000, 44 });
    root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
    auto self = std::static_pointer_cast<VXEraseModeOptionSegment>(shared_from_this());
    double x = 10;
    auto add = [&](const std::string& title, double width, void (VXEraseModeOptionSegment::*action)(ui::Control&)) {
        auto button = std::make_shared<VXButton>(ui::Rect(x, 9, width, 26), localized(title));
        button->setTarget(self, action);
        root->addSubview(button);
        x += width + 6;
        return button;
    };
    brushButton = add("Brush", 60, &VXEraseModeOptionSegment::brushButtonClick);
    eraseButton = add("Eraser", 60, &VXEraseModeOptionSegment::eraseBrushButtonClick);
    poligonButton = add("Lasso", 60, &VXEraseModeOptionSegment::poligonButtonClick);
    motionButton = add("Move", 60, &VXEraseModeOptionSegment::motionButtonClick);
    x += 10;
    auto slider = std::make_shared<VXSolvaneSliderView>(ui::Rect { x, 9, 260, 26 }, 20, 200, 30);
    slider->setTitle(localized("Size"));
    root->addSubview(slider);
    diametrSlider = slider;
    std::weak_ptr<VXEraseModeOptionSegment> weak = self;
    // While the knob is dragged the pointer is the brush at the new diameter, with the
    // arrows that say it is being sized.
    std::weak_ptr<VXSolvaneSliderView> weakSlider = slider;
    slider->setSliderDidChangeValueBlock([weak, weakSlider](double value) {
        auto panel = weak.lock();
        if (!panel)
            return;
        panel->sliderDidChangeValue(value);
        auto state = panel->appState();
        if (auto view = weakSlider.lock(); view && state)
            view->setSlidingCursor(state->eraseSettings()->eraseCursorInEraseModeForAdjustMode(true));
    });
    x += 270;
    fillButton = add("Erase", 70, &VXEraseModeOptionSegment::eraseButtonClick);
    clearButton = add("Clear", 60, &VXEraseModeOptionSegment::clearButtonClick);
    x = 1000 - 10 - 80 - 6 - 80;
    auto cancel = add("Cancel", 80, &VXEraseModeOptionSegment::cancelButtonClick);
    auto apply = add("Apply", 80, &VXEraseModeOptionSegment::doneButtonClick);
    cancel->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    apply->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    cancelButton = cancel;
    applyButton = apply;
    setView(root);
}

void VXEraseModeOptionSegment::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    if (auto slider = diametrSlider.lock(); slider && settings) {
        slider->setDefaultValue(2 * settings->brushRadius());
        slider->setObjectValue(base::Value(2 * settings->brushRadius()));
    }
    // The tool always opens with the brush.
    if (settings)
        settings->showBrushMode();
    registerObservers();
    validateEraseMode();
}

void VXEraseModeOptionSegment::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    if (!state || !settings)
        return;
    std::weak_ptr<VXEraseModeOptionSegment> weak = self<VXEraseModeOptionSegment>();
    center.addObserver(this, VXCursorDidChangeNotification, settings, [weak](const base::Notification&) {
        auto panel = weak.lock();
        auto state = panel ? panel->appState() : nullptr;
        auto slider = panel ? panel->diametrSlider.lock() : nullptr;
        if (state && slider)
            slider->setObjectValue(base::Value(2 * state->eraseSettings()->brushRadius()));
    });
    auto validate = [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->validateEraseMode();
    };
    center.addObserver(this, kVXEraseSettingsModeDidChangeNotification, settings, validate);
    center.addObserver(this, kVXEraseSettingsHandModeDidChangeNotification, settings, validate);
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    center.addObserver(this, kVXTouchBarEraseApplyNotification, state, [weak](const base::Notification&) {
        if (auto state = weak.lock() ? weak.lock()->appState() : nullptr)
            state->onSubbarApplyOrCancel(true);
    });
    center.addObserver(this, kVXTouchBarEraseEraseNotification, state, [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->applyEraseCompletion(nullptr);
    });
}

// --- Modes and size

// Each mode button chooses its own mode: a click on Brush while the brush is chosen keeps
// the brush (turning it into the eraser would silently unmark what the next strokes paint).
// The Option key still swaps brush and eraser while it is held.
void VXEraseModeOptionSegment::brushButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->eraseSettings()->setDrawMode(VXEraseSettings::Brush);
    validateEraseMode();
}

void VXEraseModeOptionSegment::eraseBrushButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->eraseSettings()->setDrawMode(VXEraseSettings::Eraser);
    validateEraseMode();
}

void VXEraseModeOptionSegment::poligonButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->eraseSettings()->setDrawMode(VXEraseSettings::Polygon);
}

void VXEraseModeOptionSegment::motionButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->eraseSettings()->setDrawMode(VXEraseSettings::Move);
}

void VXEraseModeOptionSegment::sliderDidChangeValue(double diameter)
{
    auto state = appState();
    if (!state || !std::isfinite(diameter))
        return;
    state->eraseSettings()->setBrushRadius(double(std::lround(float(diameter) / 2.0f)));
}

void VXEraseModeOptionSegment::validateEraseMode()
{
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    std::shared_ptr<VXAbstractButton> buttons[] = { brushButton.lock(), eraseButton.lock(), poligonButton.lock(),
                                                    motionButton.lock() };
    for (const auto& button : buttons)
        if (button)
            button->setPushed(false);
    if (!settings)
        return;
    std::shared_ptr<VXAbstractButton> pushed;
    if (settings->handMode())
        pushed = buttons[3];
    else if (settings->drawMode() >= VXEraseSettings::Brush && settings->drawMode() <= VXEraseSettings::Move)
        pushed = buttons[settings->drawMode() - 1];
    if (pushed)
        pushed->setPushed(true);
}

// --- Marked area

bool VXEraseModeOptionSegment::hasMarkedArea() const
{
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    auto layer = working ? working->editedLayer() : nullptr;
    auto mask = layer ? layer->mask() : nullptr;
    auto buffer = mask ? mask->buffer() : nullptr;
    return buffer && !buffer->isAllZero();
}

void VXEraseModeOptionSegment::clearMarkedArea()
{
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    auto layer = working ? working->editedLayer() : nullptr;
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->clearMaskWithNextDelete(false);
    if (state && layer)
        state->eraseSettings()->prepareMaskOfLayer(layer);
}

void VXEraseModeOptionSegment::clearButtonClick(ui::Control&)
{
    clearMarkedArea();
}

// --- Erase

void VXEraseModeOptionSegment::eraseButtonClick(ui::Control&)
{
    applyEraseCompletion(nullptr);
}

void VXEraseModeOptionSegment::applyEraseCompletion(std::function<void()> completion)
{
    auto model = mainModel();
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    if (!model || !working || !hasMarkedArea())
        return;
    if (auto layer = working->editedLayer(); layer && layer->mask())
        layer->mask()->finishDrawing();
    // The fill is one step of the tool's history.
    auto history = model->historyManager();
    if (history) {
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName(localized("Erase: Apply"));
        history->setDisableHistoryRegistration(true);
    }
    auto window = state->currentWindow();
    if (window)
        VXProgress::beginProgressForWindow(window, localized("Erasing..."));
    auto panel = self<VXEraseModeOptionSegment>();
    working->applyErase(
        [panel, history, window, completion](std::shared_ptr<VXImageLayerProtocol> result) {
            if (history) {
                history->setDisableHistoryRegistration(false);
                if (result)
                    history->applyTemporaryHistory();
                else
                    history->cancelTemporaryHistory();
            }
            if (auto state = panel->appState())
                if (auto working = state->workingProcessor())
                    working->clearEraseLayer();
            if (completion)
                return completion();
            if (window)
                VXProgress::endProgressForWindow(window);
        },
        [panel, history, window](const std::string& title, const std::string& message) {
            if (history) {
                history->setDisableHistoryRegistration(false);
                history->cancelTemporaryHistory();
            }
            if (window)
                VXProgress::endProgressForWindow(window);
            panel->reportFailure(title, message);
        });
}

void VXEraseModeOptionSegment::reportFailure(const std::string& title, const std::string& message)
{
    VXLogError("erase: ", title, ": ", message);
    auto state = appState();
    auto window = state ? state->currentWindow() : nullptr;
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized(title));
    alert->setInformativeText(localized(message));
    alert->addButtonWithTitle(localized("OK"));
    if (window)
        alert->beginSheetModalForWindow(window, [](int) {});
    else
        alert->runModal();
    // A running Apply returns to the tool, with everything marked and filled kept.
    if (state && m_holdingTransit) {
        m_holdingTransit = false;
        state->transitCancel();
        state->transitRelease(VX_TAG);
    }
}

// --- Apply, cancel, change check

void VXEraseModeOptionSegment::doneButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(true);
}

void VXEraseModeOptionSegment::cancelButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXEraseModeOptionSegment::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    state->transitRetain(VX_TAG);
    m_holdingTransit = true;
    const bool applyChanges = notification.userInfo[kVXApplyMode].asBool();
    QWCommon::sendEditImageGAEventToolsForMode(kVXModeErase, applyChanges);
    closeWithApply(applyChanges);
}

void VXEraseModeOptionSegment::closeWithApply(bool apply)
{
    if (!apply || !hasMarkedArea())
        return completionWithApply(apply);
    // What is still marked is filled first; a failed fill keeps the tool open.
    std::weak_ptr<VXEraseModeOptionSegment> weak = self<VXEraseModeOptionSegment>();
    applyEraseCompletion([weak] {
        if (auto panel = weak.lock())
            panel->completionWithApply(true);
    });
}

bool VXEraseModeOptionSegment::addResultToDocument(const std::shared_ptr<VXImageLayerProtocol>& result,
                                                   std::string& problem)
{
    auto model = mainModel();
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    auto processor = model ? model->imageProcessor() : nullptr;
    // The caller has detached the tool's history, so this is the document's own.
    auto toolHistory = working ? working->historyManager() : nullptr;
    auto history = model ? model->historyManager() : nullptr;
    if (!processor || !toolHistory || !history) {
        problem = "the document cannot take the erased picture";
        return false;
    }
    const std::string name = result->historyTextureName();
    if (!base::FileManager::isSafeFileName(name)) {
        problem = "the erased picture has no file";
        return false;
    }
    // The picture's file moves into the document's history, which its step then names.
    std::string error;
    const std::string to = history->resourcesPath() + "/" + name;
    if (!base::FileManager::createDirectory(history->resourcesPath(), true, &error)
        || !base::FileManager::moveItem(toolHistory->resourcesPath() + "/" + name, to, &error)) {
        problem = "the erased picture could not be moved into the document's history: " + error;
        return false;
    }
    history->startTemporaryHistoryMode();
    history->registerHistoryWithActionName(localized("Erase: Apply"));
    history->setDisableHistoryRegistration(true);
    const auto& layers = processor->layers();
    auto active = std::find(layers.begin(), layers.end(), processor->activeLayer());
    const size_t index = active != layers.end() ? size_t(active - layers.begin()) + 1 : layers.size();
    auto layer = processor->createLayerAtIndex(index);
    if (layer)
        layer->setHistoryTextureName(name);
    if (!layer || layer->isAdjustmentLayer()) {
        // The picture did not load: nothing is added and no step recorded.
        if (layer)
            processor->removeLayer(layer);
        history->setDisableHistoryRegistration(false);
        history->cancelTemporaryHistory();
        base::FileManager::moveItem(to, toolHistory->resourcesPath() + "/" + name);
        problem = layer ? "the erased picture could not be read back" : "the document has no room for another layer";
        return false;
    }
    auto crop = processor->cropDescription();
    if (crop && !crop->isIdentity())
        layer->setTextureScaleMode(1);
    layer->setName(result->name());
    processor->setActiveLayer(layer);
    history->setDisableHistoryRegistration(false);
    history->applyTemporaryHistory();
    return true;
}

void VXEraseModeOptionSegment::completionWithApply(bool apply)
{
    auto model = mainModel();
    auto state = appState();
    auto working = state ? state->workingProcessor() : nullptr;
    auto result = apply ? resultLayerOf(working) : nullptr;
    auto window = state ? state->currentWindow() : nullptr;
    if (result && model) {
        // The result reaches the document before the tool lets go of anything, so a
        // failure leaves the tool as it was.
        auto toolHistory = model->alternateHistoryManager();
        model->setAlternateHistoryManager(nullptr);
        std::string problem;
        const bool added = addResultToDocument(result, problem);
        if (!added) {
            model->setAlternateHistoryManager(toolHistory);
            if (window && VXProgress::isProgressActive(window))
                VXProgress::endProgressForWindow(window);
            return reportFailure("The erased picture could not be added.", problem);
        }
        model->setAlternateHistoryManager(toolHistory);
    }
    base::NotificationCenter::defaultCenter().removeObserver(this);
    auto toolHistory = model ? model->alternateHistoryManager() : nullptr;
    if (model)
        model->setAlternateHistoryManager(nullptr);
    clearMarkedArea();
    if (state)
        state->setWorkingProcessor(nullptr);
    if (result && state) {
        if (window && !VXProgress::isProgressActive(window))
            VXProgress::beginProgressForWindow(window, localized("Processing..."));
        base::NotificationCenter::defaultCenter().post(kVXErasingDidEndNotification, state);
    }
    if (state) {
        state->setCroppedLowResShouldBeUpdated(true);
        state->eraseSettings()->setDrawMode(VXEraseSettings::None);
    }
    if (toolHistory)
        toolHistory->clearHistory();
    if (state && m_holdingTransit) {
        m_holdingTransit = false;
        state->transitRelease(VX_TAG);
    }
}
