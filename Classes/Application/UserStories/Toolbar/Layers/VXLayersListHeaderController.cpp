#include "VXLayersListHeaderController.h"

#include "Event.h"
#include "VXLayerListProtocol.h"
#include "VXLayerMenuController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"

#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "ToolTip.h"
#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSingleSliderPopoverController.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuItem.h"

#include <cmath>

namespace {

const char* const kInterfaceName = "VXLayersListHeaderController";
constexpr uint64_t kOptionKeyMask = 0x80000;

std::shared_ptr<VXImageProcessorProtocol> processorOf(const VXViewController& controller)
{
    auto model = controller.mainModel();
    return model ? model->imageProcessor() : nullptr;
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 30));
        auto add = std::make_shared<VXAbstractButton>(ui::Rect(8, 4, 24, 22), "+");
        auto remove = std::make_shared<VXAbstractButton>(ui::Rect(36, 4, 24, 22), "−");
        auto opacity = std::make_shared<VXAbstractButton>(ui::Rect(70, 4, 56, 22), "100%");
        auto blend = std::make_shared<VXAbstractButton>(ui::Rect(130, 4, 90, 22), "Normal");
        auto list = std::make_shared<VXAbstractButton>(ui::Rect(224, 4, 22, 22), "…");
        auto layers = std::make_shared<VXAbstractButton>(ui::Rect(250, 4, 22, 22), "≡");
        for (auto& view : std::vector<ui::ViewPtr> { add, remove, opacity, blend, list, layers })
            root->addSubview(view);
        if (auto* header = dynamic_cast<VXLayersListHeaderController*>(&owner)) {
            auto self = std::static_pointer_cast<VXLayersListHeaderController>(header->shared_from_this());
            header->addLayerButton = add;
            header->deleteLayerButton = remove;
            header->opacityButton = opacity;
            header->blendModeButton = blend;
            header->listButton = list;
            header->layerButton = layers;
            add->setTarget(self, &VXLayersListHeaderController::onAddLayer);
            remove->setTarget(self, &VXLayersListHeaderController::onDeleteLayer);
            opacity->setTarget(self, &VXLayersListHeaderController::opacityButtonPressed);
            blend->setTarget(self, &VXLayersListHeaderController::blendModeAction);
            list->setTarget(self, &VXLayersListHeaderController::listButtonPressed);
            layers->setTarget(self, &VXLayersListHeaderController::layerButtonPressed);
        }
        return root;
    });
}

void release(const std::weak_ptr<VXAbstractButton>& button)
{
    if (auto b = button.lock())
        b->setPushed(false);
}

} // namespace

VXLayersListHeaderController::VXLayersListHeaderController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXLayersListHeaderController::~VXLayersListHeaderController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<VXLayerMenuController> VXLayersListHeaderController::menuController()
{
    if (!m_menuController) {
        m_menuController = VXLayerMenuController::controllerForDocument(mainModel());
        if (m_menuController)
            m_menuController->setLayerListInstance(std::dynamic_pointer_cast<VXLayerListProtocol>(delegate()));
    }
    return m_menuController;
}

void VXLayersListHeaderController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (model == mainModel()) {
        VXViewController::setMainModel(model);
        return;
    }
    base::NotificationCenter::defaultCenter().removeObserver(this);
    VXViewController::setMainModel(model);
    observeProcessor();
}

void VXLayersListHeaderController::observeProcessor()
{
    auto processor = processorOf(*this);
    m_observedProcessor = processor;
    if (!processor)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXImageProcessorLayersListDidChange, processor, [this](const base::Notification&) { validateAddDeleteButtons(); });
    center.addObserver(this, kVXImageProcessorActiveLayerDidChange, processor, [this](const base::Notification&) { activeLayerDidChange(); });
    // The titles follow the layer active now as well as later ones.
    activeLayerDidChange();
}

void VXLayersListHeaderController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    validateAddDeleteButtons();
    if (auto processor = processorOf(*this); processor && processor->activeLayer())
        setOpacityButtonTitle(processor->activeLayer()->amount());
    updateBlendModeTitle();
}

void VXLayersListHeaderController::activeLayerDidChange()
{
    auto processor = processorOf(*this);
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXImageLayerAmountDidChange);
    center.removeObserver(this, kVXImageLayerBlendModeDidChange);
    auto active = processor ? processor->activeLayer() : nullptr;
    if (active) {
        center.addObserver(this, kVXImageLayerAmountDidChange, active, [this](const base::Notification&) {
            auto processor = processorOf(*this);
            if (processor && processor->activeLayer())
                setOpacityButtonTitle(processor->activeLayer()->amount());
        });
        center.addObserver(this, kVXImageLayerBlendModeDidChange, active, [this](const base::Notification&) { updateBlendModeTitle(); });
        setOpacityButtonTitle(active->amount());
    }
    updateBlendModeTitle();
}

void VXLayersListHeaderController::validateAddDeleteButtons()
{
    auto processor = processorOf(*this);
    if (auto button = deleteLayerButton.lock())
        button->setButtonEnabled(processor && processor->layers().size() > 1);
    setAddNewLayerButtonEnabled(processor && processor->canAddNewLayers());
}

void VXLayersListHeaderController::setAddNewLayerButtonEnabled(bool enabled)
{
    if (auto button = addLayerButton.lock()) {
        button->setButtonEnabled(enabled);
        // A disabled add button says why: the photo holds as many layers as it can.
        auto processor = processorOf(*this);
        const bool full = !enabled && processor && !processor->canAddNewLayers();
        ui::ToolTip::setToolTip(*button, full ? VXLayerMenuController::layerLimitText() : std::string());
    }
}

void VXLayersListHeaderController::setOpacityButtonTitle(double amount)
{
    if (auto button = opacityButton.lock())
        button->setTitle(std::to_string(static_cast<long>(std::lround(amount * 100))) + "%");
}

void VXLayersListHeaderController::updateBlendModeTitle()
{
    auto processor = processorOf(*this);
    auto active = processor ? processor->activeLayer() : nullptr;
    auto mode = active ? active->blendMode() : nullptr;
    if (auto button = blendModeButton.lock(); button && mode)
        button->setTitle(mode->name());
}

void VXLayersListHeaderController::onAddLayer(ui::Control&) { addLayerWithModifierFlags(ui::Event::currentModifierFlags()); }

void VXLayersListHeaderController::addLayerWithModifierFlags(uint64_t modifierFlags)
{
    auto controller = menuController();
    if (!controller)
        return;
    if (modifierFlags & kOptionKeyMask) {
        controller->addAdjustmentLayerActionShowEffectListController(false);
        release(addLayerButton);
        return;
    }
    m_lastMenu = controller->addLayerContextMenu();
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(m_lastMenu);
    if (!menu)
        return;
    std::weak_ptr<VXAbstractButton> button = addLayerButton;
    menu->setCloseCallback([button] { release(button); });
    // The menu hangs from the button's left edge over the layers list, as a pull-down
    // does, rather than centred on the small button and reaching over the canvas.
    if (auto add = addLayerButton.lock(); add && menu->settings()) {
        menu->settings()->popoverOffset = { (menu->contentSize().width - add->bounds().width()) / 2, 0 };
    }
    menu->show(addLayerButton.lock());
}

void VXLayersListHeaderController::onDeleteLayer(ui::Control&)
{
    if (auto d = delegate())
        d->removeSelectedLayers();
}

void VXLayersListHeaderController::opacityButtonPressed(ui::Control& sender)
{
    auto processor = processorOf(*this);
    auto active = processor ? processor->activeLayer() : nullptr;
    if (!active)
        return;
    std::weak_ptr<VXLayersListHeaderController> weakSelf =
        std::static_pointer_cast<VXLayersListHeaderController>(shared_from_this());
    std::weak_ptr<VXAbstractButton> button = opacityButton;
    // The slider works in percent: its default of 100 is full opacity.
    layerOpacityPopoverController = QWCommon::createAndPresentSingleSliderPopover(
        std::static_pointer_cast<ui::View>(sender.shared_from_this()), VXValueRange { 0, 100, 100 }, active->amount() * 100,
        [weakSelf](double percent) {
            if (auto self = weakSelf.lock())
                self->opacityValueDidChange(percent);
        },
        [button] { release(button); });
}

void VXLayersListHeaderController::opacityValueDidChange(double percent)
{
    auto processor = processorOf(*this);
    auto active = processor ? processor->activeLayer() : nullptr;
    if (!active || !std::isfinite(percent))
        return;
    const double amount = std::clamp(percent / 100.0, 0.0, 1.0);
    active->setAmount(amount);
    setOpacityButtonTitle(amount);
}

void VXLayersListHeaderController::blendModeAction(ui::Control&)
{
    auto processor = processorOf(*this);
    m_lastMenu = VXLayerMenuController::blendModeMenuForLayer(processor ? processor->activeLayer() : nullptr, shared_from_this(), true);
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(m_lastMenu);
    if (!menu)
        return;
    std::weak_ptr<VXAbstractButton> button = blendModeButton;
    menu->setCloseCallback([button] { release(button); });
    menu->show(blendModeButton.lock());
}

void VXLayersListHeaderController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action != "menuItemBlendPressed:")
        return;
    if (auto menu = sender.menu())
        for (const auto& item : menu->items())
            item->setState(item.get() == &sender ? ui::ControlState::On : ui::ControlState::Off);
    if (auto button = blendModeButton.lock())
        button->setTitle(sender.title());
    auto processor = processorOf(*this);
    auto active = processor ? processor->activeLayer() : nullptr;
    auto mode = std::dynamic_pointer_cast<VXBlendMode>(sender.representedObject());
    if (!active || !mode)
        return;
    active->setBlendMode(mode);
    QWCommon::sendEditImageGAEventEditPanelForLayerBlendSelected(mode->name());
}

void VXLayersListHeaderController::listButtonPressed(ui::Control&)
{
    auto controller = menuController();
    auto processor = processorOf(*this);
    if (!controller || !processor)
        return;
    m_lastMenu = controller->contextMenuForLayer(processor->activeLayer());
    if (auto menu = std::dynamic_pointer_cast<VXSuperMenu>(m_lastMenu)) {
        std::weak_ptr<VXAbstractButton> button = listButton;
        menu->setCloseCallback([button] { release(button); });
        menu->show(listButton.lock());
    }
}

void VXLayersListHeaderController::layerButtonPressed(ui::Control&)
{
    auto controller = menuController();
    auto processor = processorOf(*this);
    if (!controller || !processor)
        return;
    m_lastMenu = controller->layersMenu();
    if (auto menu = std::dynamic_pointer_cast<VXSuperMenu>(m_lastMenu)) {
        for (const auto& item : menu->items())
            item->setRepresentedObject(processor->activeLayer());
        std::weak_ptr<VXAbstractButton> button = layerButton;
        menu->setCloseCallback([button] { release(button); });
        menu->show(layerButton.lock());
    }
}
