#include "Application/UserStories/Gradient/VXGradientModeController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Controls/TextField.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSLocalization.h"

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

VXAbstractButton* buttonOf(ui::Control& sender) { return dynamic_cast<VXAbstractButton*>(&sender); }

} // namespace

VXGradientModeController::VXGradientModeController()
    : VXViewController(std::string())
{
}

VXGradientModeController::~VXGradientModeController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXGradientModeController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::shared_ptr<VXGradientModeControllerDelegate> VXGradientModeController::delegate() const
{
    return appState();
}

std::shared_ptr<VXAbstractButton> VXGradientModeController::addButton(const ui::ViewPtr& root, double& x,
                                                                       const std::string& title, double width,
                                                                       void (VXGradientModeController::*action)(ui::Control&))
{
    auto button = std::make_shared<VXButton>(ui::Rect(x, 9, width, 26), localized(title));
    button->setTarget(std::static_pointer_cast<VXGradientModeController>(shared_from_this()), action);
    button->setIdentifier(title);
    root->addSubview(button);
    x += width + 6;
    return button;
}

void VXGradientModeController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 620, 44));
    double x = 10;
    auto name = ui::TextField::label("", ui::Rect(x, 13, 130, 18));
    root->addSubview(name);
    textFieldMaskName = name;
    x += 136;
    showMaskButton = addButton(root, x, "Show Mask", 86, &VXGradientModeController::showMaskButtonClicked);
    x += 8;
    addModeButton = addButton(root, x, "Add", 56, &VXGradientModeController::addButtonPressed);
    subtractModeButton = addButton(root, x, "Subtract", 72, &VXGradientModeController::subtractButtonPressed);
    x += 8;
    addModeSpecificButtons(root, x);
    x += 8;
    cancelButton = addButton(root, x, "Cancel", 64, &VXGradientModeController::cancelButtonClicked);
    // Escape cancels as the button does.
    if (auto cancel = cancelButton.lock())
        cancel->setKeyEquivalent("\x1b");
    applyButton = addButton(root, x, "Apply", 64, &VXGradientModeController::applyButtonClicked);
    setView(root);

    // As the interface is loaded: the overlay switch as the brush settings say, add pressed.
    auto state = appState();
    if (auto b = showMaskButton.lock(); b && state)
        b->setPushed(state->brushSettings()->showMask());
    if (auto b = addModeButton.lock())
        b->setPushed(true);
}

void VXGradientModeController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto& center = base::NotificationCenter::defaultCenter();
    auto model = mainModel();
    auto state = appState();
    if (!model || !state)
        return;
    std::weak_ptr<VXGradientModeController> weak = std::static_pointer_cast<VXGradientModeController>(shared_from_this());
    if (auto processor = model->imageProcessor())
        center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor, [weak](const base::Notification&) {
            if (auto panel = weak.lock())
                panel->layerUpdated();
        });
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    center.addObserver(this, kVXBrushSettingsShowMaskDidChangeNotification, state->brushSettings(),
                       [weak](const base::Notification& n) {
                           if (auto panel = weak.lock())
                               panel->brushSettingsShowMaskDidChange(n);
                       });
    layerUpdated();
}

// --- Actions

void VXGradientModeController::applyButtonClicked(ui::Control& sender)
{
    // Once clicked, Apply and Cancel stay disabled until the panel goes.
    sender.setEnabled(false);
    if (auto state = appState())
        state->onSubbarApplyOrCancel(true);
}

void VXGradientModeController::cancelButtonClicked(ui::Control& sender)
{
    sender.setEnabled(false);
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXGradientModeController::showMaskButtonClicked(ui::Control& sender)
{
    auto button = buttonOf(sender);
    auto state = appState();
    if (!button || !state)
        return;
    // The button shows the shared flag: a click turns it over.
    auto brush = state->brushSettings();
    brush->setShowMask(!brush->showMask());
    button->setPushed(brush->showMask());
}

void VXGradientModeController::addButtonPressed(ui::Control&)
{
    if (auto b = addModeButton.lock())
        b->setPushed(true);
    if (auto b = subtractModeButton.lock())
        b->setPushed(false);
    if (auto d = delegate())
        d->gradientToolAddModeButtonClicked(shared_from_this());
}

void VXGradientModeController::subtractButtonPressed(ui::Control&)
{
    if (auto b = subtractModeButton.lock())
        b->setPushed(true);
    if (auto b = addModeButton.lock())
        b->setPushed(false);
    if (auto d = delegate())
        d->gradientToolSubtractModeButtonClicked(shared_from_this());
}

void VXGradientModeController::reset()
{
    if (auto b = addModeButton.lock())
        b->setPushed(true);
    if (auto b = subtractModeButton.lock())
        b->setPushed(false);
}

std::string VXGradientModeController::modeApplyHistoryName() const
{
    return localized("Gradient Mask: Apply");
}

// --- The edited layer

void VXGradientModeController::cancelGradient()
{
    if (m_layer)
        m_layer->applyMask(m_mask, nullptr);
}

void VXGradientModeController::layerUpdated()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto edited = processor ? processor->editedLayer() : nullptr;
    if (m_layerTaken && edited == m_layer)
        return;
    // The layer left gets back the mask it had when the panel took it over, which drops
    // any gradient not applied on it.
    if (m_layerTaken)
        cancelGradient();
    m_layerTaken = true;
    m_layer = edited;
    auto liveMask = edited && edited->hasMask() ? edited->mask() : nullptr;
    m_mask = liveMask ? liveMask->getMask() : nullptr;
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXLayerDidChangeNameNotification);
    if (edited) {
        std::weak_ptr<VXGradientModeController> weak = std::static_pointer_cast<VXGradientModeController>(shared_from_this());
        center.addObserver(this, kVXLayerDidChangeNameNotification, edited, [weak](const base::Notification&) {
            if (auto panel = weak.lock())
                panel->validateLayerName();
        });
    }
    validateLayerName();
}

void VXGradientModeController::validateLayerName()
{
    if (auto field = textFieldMaskName.lock(); field && m_layer)
        field->setStringValue(m_layer->name());
}

void VXGradientModeController::brushSettingsShowMaskDidChange(const base::Notification&)
{
    auto state = appState();
    if (auto b = showMaskButton.lock(); b && state)
        b->setPushed(state->brushSettings()->showMask());
}

// --- Closing

void VXGradientModeController::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    state->transitRetain(VX_TAG);
    const bool apply = notification.userInfo.contains(kVXApplyMode) && notification.userInfo[kVXApplyMode].asBool(false);
    closeWithApply(apply);
}

void VXGradientModeController::closeWithApply(bool apply)
{
    // A panel closes once: a later mode change (while the option bar still holds it) is
    // not its own.
    base::NotificationCenter::defaultCenter().removeObserver(this);
    auto state = appState();
    auto model = mainModel();
    auto liveMask = m_layer ? m_layer->mask() : nullptr;
    if (apply) {
        auto history = model ? model->historyManager() : nullptr;
        const int levels = history ? history->levelsOfHistory() : 0;
        const int current = history ? history->currentLevelOfHistory() : 0;
        if (history)
            history->registerHistoryWithActionName(modeApplyHistoryName());
        if (liveMask) {
            liveMask->applyGradient();
            liveMask->finishDrawing();
        }
        // Nothing drawn, nothing kept: the name must not go to the user's next change.
        if (history && history->levelsOfHistory() == levels && history->currentLevelOfHistory() == current)
            history->registerHistoryWithActionName(std::string());
        m_layer = nullptr;
        m_mask = nullptr;
    } else {
        if (auto processor = model ? model->imageProcessor() : nullptr)
            processor->setShowMask(false);
        if (liveMask)
            liveMask->cancelStroke();
    }
    if (state) {
        QWCommon::sendEditImageGAEventToolsForMode(static_cast<int>(state->fromMode()), apply);
        state->transitRelease(VX_TAG);
    }
}

// --- The radial panel

std::shared_ptr<VXGradientModeControllerDelegate> VXRadialGradientModeController::delegate() const
{
    if (!m_strongDelegate)
        m_strongDelegate = appState();
    return m_strongDelegate;
}

void VXRadialGradientModeController::addModeSpecificButtons(const ui::ViewPtr& root, double& x)
{
    invertButton = addButton(root, x, "Invert", 64,
                             static_cast<void (VXGradientModeController::*)(ui::Control&)>(&VXRadialGradientModeController::invertButtonClicked));
}

void VXRadialGradientModeController::invertButtonClicked(ui::Control& sender)
{
    sender.setEnabled(false);
    if (auto d = std::dynamic_pointer_cast<VXRadialGradientModeControllerDelegate>(delegate()))
        d->radialGradientToolInvertButtonClicked(shared_from_this());
    // A momentary button.
    sender.setEnabled(true);
    if (auto b = buttonOf(sender))
        b->setPushed(false);
}

std::string VXRadialGradientModeController::modeApplyHistoryName() const
{
    return localized("Radial Mask: Apply");
}
