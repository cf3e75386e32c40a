#include "VXAdjustViewController.h"

#include "VXAdjustListHeaderController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Curves/VXCurveEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXCustomEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramDocumentProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "Event.h"
#include "InterfaceBuilder.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXCoreNotifications.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLocalizedTextField.h"
#include "VXSuperMenu.h"

#include <algorithm>
#include <cmath>
#include <set>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXAdjustViewController";
constexpr uint64_t kControlKeyMask = 0x40000;

// Lays its subviews out from the top down.
void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = VXAdjustViewController::kWidth;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, 60));
        auto background = std::make_shared<VXAbstractBackgroundView>(ui::Rect(4, 0, w - 8, 60));
        background->setBackgroundColor(gfx::Color(0.17, 0.17, 0.18, 1));
        auto panels = std::make_shared<ui::FlippedView>(ui::Rect(4, 7, w - 8, 20));
        auto border = std::make_shared<VXAbstractBackgroundView>(ui::Rect(4, 0, w - 8, 60));
        border->setWantsLayer(true);
        border->setHidden(true);
        auto reset = std::make_shared<VXAbstractButton>(ui::Rect(w - 120, 0, 52, 20), "Reset");
        auto remove = std::make_shared<VXAbstractButton>(ui::Rect(w - 64, 0, 52, 20), "Delete");
        reset->setHidden(true);
        remove->setHidden(true);
        auto blendName = std::make_shared<VXLocalizedTextField>(ui::Rect(12, 2, 50, 16), "Blend:");
        blendName->setTextColor(gfx::Color(0.78, 0.78, 0.8, 1));
        blendName->setHidden(true);
        auto blend = std::make_shared<VXAbstractButton>(ui::Rect(62, 0, 94, 20), "");
        blend->setHidden(true);
        auto disabled = std::make_shared<VXAbstractBackgroundView>(ui::Rect(4, 0, w - 8, 60));
        disabled->setBackgroundColor(gfx::Color(0.1, 0.1, 0.1, 0.35));
        for (auto& view : std::vector<ui::ViewPtr> { background, panels, border, reset, remove, blendName, blend, disabled })
            root->addSubview(view);
        if (auto* body = dynamic_cast<VXAdjustViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXAdjustViewController>(body->shared_from_this());
            body->backgroundView = background;
            body->panelsView = panels;
            body->selectedBorderView = border;
            body->resetButton = reset;
            body->deleteButton = remove;
            body->blendModeButton = blend;
            body->blendModeTextField = blendName;
            body->disabledView = disabled;
            reset->setTarget(self, &VXAdjustViewController::resetAction);
            remove->setTarget(self, &VXAdjustViewController::deleteAction);
            blend->setTarget(self, &VXAdjustViewController::blendModeAction);
        }
        return root;
    });
}

double panelHeight(const ui::ViewControllerPtr& panel)
{
    if (auto sized = std::dynamic_pointer_cast<VXPreferredContentSizeProtocol>(panel))
        return sized->preferredContentSize().height;
    if (auto generic = std::dynamic_pointer_cast<VXEffectViewController>(panel))
        return generic->preferredContentSize().height;
    if (auto curves = std::dynamic_pointer_cast<VXCurveEffectViewController>(panel))
        return curves->preferredContentSize().height;
    return panel && panel->view() ? panel->view()->frame().height() : 0;
}

} // namespace

VXAdjustViewController::VXAdjustViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXAdjustViewController::~VXAdjustViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_eventMonitor)
        ui::Application::shared()->removeMonitor(m_eventMonitor);
}

ui::ViewControllerPtr VXAdjustViewController::controllerForEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    if (!effect)
        return nullptr;
    if (effect->identifier() == "KAVOCurveEffect") {
        auto curves = std::make_shared<VXCurveEffectViewController>();
        curves->setMainModel(mainModel());
        if (auto document = std::dynamic_pointer_cast<VXHistogramDocumentProtocol>(mainModel()))
            curves->setDocument(document);
        curves->setEffect(effect);
        return curves;
    }
    if (auto custom = VXCustomEffectViewController::controllerForEffect(effect, mainModel(), layer()))
        return custom;
    if (effect->identifier() == "KAVOBWChannelsEffect") {
        auto header = std::make_shared<VXBWHeaderViewController>();
        header->setMainModel(mainModel());
        header->setEffect(effect);
        header->setDelegate(std::static_pointer_cast<VXAdjustViewController>(shared_from_this()));
        if (auto filter = layer()) {
            const auto& effects = filter->effects();
            header->setItemIndex(long(std::find(effects.begin(), effects.end(), effect) - effects.begin()));
        }
        return header;
    }
    // Every effect without a panel of its own gets the generic one.
    auto generic = std::make_shared<VXEffectViewController>();
    generic->setMainModel(mainModel());
    generic->setEffect(effect);
    return generic;
}

ui::Size VXAdjustViewController::preferredContentSize() const
{
    double height = 0;
    double width = kWidth;
    for (const auto& panel : m_panels)
        height += std::ceil(panelHeight(panel));
    return { width, height + m_topMargin + kButtonsHeight };
}

void VXAdjustViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configOutlineView();
    updateBlendMode();
}

void VXAdjustViewController::setLayer(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    if (filter == layer())
        return;
    m_layer = filter;
    if (m_eventMonitor)
        ui::Application::shared()->removeMonitor(m_eventMonitor);
    m_eventMonitor.reset();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (!filter) {
        // The header hides the block; drop the panels of the old filter.
        m_panels.clear();
        if (auto panels = panelsView.lock())
            for (auto& subview : panels->subviews())
                subview->removeFromSuperview();
        return;
    }
    view();
    std::weak_ptr<VXAdjustViewController> weakSelf = std::static_pointer_cast<VXAdjustViewController>(shared_from_this());
    m_eventMonitor = ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weakSelf](const ui::EventPtr& event) {
            auto self = weakSelf.lock();
            if (self && event && self->isViewLoaded() && self->view()->window() == event->window()) {
                ui::Point p = self->view()->convertPointFromView(event->locationInWindow(), nullptr);
                self->setIsEnter(self->view()->bounds().contains(p));
            }
            return event;
        });
    configNotification();
    configOutlineView();
    validateDisabledState();
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    setSelected(processor && processor->editedLayer() == filter);
}

void VXAdjustViewController::configNotification()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto filter = layer();
    if (!filter)
        return;
    center.addObserver(this, kVXImageLayerBlendModeDidChange, filter, [this](const base::Notification&) { updateBlendMode(); });
    center.addObserver(this, VXAdjustListHeaderMouseDidEnterNotification, filter, [this](const base::Notification& n) {
        validateMouseOverButtonsWithStatus(n.userInfo["status"].asBool() || m_isEnter);
    });
    center.addObserver(this, VXEffectListDidChangeSublayersNotification, filter, [this](const base::Notification&) { configOutlineView(); });
    center.addObserver(this, kVXImageLayerEnableStateDidChange, filter, [this](const base::Notification&) { validateDisabledState(); });
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        center.addObserver(this, kVXTransitEndNotification, state, [this](const base::Notification& n) { appTransitEnd(n); });
    if (auto processor = model ? model->imageProcessor() : nullptr)
        center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor, [this](const base::Notification&) {
            auto model = mainModel();
            auto processor = model ? model->imageProcessor() : nullptr;
            setSelected(processor && layer() && processor->editedLayer() == layer());
        });
}

void VXAdjustViewController::configOutlineView()
{
    auto filter = layer();
    auto panels = panelsView.lock();
    if (!panels)
        return;
    for (auto& subview : panels->subviews())
        subview->removeFromSuperview();
    m_panels.clear();
    if (!filter)
        return;
    static const std::set<std::string> flush { "KAVOTextureOverlayEffect", "KAVOBiColorEffect", "KAVOBWChannelsEffect",
                                               "KAVOSplitToningEffect", "KAVOWhiteBalanceEffect", "KAVORawWhiteBalanceEffect" };
    if (!filter->effects().empty()) {
        m_topMargin = 7;
        for (const auto& effect : filter->effects())
            if (flush.count(effect->identifier())) {
                m_topMargin = 0;
                break;
            }
    }
    for (const auto& effect : filter->effects())
        if (auto panel = controllerForEffect(effect)) {
            m_panels.push_back(panel);
            panels->addSubview(panel->view());
        }
    layoutPanels();
}

void VXAdjustViewController::mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController&)
{
    // Without animation: the row and the body take the new height at once.
    layoutPanels();
}

void VXAdjustViewController::layoutPanels()
{
    auto panels = panelsView.lock();
    if (!panels || !isViewLoaded())
        return;
    double y = 0;
    const double width = kWidth - 8;
    for (const auto& panel : m_panels) {
        const double h = std::ceil(panelHeight(panel));
        panel->view()->setFrame(ui::Rect(0, y, width, h));
        y += h;
    }
    const ui::Size size = preferredContentSize();
    auto root = view();
    root->setFrameSize(size);
    panels->setFrame(ui::Rect(4, m_topMargin, width, y));
    for (auto& full : { backgroundView.lock(), selectedBorderView.lock(), disabledView.lock() })
        if (full)
            full->setFrame(ui::Rect(4, 0, width, size.height));
    const double buttonsY = size.height - kButtonsHeight + 3;
    if (auto b = resetButton.lock())
        b->setFrameOrigin(ui::Point(kWidth - 120, buttonsY));
    if (auto b = deleteButton.lock())
        b->setFrameOrigin(ui::Point(kWidth - 64, buttonsY));
    if (auto name = blendModeTextField.lock())
        name->setFrameOrigin(ui::Point(12, buttonsY + 2));
    // Its right edge stays clear of the reset button, shown beside it under the pointer.
    if (auto b = blendModeButton.lock())
        b->setFrameOrigin(ui::Point(62, buttonsY));
    if (onHeightChange)
        onHeightChange();
}

void VXAdjustViewController::validateDisabledState()
{
    auto filter = layer();
    const bool enabled = filter && filter->isEnabled();
    if (auto cover = disabledView.lock())
        cover->setHidden(enabled);
    for (auto& view : { std::static_pointer_cast<ui::View>(backgroundView.lock()), panelsView.lock(),
                        std::static_pointer_cast<ui::View>(selectedBorderView.lock()) })
        if (view)
            view->setAlphaValue(enabled ? 1.0 : 0.3);
    validateMouseOverButtonsWithStatus(!enabled);
}

void VXAdjustViewController::validateMouseOverButtonsWithStatus(bool status)
{
    auto cover = disabledView.lock();
    const bool show = status && cover && cover->isHidden();
    for (auto& button : { resetButton.lock(), deleteButton.lock() })
        if (button)
            button->setHidden(!show);
    updateBlendMode();
}

void VXAdjustViewController::setIsEnter(bool enter)
{
    if (enter == m_isEnter)
        return;
    m_isEnter = enter;
    validateMouseOverButtonsWithStatus(enter);
}

void VXAdjustViewController::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    if (auto border = selectedBorderView.lock()) {
        border->setHidden(!selected);
        if (border->layer()) {
            border->layer()->setBorderColor(gfx::Color(1, 137 / 255.0, 24 / 255.0, 1));
            border->layer()->setBorderWidth(2);
        }
    }
}

void VXAdjustViewController::updateBlendMode()
{
    auto filter = layer();
    auto button = blendModeButton.lock();
    if (!button)
        return;
    auto name = blendModeTextField.lock();
    bool hidden = true;
    if (filter && filter->blendModeModified()) {
        hidden = m_hideBlendModeInfo;
        if (filter->blendMode())
            button->setTitle(filter->blendMode()->name());
        m_hideBlendModeInfo = false;
    }
    auto cover = disabledView.lock();
    const double alpha = cover && cover->isHidden() ? 1.0 : 0.3;
    for (const ui::ViewPtr& view : { ui::ViewPtr(button), ui::ViewPtr(name) })
        if (view) {
            view->setHidden(hidden);
            view->setAlphaValue(alpha);
        }
}

void VXAdjustViewController::appTransitEnd(const base::Notification&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state || state->isToMode(base::Value::Array { 1, 9, 10 }))
        return;
    setSelected(false);
    auto processor = model->imageProcessor();
    if (processor && layer() && processor->editedLayer() == layer())
        processor->setEditedLayer(nullptr);
}

void VXAdjustViewController::resetAction(ui::Control&)
{
    auto filter = layer();
    if (!filter)
        return;
    m_hideBlendModeInfo = true;
    filter->resetEffects();
    filter->setBlendMode(VXBlendMode::defaultBlendMode());
    filter->setBlendModeModified(false);
    // The suppression is for the reset's own announcement only. When the filter already had
    // the default mode no announcement came, and the flag must not swallow the user's next
    // blend-mode choice.
    m_hideBlendModeInfo = false;
    updateBlendMode();
}

void VXAdjustViewController::deleteAction(ui::Control&)
{
    VXAdjustListHeaderController::deleteFilterOfDocument(layer(), mainModel());
}

void VXAdjustViewController::blendModeAction(ui::Control& sender)
{
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(VXLayerMenuController::blendModeMenuForLayer(layer(), shared_from_this(), true));
    if (!menu)
        return;
    std::weak_ptr<VXAbstractButton> button = blendModeButton;
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });
    menu->show(std::static_pointer_cast<ui::View>(sender.shared_from_this()));
}

void VXAdjustViewController::menuItemBlendPressed(ui::MenuItem& item)
{
    if (auto menu = item.menu())
        for (const auto& other : menu->items())
            other->setState(other.get() == &item ? ui::ControlState::On : ui::ControlState::Off);
    if (auto button = blendModeButton.lock())
        button->setTitle(item.title());
    auto mode = std::dynamic_pointer_cast<VXBlendMode>(item.representedObject());
    if (auto filter = layer(); filter && mode) {
        filter->setBlendMode(mode);
        QWCommon::sendEditImageGAEventEditPanelForFilterBlendSelected(mode->name());
    }
}

void VXAdjustViewController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == "menuItemBlendPressed:")
        menuItemBlendPressed(sender);
}

void VXAdjustViewController::mouseDown(const ui::Event& event)
{
    if (event.modifierFlags() & kControlKeyMask)
        if (auto header = headerController())
            header->showMenu(view(), event.ptr());
    VXViewController::mouseDown(event);
}

void VXAdjustViewController::rightMouseDown(const ui::Event& event)
{
    if (auto header = headerController())
        header->showMenu(view(), event.ptr());
}
