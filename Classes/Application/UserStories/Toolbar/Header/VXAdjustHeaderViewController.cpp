#include "VXAdjustHeaderViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/QWCommon.h"
#include "Common/VXPresetCreationWindow.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuItem.h"
#include "VXWorkspaceService.h"

#include <set>

namespace {

const char* const kInterfaceName = "VXAdjustHeaderViewController";

const char* const kShowEffectsAction = "showEffectsPopover:";
const char* const kRasterizeAction = "rasterizeLayer:";
const char* const kResetAction = "resetFilters:";
const char* const kDeleteAllAction = "deleteAllFilters:";
const char* const kCreatePresetAction = "createNewPreset:";

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 140, 30));
        auto add = std::make_shared<VXAbstractButton>(ui::Rect(8, 4, 24, 22), "+");
        auto preset = std::make_shared<VXAbstractButton>(ui::Rect(40, 4, 24, 22), "☆");
        auto reset = std::make_shared<VXAbstractButton>(ui::Rect(72, 4, 24, 22), "↺");
        auto menu = std::make_shared<VXAbstractButton>(ui::Rect(104, 4, 24, 22), "…");
        for (auto& view : std::vector<ui::ViewPtr> { add, preset, reset, menu }) {
            view->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
            root->addSubview(view);
        }
        if (auto* header = dynamic_cast<VXAdjustHeaderViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXAdjustHeaderViewController>(header->shared_from_this());
            header->addFiltersButton = add;
            header->createPresetButton = preset;
            header->restartEffectsButton = reset;
            header->menuButton = menu;
            add->setTarget(self, &VXAdjustHeaderViewController::addFilters);
            preset->setTarget(self, &VXAdjustHeaderViewController::createNewPresetAction);
            reset->setTarget(self, &VXAdjustHeaderViewController::resetFiltersAction);
            menu->setTarget(self, &VXAdjustHeaderViewController::btnNamePressed);
        }
        return root;
    });
}

} // namespace

VXAdjustHeaderViewController::VXAdjustHeaderViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXAdjustHeaderViewController::~VXAdjustHeaderViewController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<VXImageProcessorProtocol> VXAdjustHeaderViewController::processor() const
{
    auto model = mainModel();
    return model ? model->imageProcessor() : nullptr;
}

std::shared_ptr<VXImageLayerProtocol> VXAdjustHeaderViewController::activeLayer() const
{
    auto p = processor();
    return p ? p->activeLayer() : nullptr;
}

bool VXAdjustHeaderViewController::activeLayerHasFilters() const
{
    auto layer = activeLayer();
    return layer && !layer->subLayers().empty();
}

void VXAdjustHeaderViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    // From any document window: the buttons then show this window's active layer.
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &VXLayerDidChangeSublayersNotification, &kVXImageProcessorActiveLayerDidChange })
        center.addObserver(this, *name, nullptr, [this](const base::Notification&) { onLayersHaveBeenChanged(); });
}

void VXAdjustHeaderViewController::onLayersHaveBeenChanged()
{
    const bool filters = activeLayerHasFilters();
    auto p = processor();
    if (auto button = createPresetButton.lock())
        button->setButtonEnabled(filters);
    if (auto button = restartEffectsButton.lock())
        button->setButtonEnabled(filters);
    if (auto button = addFiltersButton.lock())
        button->setButtonEnabled(p && p->canAddNewFilters());
}

void VXAdjustHeaderViewController::addFilters(ui::Control&) { showEffectsPopover(); }

void VXAdjustHeaderViewController::resetFiltersAction(ui::Control&) { resetFilters(); }

void VXAdjustHeaderViewController::createNewPresetAction(ui::Control& sender) { createNewPreset(sender.shared_from_this()); }

void VXAdjustHeaderViewController::showEffectsPopover()
{
    // The side panel shows the picker, or closes it when it already shows.
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        state->setEffectControllerVisible(true);
}

void VXAdjustHeaderViewController::resetFilters()
{
    if (auto layer = activeLayer())
        layer->resetAdjustmentLayers();
    QWCommon::sendEditImageGAEventEditPanelForResetFilters();
}

void VXAdjustHeaderViewController::rasterizeLayer()
{
    auto layer = activeLayer();
    if (!layer)
        return;
    if (auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(mainModel()))
        commands->rasterizeLayer(layer);
}

void VXAdjustHeaderViewController::deleteAllFilters()
{
    // The empty workspace takes the place of all of the layer's filters.
    if (auto layer = activeLayer())
        layer->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
}

std::shared_ptr<VXPresetCreationWindow> VXAdjustHeaderViewController::createNewPreset(const base::ObjectPtr& sender)
{
    auto layer = activeLayer();
    if (!layer)
        return nullptr;
    m_lastPresetSheet = VXPresetHelpers::create(sender, layer, processor());
    return m_lastPresetSheet;
}

void VXAdjustHeaderViewController::btnNamePressed(ui::Control& sender)
{
    auto menu = std::make_shared<VXSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    auto self = shared_from_this();
    auto add = [&](const char* title, const char* action) {
        auto item = std::make_shared<VXSuperMenuItem>(VXSLocalization::localizedStringForKey(title), action, "");
        item->setTarget(self);
        menu->addItem(item);
        return item;
    };
    auto separator = [&] {
        auto item = VXSuperMenuItem::separatorItem();
        item->setTarget(self);
        menu->addItem(item);
    };
    add("Add New Filter...", kShowEffectsAction)->setTag(kAddFilterItemTag);
    separator();
    add("Rasterize Layer", kRasterizeAction);
    separator();
    add("Reset All Filters", kResetAction);
    add("Delete All Filters", kDeleteAllAction);
    separator();
    add("Create Preset...", kCreatePresetAction);
    m_lastMenu = menu;

    auto button = std::dynamic_pointer_cast<VXAbstractButton>(sender.shared_from_this());
    std::weak_ptr<VXAbstractButton> weakButton = button;
    menu->setCloseCallback([weakButton] {
        if (auto b = weakButton.lock())
            b->setPushed(false);
    });
    menu->show(std::static_pointer_cast<ui::View>(sender.shared_from_this()));
}

bool VXAdjustHeaderViewController::respondsToMenuAction(const std::string& action) const
{
    static const std::set<std::string> actions { kShowEffectsAction, kRasterizeAction, kResetAction, kDeleteAllAction,
                                                 kCreatePresetAction };
    return actions.count(action) > 0;
}

void VXAdjustHeaderViewController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    // The menu may have been built for another layer: the commands judge the layer active
    // now, as the items' enabled states may be stale.
    if (!validateMenuItem(sender))
        return;
    if (action == kShowEffectsAction)
        showEffectsPopover();
    else if (action == kRasterizeAction)
        rasterizeLayer();
    else if (action == kResetAction)
        resetFilters();
    else if (action == kDeleteAllAction)
        deleteAllFilters();
    else if (action == kCreatePresetAction) {
        // The name sheet opens on this header's window.
        base::ObjectPtr from = menuButton.lock();
        createNewPreset(from ? from : sender.shared_from_this());
    }
}

bool VXAdjustHeaderViewController::validateMenuItem(const ui::MenuItem& item)
{
    if (item.tag() == kAddFilterItemTag) {
        auto p = processor();
        return p && p->canAddNewFilters();
    }
    const std::string& action = item.action();
    if (action == kResetAction || action == kDeleteAllAction || action == kCreatePresetAction || action == kRasterizeAction)
        return activeLayerHasFilters();
    return true;
}
