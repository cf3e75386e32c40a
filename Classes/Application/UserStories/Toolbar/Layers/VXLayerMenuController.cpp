#include "VXLayerMenuController.h"

#include "VXLayerListProtocol.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXBlendMode.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXKavoProcessor.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXSLocalization.h"
#include "VXWorkspaceService.h"

#include <algorithm>
#include <filesystem>
#include <map>

const std::string VXLayerShouldBeRenamedNotification = "VXLayerShouldBeRenamedNotification";

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

ui::MenuPtr makeMenu(int type)
{
    if (type == 0)
        return ui::Menu::create();
    auto menu = std::make_shared<VXQSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    return menu;
}

ui::MenuItemPtr separator(int type)
{
    if (type == 0)
        return ui::MenuItem::separatorItem();
    return VXSuperMenuItem::separatorItem();
}

std::optional<size_t> indexOfLayer(const VXImageProcessorProtocol& processor, const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    const auto& layers = processor.layers();
    auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end())
        return std::nullopt;
    return static_cast<size_t>(it - layers.begin());
}

// The format with its "%@" replaced by the argument.
std::string fillFormat(const std::string& format, const std::string& argument)
{
    std::string out = format;
    if (auto at = out.find("%@"); at != std::string::npos)
        out.replace(at, 2, argument);
    return out;
}

bool isMenuType(int type)
{
    if (type == 0 || type == 1)
        return true;
    VXLogError("Could you please implement other cases");
    return false;
}

} // namespace

std::shared_ptr<VXLayerMenuController> VXLayerMenuController::controllerForDocument(
    const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (!model)
        return nullptr;
    static std::map<const void*, std::pair<std::weak_ptr<VXMainModelProtocol>, std::shared_ptr<VXLayerMenuController>>> controllers;
    for (auto it = controllers.begin(); it != controllers.end();)
        it = it->second.first.expired() ? controllers.erase(it) : std::next(it);
    auto& entry = controllers[model.get()];
    if (!entry.second) {
        entry.first = model;
        entry.second = std::make_shared<VXLayerMenuController>();
        entry.second->setMainModel(model);
    }
    return entry.second;
}

std::shared_ptr<VXImageProcessorProtocol> VXLayerMenuController::processor() const
{
    auto model = mainModel();
    return model ? model->imageProcessor() : nullptr;
}

ui::MenuItemPtr VXLayerMenuController::menuItem(const std::string& title, const std::string& action, int type)
{
    ui::MenuItemPtr item;
    if (type == 0)
        item = ui::MenuItem::create(title, action, "");
    else
        item = std::make_shared<VXQSuperMenuItem>(localized(title), action, "");
    item->setTarget(shared_from_this());
    return item;
}

ui::MenuPtr VXLayerMenuController::contextMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type)
{
    if (!isMenuType(type))
        return nullptr;
    m_layer = layer;
    auto menu = makeMenu(type);
    auto add = [&](const std::string& title, const std::string& action) {
        auto item = menuItem(title, action, type);
        item->setRepresentedObject(layer);
        menu->addItem(item);
        return item;
    };
    auto sep = [&] { menu->addItem(separator(type)); };
    add("Show/Hide Layer", "showHideLayer:");
    sep();
    add("Delete Layer", "deleteLayer:");
    add("Rasterize Layer", "menuItemRasterizeLayerPressed:");
    add("Duplicate Layer", "duplicateLayer:");
    add("Rename", "renameLayer:");
    sep();
    add("Create Preset...", "createPreset:");
    add("Reset All Filters", "resetAllFilters:");
    add("Delete All Filters", "deleteAllFilters:");
    sep();
    menu->addItem(texturMappingItemWithLayer(layer, type));
    sep();
    auto blend = add("Blend Mode", "");
    blend->setSubmenu(blendModeMenuForLayer(layer, shared_from_this(), true, type));
    sep();
    auto mask = add("Mask", "");
    if (auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(mainModel()))
        mask->setSubmenu(commands->editMaskMenuForLayer(layer, type == 1 ? 1 : 0));
    sep();
    add("Merge Visible Layers", "menuItemMergeVisibleLayersPressed:");
    add("Merge All Layers", "menuItemMergeAllLayersPressed:");
    sep();
    add("Create New Stamped Layer", "menuItemMergeToStampedLayerPressed:");
    return menu;
}

ui::MenuItemPtr VXLayerMenuController::texturMappingItemWithLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type)
{
    if (!isMenuType(type))
        return nullptr;
    auto item = menuItem("Image Mapping", "", type);
    item->setTag(kImageMappingTag);
    item->setRepresentedObject(layer);
    auto submenu = makeMenu(type);
    const std::pair<const char*, int> modes[] = { { "Fill", 1 }, { "Scale To Fit", 2 }, { "Fit", 3 } };
    for (const auto& [title, tag] : modes) {
        auto mode = menuItem(title, "selectTextureScaleMode:", type);
        mode->setTag(tag);
        mode->setRepresentedObject(layer);
        submenu->addItem(mode);
    }
    item->setSubmenu(submenu);
    // A popover menu does not validate an item that opens a submenu: it is enabled here,
    // for an image layer only (the main menu enables it as it opens).
    if (type == 1)
        item->setEnabled(layer && !layer->isAdjustmentLayer());
    return item;
}

ui::MenuPtr VXLayerMenuController::addLayerContextMenu()
{
    auto menu = makeMenu(1);
    // Each command shows its icon, and another while the pointer is over the row.
    auto pictured = [](ui::MenuItemPtr item, const gfx::Image& image, const gfx::Image& highlight) {
        item->setImage(image);
        if (auto super = std::dynamic_pointer_cast<VXSuperMenuItem>(item))
            super->setHighlightStateImage(highlight);
        return item;
    };
    menu->addItem(pictured(menuItem("Add New Adjustment Layer...", "addAdjustmentLayerAction", 1),
                           gfx::Image::named("adjustment_icon"), gfx::Image::named("adjustment_icon_hover")));
    menu->addItem(pictured(menuItem("Add New Image Layer...", "addCustomTextureAction", 1), gfx::Image::named("custom_icon"),
                           gfx::Image::named("custom_icon_hover")));
    menu->addItem(separator(1));
    menu->addItem(pictured(menuItem("Create New Stamped Layer", "menuItemMergeToStampedLayerPressed:", 1),
                           gfx::Image::named("stamped_layer_icon"), gfx::Image::named("stamped_layer_icon_selected")));
    return menu;
}

ui::MenuPtr VXLayerMenuController::layersMenu()
{
    auto menu = makeMenu(1);
    menu->addItem(menuItem("Add New Adjustment Layer...", "addAdjustmentLayerAction", 1));
    menu->addItem(menuItem("Add New Image Layer...", "addCustomTextureAction", 1));
    menu->addItem(menuItem("Create New Stamped Layer", "menuItemMergeToStampedLayerPressed:", 1));
    menu->addItem(separator(1));
    menu->addItem(menuItem("Merge Visible Layers", "menuItemMergeVisibleLayersPressed:", 1));
    menu->addItem(menuItem("Merge All Layers", "menuItemMergeAllLayersPressed:", 1));
    menu->addItem(separator(1));
    auto current = menuItem("Current Layer", "", 1);
    auto p = processor();
    current->setSubmenu(contextMenuForLayer(p ? p->activeLayer() : nullptr, 1));
    menu->addItem(current);
    return menu;
}

ui::MenuPtr VXLayerMenuController::blendModeMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                         const base::ObjectPtr& target, bool includeDelimeters, int type)
{
    if (!isMenuType(type))
        return nullptr;
    auto menu = makeMenu(type);
    auto current = layer ? layer->blendMode() : nullptr;
    for (const auto& mode : VXBlendMode::blendModeInstances()) {
        if (!mode) {
            if (includeDelimeters)
                menu->addItem(separator(type));
            continue;
        }
        ui::MenuItemPtr item;
        if (type == 0)
            item = ui::MenuItem::create(mode->name(), "menuItemBlendPressed:", "");
        else
            item = std::make_shared<VXQSuperMenuItem>(localized(mode->name()), "menuItemBlendPressed:", "");
        item->setState(current && current->identifier() == mode->identifier() ? ui::ControlState::On : ui::ControlState::Off);
        item->setRepresentedObject(mode);
        item->setTarget(target);
        menu->addItem(item);
    }
    return menu;
}

void VXLayerMenuController::removeRepresentedObjectsFromMenu(const ui::MenuPtr& menu)
{
    if (!menu)
        return;
    for (const auto& item : menu->items()) {
        item->setRepresentedObject(nullptr);
        removeRepresentedObjectsFromMenu(item->submenu());
    }
}

void VXLayerMenuController::removeLinksToLayer() { removeRepresentedObjectsFromMenu(ui::Menu::mainMenu()); }

void VXLayerMenuController::selectCustomTexture(std::function<std::shared_ptr<VXImageLayerProtocol>()> layer)
{
    auto path = QWCommon::selectCustomTexture();
    if (!path)
        return;
    auto target = layer ? layer() : nullptr;
    if (!target)
        return;
    target->setTextureFromURL(*path, nullptr);
    target->setName(std::filesystem::path(*path).stem().string());
}

std::shared_ptr<VXImageLayerProtocol> VXLayerMenuController::layerOf(const ui::MenuItem& item) const
{
    if (auto layer = std::dynamic_pointer_cast<VXImageLayerProtocol>(item.representedObject()))
        return layer;
    return layer();
}

void VXLayerMenuController::addAdjustmentLayerActionShowEffectListController(bool show)
{
    auto p = processor();
    if (!p)
        return;
    QWCommon::sendEditImageGAEventEditPanelForLayerAdded("New Adjustment Layer");
    auto index = indexOfLayer(*p, p->activeLayer());
    auto layer = p->createLayerAtIndex(index ? *index + 1 : p->layers().size());
    if (!layer)
        return;
    layer->setIsAdjustmentLayer(true);
    p->setActiveLayer(layer);
    auto model = mainModel();
    // While a mask tool is open its brush goes on with the new layer, as when a layer is
    // picked in the list.
    auto state = model ? model->appState() : nullptr;
    if (state && state->isCurrentMode(base::Value::Array { 1, 9, 10 }))
        p->setEditedLayer(layer);
    if (show && state)
        state->setEffectControllerVisible(true);
}

void VXLayerMenuController::addCustomTextureAction()
{
    QWCommon::sendEditImageGAEventEditPanelForLayerAdded("New Image Layer");
    auto model = mainModel();
    if (auto history = model ? model->historyManager() : nullptr)
        history->saveCurrentSatateIfNeaded();
    auto path = QWCommon::selectCustomTexture();
    if (!path)
        return;
    addImageLayerFromFile(*path);
}

void VXLayerMenuController::addImageLayerFromFile(const std::string& path, const std::string& layerName,
                                                  std::function<void(bool added)> finished)
{
    auto model = mainModel();
    if (!model) {
        if (finished)
            finished(false);
        return;
    }
    auto state = model->appState();
    auto window = state ? state->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, localized("Adding New Image Layer..."));
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    base::RunLoop::TimerId denoising = 0;
    if (QWCommon::isRawImage(path))
        denoising = base::RunLoop::main().scheduleAfter(10.0, [weakModel] {
            if (auto model = weakModel.lock())
                model->showDenoisingProgress();
        });
    auto self = std::static_pointer_cast<VXLayerMenuController>(shared_from_this());
    base::RunLoop::main().post([self, weakModel, path, layerName, finished, window, denoising] {
        auto finish = [window, denoising, finished](bool added) {
            if (denoising)
                base::RunLoop::main().cancel(denoising);
            VXProgress::endProgressForWindow(window);
            if (finished)
                finished(added);
        };
        auto model = weakModel.lock();
        auto p = model ? model->imageProcessor() : nullptr;
        auto history = model ? model->historyManager() : nullptr;
        if (!p || !history) {
            finish(false);
            return;
        }
        const std::string name = layerName.empty() ? std::filesystem::path(path).stem().string() : layerName;
        const std::string fileName = std::filesystem::path(path).filename().string();
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName(fillFormat(localized("New Image Layer: %@"), name));
        history->setDisableHistoryRegistration(true);
        auto index = indexOfLayer(*p, p->activeLayer());
        const bool roomForLayer = p->canAddNewLayers();
        auto created = roomForLayer ? p->createLayerAtIndex(index ? *index + 1 : p->layers().size()) : nullptr;
        if (!created) {
            history->setDisableHistoryRegistration(false);
            history->cancelTemporaryHistory();
            if (!roomForLayer) {
                auto alert = std::make_shared<ui::Alert>();
                alert->addButtonWithTitle(localized("OK"));
                alert->setMessageText(fillFormat(localized("\"%@\" could not be added as a layer."), name));
                alert->setInformativeText(layerLimitText());
                alert->runModal();
            }
            finish(false);
            return;
        }
        std::weak_ptr<VXImageLayerProtocol> weakLayer = created;
        created->setName(name);
        created->setTextureFromURL(path, [weakLayer, weakModel, fileName, finish](bool success, int code) {
            auto layer = weakLayer.lock();
            auto model = weakModel.lock();
            auto p = model ? model->imageProcessor() : nullptr;
            auto history = model ? model->historyManager() : nullptr;
            if (layer)
                layer->setTextureScaleMode(1);
            if (success) {
                if (p && layer)
                    p->setActiveLayer(layer);
                if (history) {
                    history->setDisableHistoryRegistration(false);
                    history->applyTemporaryHistory();
                }
            } else {
                if (history) {
                    history->setDisableHistoryRegistration(false);
                    history->cancelTemporaryHistory();
                }
                auto alert = std::make_shared<ui::Alert>();
                alert->addButtonWithTitle(localized("OK"));
                if (code == 1) {
                    alert->setMessageText(fillFormat(localized("The file \"%@\" could not be opened."), fileName));
                    alert->setInformativeText(
                        localized("It may be damaged or use a file format that program doesn’t recognize."));
                } else {
                    alert->setMessageText(QWCommon::messageTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
                    alert->setInformativeText(QWCommon::informativeTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
                }
                alert->runModal();
            }
            finish(success);
        });
    });
}

std::string VXLayerMenuController::historyNameForMergeState(unsigned state)
{
    switch (state) {
    case 0:
        return "Merge All Layers";
    case 1:
        return "Merge Visible Layers";
    default:
        return "New Stamped Layer";
    }
}

std::set<size_t> VXLayerMenuController::mergeIndexesForState(unsigned state) const
{
    if (auto list = layerListInstance(); list && !list->selectedLayerIdxs().empty())
        return list->selectedLayerIdxs();
    std::set<size_t> indexes;
    auto p = processor();
    if (!p)
        return indexes;
    size_t last = p->layers().empty() ? 0 : p->layers().size() - 1;
    if (state == 1 || state == 2) {
        auto active = indexOfLayer(*p, p->activeLayer());
        last = active ? *active : last;
    }
    for (size_t i = 0; i <= last && i < p->layers().size(); ++i)
        indexes.insert(i);
    return indexes;
}

void VXLayerMenuController::mergeLayersWithLeaveState(unsigned state)
{
    auto model = mainModel();
    auto p = processor();
    auto history = model ? model->historyManager() : nullptr;
    if (!p || !history)
        return;
    // Each kind of merge is its own step, named for what it did.
    history->registerHistoryWithActionName(localized(historyNameForMergeState(state)));
    history->setDisableHistoryRegistration(true);
    auto indexes = mergeIndexesForState(state);
    auto appState = model->appState();
    auto window = appState ? appState->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, localized("Merging..."));
    const auto before = p->layers();
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    p->mergeLayersWithIndexes(std::vector<size_t>(indexes.begin(), indexes.end()), /* a stamp leaves the merged layers in place */ state == 2,
        [weakModel, window, before, state] {
            auto model = weakModel.lock();
            auto p = model ? model->imageProcessor() : nullptr;
            auto history = model ? model->historyManager() : nullptr;
            auto appState = model ? model->appState() : nullptr;
            if (p && appState && appState->isCurrentMode(base::Value::Array { 10, 9, 1 }) && appState->brushSettings())
                p->setShowMask(appState->brushSettings()->showMask());
            VXProgress::endProgressForWindow(window);
            if (history) {
                history->setDisableHistoryRegistration(false);
                history->saveCurrentSatateIfNeaded();
            }
            // The engine leaves the stack as it was when it cannot merge: say so.
            if (p && p->layers() == before) {
                auto alert = std::make_shared<ui::Alert>();
                alert->setMessageText(localized(state == 2 ? "The stamped layer could not be made." : "The layers could not be merged."));
                alert->addButtonWithTitle(localized("OK"));
                alert->runModal();
            }
        });
}

void VXLayerMenuController::menuItemBlendPressed(ui::MenuItem& item)
{
    if (auto menu = item.menu())
        for (const auto& other : menu->items())
            other->setState(other.get() == &item ? ui::ControlState::On : ui::ControlState::Off);
    auto mode = std::dynamic_pointer_cast<VXBlendMode>(item.representedObject());
    // The layer the menu was built for: the "Blend Mode" item above carries it.
    std::shared_ptr<VXImageLayerProtocol> target;
    if (auto parent = item.parentItem())
        target = std::dynamic_pointer_cast<VXImageLayerProtocol>(parent->representedObject());
    if (!target)
        target = layer();
    if (!mode || !target)
        return;
    target->setBlendMode(mode);
    QWCommon::sendEditImageGAEventEditPanelForLayerBlendSelected(target->blendMode() ? target->blendMode()->name() : "");
}

bool VXLayerMenuController::validModeForLayersMenuItem() const
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state && state->isCurrentMode(base::Value::Array { 2, 1, 9, 10 });
}

bool VXLayerMenuController::validateMergeAllLayersItem() const
{
    auto p = processor();
    return p && p->layers().size() > 1;
}

bool VXLayerMenuController::validateMergeVisibleLayersItem() const
{
    auto p = processor();
    if (!p)
        return false;
    auto list = layerListInstance();
    std::set<size_t> selection = list ? list->selectedLayerIdxs() : std::set<size_t> {};
    size_t counted = 0;
    for (size_t i = 0; i < p->layers().size(); ++i) {
        const auto& layer = p->layers()[i];
        if ((selection.empty() || selection.count(i)) && layer->isActive() && layer->isEnabled())
            ++counted;
    }
    return counted > 1;
}

bool VXLayerMenuController::respondsToMenuAction(const std::string& action) const
{
    static const std::set<std::string> actions {
        "showHideLayer:", "deleteLayer:", "menuItemRasterizeLayerPressed:", "duplicateLayer:", "renameLayer:",
        "createPreset:", "resetAllFilters:", "deleteAllFilters:", "selectTextureScaleMode:", "menuItemBlendPressed:",
        "menuItemMergeVisibleLayersPressed:", "menuItemMergeAllLayersPressed:", "menuItemMergeToStampedLayerPressed:",
        "addAdjustmentLayerAction", "addCustomTextureAction", "selectTexture:", "sourceChanged:",
        "menuItemSourceImagePressed:",
    };
    return actions.count(action) > 0;
}

void VXLayerMenuController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    auto p = processor();
    auto layer = layerOf(sender);
    if (action == "menuItemBlendPressed:")
        menuItemBlendPressed(sender);
    else if (action == "showHideLayer:") {
        if (layer)
            layer->setEnabled(!layer->isEnabled());
    } else if (action == "deleteLayer:") {
        QWCommon::sendEditImageGAEventEditPanelForRemoveLayer();
        if (p && layer)
            p->removeLayer(layer);
    } else if (action == "menuItemRasterizeLayerPressed:") {
        if (auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(mainModel()))
            commands->rasterizeLayer(layer);
    } else if (action == "duplicateLayer:") {
        if (p && layer)
            p->duplicateLayer(layer);
    } else if (action == "renameLayer:") {
        base::NotificationCenter::defaultCenter().post(VXLayerShouldBeRenamedNotification, layer);
    } else if (action == "createPreset:") {
        VXPresetHelpers::create(sender.shared_from_this(), layer, p);
    } else if (action == "resetAllFilters:") {
        if (layer)
            layer->resetAdjustmentLayers();
        QWCommon::sendEditImageGAEventEditPanelForResetFilters();
    } else if (action == "deleteAllFilters:") {
        if (layer)
            layer->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    } else if (action == "selectTextureScaleMode:") {
        if (layer)
            layer->setTextureScaleMode(static_cast<int>(sender.tag()));
    } else if (action == "menuItemMergeVisibleLayersPressed:")
        mergeLayersWithLeaveState(1);
    else if (action == "menuItemMergeAllLayersPressed:")
        mergeLayersWithLeaveState(0);
    else if (action == "menuItemMergeToStampedLayerPressed:") {
        QWCommon::sendEditImageGAEventEditPanelForLayerAdded("New Stamped Layer");
        mergeLayersWithLeaveState(2);
    } else if (action == "addAdjustmentLayerAction")
        addAdjustmentLayerAction();
    else if (action == "addCustomTextureAction")
        addCustomTextureAction();
    else if (action == "selectTexture:") {
        std::weak_ptr<VXImageLayerProtocol> weak = std::dynamic_pointer_cast<VXImageLayerProtocol>(sender.representedObject());
        selectCustomTexture([weak] { return weak.lock(); });
    } else if (action == "sourceChanged:") {
        if (layer)
            layer->deleteTexture();
    }
}

std::string VXLayerMenuController::layerLimitText()
{
    return fillFormat(localized("A photo can have at most %@ layers."), std::to_string(VXKavoProcessor::kMaximumLayers));
}

void VXLayerMenuController::setLayerLimitToolTip(const ui::MenuItem& item, const VXImageProcessorProtocol* processor)
{
    auto& mutableItem = const_cast<ui::MenuItem&>(item);
    mutableItem.setToolTip(processor && !processor->canAddNewLayers() ? layerLimitText() : std::string());
}

bool VXLayerMenuController::validateMenuItem(const ui::MenuItem& item)
{
    const std::string& action = item.action();
    auto p = processor();
    auto active = p ? p->activeLayer() : nullptr;
    const bool mode = validModeForLayersMenuItem();
    const bool filters = active && !active->subLayers().empty();
    const bool canAdd = p && p->canAddNewLayers();
    if (action == "addAdjustmentLayerAction" || action == "addCustomTextureAction"
        || action == "menuItemMergeToStampedLayerPressed:" || action == "duplicateLayer:") {
        setLayerLimitToolTip(item, p.get());
        return mode && canAdd;
    }
    if (action == "menuItemMergeVisibleLayersPressed:")
        return mode && validateMergeVisibleLayersItem();
    if (action == "menuItemMergeAllLayersPressed:" || action == "deleteLayer:")
        return mode && validateMergeAllLayersItem();
    if (action == "showHideLayer:" || action == "renameLayer:")
        return mode;
    if (action == "menuItemRasterizeLayerPressed:" || action == "createPreset:" || action == "resetAllFilters:"
        || action == "deleteAllFilters:")
        return filters && mode;
    if (action == "menuItemBlendPressed:") {
        auto mode_ = std::dynamic_pointer_cast<VXBlendMode>(item.representedObject());
        auto& mutableItem = const_cast<ui::MenuItem&>(item);
        // The tick follows the layer the menu was built for (a row's own layer), the active
        // layer only where no "Blend Mode" item above names one.
        std::shared_ptr<VXImageLayerProtocol> owner;
        if (auto parent = item.parentItem())
            owner = std::dynamic_pointer_cast<VXImageLayerProtocol>(parent->representedObject());
        if (!owner)
            owner = active;
        auto ownerMode = owner ? owner->blendMode() : nullptr;
        mutableItem.setState(mode_ && ownerMode && mode_->identifier() == ownerMode->identifier() ? ui::ControlState::On
                                                                                                : ui::ControlState::Off);
        return mode;
    }
    if (item.tag() == kImageMappingTag)
        return active && !active->isAdjustmentLayer();
    if (action == "selectTextureScaleMode:") {
        auto layer = std::dynamic_pointer_cast<VXImageLayerProtocol>(item.representedObject());
        const_cast<ui::MenuItem&>(item).setState(layer && layer->textureScaleMode() == item.tag() ? ui::ControlState::On
                                                                                               : ui::ControlState::Off);
        return true;
    }
    return true;
}
