#include "VXVignetteEffectViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXVignetteSettings.h"

#include "InterfaceBuilder.h"
#include "Log.h"
#include "VXHistoryManager.h"
#include "VXSLocalization.h"
#include "VXSSliderView.h"

#include <cmath>
#include <utility>
#include <vector>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXVignetteEffectViewController";

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272, h = 224;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, h));
        root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto place = std::make_shared<VXToggleButton>(ui::Rect(10, 6, w - 20, 22),
                                                      VXSLocalization::localizedStringForKey("Place Center"));
        place->setBordered(false);
        place->setFramed(true);
        place->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        root->addSubview(place);
        std::vector<std::shared_ptr<VXContainer>> containers;
        double y = 34;
        // Style and crop mode are pop-ups (26 points), the others sliders (25).
        for (double height : { 26.0, 25.0, 25.0, 25.0, 25.0, 25.0, 26.0 }) {
            auto container = std::make_shared<VXContainer>(ui::Rect(0, y, w, height));
            container->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
            root->addSubview(container);
            containers.push_back(container);
            y += height + 1;
        }
        if (auto* panel = dynamic_cast<VXVignetteEffectViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXVignetteEffectViewController>(panel->shared_from_this());
            panel->operationButton = place;
            panel->styleContainer = containers[0];
            panel->amountContainer = containers[1];
            panel->sizeContainer = containers[2];
            panel->roundnessContainer = containers[3];
            panel->featherContainer = containers[4];
            panel->brightnessContainer = containers[5];
            panel->cropModeContainer = containers[6];
            place->setTarget(self, &VXVignetteEffectViewController::onOperation);
        }
        return root;
    });
}

} // namespace

VXVignetteEffectViewController::VXVignetteEffectViewController()
    : VXCustomEffectViewController(kInterfaceName)
{
    registerInterface();
}

VXVignetteEffectViewController::~VXVignetteEffectViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXVignetteEffectViewController::viewDidLoad()
{
    VXCustomEffectViewController::viewDidLoad();
    auto& center = base::NotificationCenter::defaultCenter();
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        center.addObserver(this, kVXTransitStartNotification, state, [this](const base::Notification& n) { appTransitStart(n); });
    if (auto e = effect()) {
        center.addObserver(this, kVXWillChangeActiveVingetteNotification, e,
                           [this](const base::Notification& n) { willChangeActiveVingette(n); });
        center.addObserver(this, kVXVignetteOffsetNotification, e, [this](const base::Notification& n) { validateOffset(n); });
    }
    configureView();
}

void VXVignetteEffectViewController::configureView()
{
    configureContainer(styleContainer.lock(), "DarkMode");
    configureContainer(amountContainer.lock(), "Amount");
    configureContainer(sizeContainer.lock(), "Vignette Size");
    configureContainer(roundnessContainer.lock(), "Roundness");
    configureContainer(featherContainer.lock(), "Feather");
    configureContainer(brightnessContainer.lock(), "Inner Light");
    configureContainer(cropModeContainer.lock(), "CropMode");
    // The sliders' tracks line up behind the longest title.
    double titleWidth = 0;
    for (const auto& control : paramControllers())
        if (auto slider = std::dynamic_pointer_cast<VXContinuousParamViewController>(control))
            titleWidth = std::max(titleWidth, VXSSliderView::titleWidthNeeded(slider->parameter()->name(),
                                                                               VXContinuousParamViewController::titleFont()));
    for (const auto& control : paramControllers())
        if (auto slider = std::dynamic_pointer_cast<VXContinuousParamViewController>(control))
            slider->setTitleColumnWidth(titleWidth);
}

void VXVignetteEffectViewController::onOperation(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (!button)
        return;
    if (!button->isPushed()) {
        closeOperation();
        return;
    }
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state) {
        button->setPushed(false);
        return;
    }
    // Another vignette waiting for its centre hears that it lost the settings.
    state->vignetteSettings()->setEffect(effect());
    state->transitStart(kVXModeVignetteCenter);
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXVignetteEffectViewController::closeOperation()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return;
    state->transitStart(state->revertToDrawMode() ? kVXModeBrush : kVXModeMain);
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXVignetteEffectViewController::appTransitStart(const base::Notification& notification)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return;
    const base::Value& to = notification.userInfo[kVXToMode];
    const unsigned toMode = to.isNumber() ? unsigned(to.asInt()) : state->toMode();
    if (toMode == kVXModeVignetteCenter) {
        // While the mode lasts any change of a layer stack ends it.
        state->plugActionMonitor();
        return;
    }
    state->vignetteSettings()->setEffect(nullptr);
    state->closeActionMonitor();
    if (auto button = operationButton.lock()) {
        button->setPushed(false);
        button->setEnabled(toMode == kVXModeMain || toMode == kVXModeBrush);
    }
}

void VXVignetteEffectViewController::willChangeActiveVingette(const base::Notification&)
{
    if (auto button = operationButton.lock())
        button->setPushed(false);
}

void VXVignetteEffectViewController::validateOffset(const base::Notification&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto e = effect();
    if (!state || !e)
        return;
    const gfx::Point offset = state->vignetteSettings()->offset();
    auto x = e->parameterWithIdentifier("Offset X");
    auto y = e->parameterWithIdentifier("Offset Y");
    if (std::isfinite(offset.x) && std::isfinite(offset.y) && x && y) {
        // The coordinates that move, written as one step with the name: all but the last
        // without a step of their own, the last after the name is registered.
        std::vector<std::pair<std::shared_ptr<VXEffectParameterProtocol>, double>> moves;
        if (x->value() != offset.x)
            moves.emplace_back(x, offset.x);
        if (y->value() != -offset.y)
            moves.emplace_back(y, -offset.y);
        auto history = e->historyManager();
        for (size_t i = 0; i < moves.size(); ++i) {
            const bool last = i + 1 == moves.size();
            if (history && last)
                history->registerHistoryWithActionName(kCenterAdjustedActionName);
            const bool wasDisabled = history && history->disableHistoryRegistration();
            if (history && !last)
                history->setDisableHistoryRegistration(true);
            moves[i].first->setValue(moves[i].second);
            if (history && !last)
                history->setDisableHistoryRegistration(wasDisabled);
        }
    } else {
        VXLogWarning("vignette centre (", offset.x, ", ", offset.y, ") is not a point; not used");
    }
    closeOperation();
}
