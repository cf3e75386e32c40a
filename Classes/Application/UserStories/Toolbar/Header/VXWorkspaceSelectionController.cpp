#include "VXWorkspaceSelectionController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionCellController.h"
#include "Common/QWCommon.h"
#include "Common/VXPresetCreationWindow.h"

#include "Bundle.h"
#include "FileManager.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXExifInfo.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSLocalization.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuItem.h"
#include "VXWorkspaceService.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace {

const char* const kInterfaceName = "VXWorkspaceSelectionController";
const char* const kSelectedAction = "selectedWorkspaceAction:";
const char* const kCreateAction = "createNewWorkspaceAction:";
const char* const kDefaultAction = "setDefaultWorkspaceAction:";

std::string localized(const std::string& key, const std::string& comment = {})
{
    return VXSLocalization::localizedStringForKey(key, comment);
}

std::string asciiLowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A name as names are compared: composed and case-folded, so "Été doux", "ÉTÉ DOUX" and the
// same letters typed with combining accents are one name. Bytes that are not UTF-8 compare
// with ASCII letters lowered only.
std::string lowercased(const std::string& text)
{
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return asciiLowercased(text);
    gchar* composed = g_utf8_normalize(text.data(), static_cast<gssize>(text.size()), G_NORMALIZE_DEFAULT_COMPOSE);
    gchar* folded = composed ? g_utf8_casefold(composed, -1) : nullptr;
    std::string result = folded ? std::string(folded) : asciiLowercased(text);
    g_free(folded);
    g_free(composed);
    return result;
}

// The application image of the name; empty when the application has none.
gfx::Image applicationImage(const std::string& name)
{
    if (!base::FileManager::fileExists(base::Bundle::main().resourcePath() + "/Images/" + name + ".svg"))
        return {};
    return gfx::Image::named(name);
}

std::vector<std::string> filterIdentifiers(const VXImageLayerProtocol& layer)
{
    std::vector<std::string> ids;
    for (const auto& filter : layer.subLayers())
        if (filter)
            ids.push_back(filter->identifier());
    return ids;
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 140, 30));
        auto button = std::make_shared<VXAbstractButton>(ui::Rect(8, 4, 124, 22), "Custom");
        button->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        root->addSubview(button);
        if (auto* selector = dynamic_cast<VXWorkspaceSelectionController*>(&owner)) {
            auto self = std::static_pointer_cast<VXWorkspaceSelectionController>(selector->shared_from_this());
            selector->workspaceButton = button;
            selector->framerView = button;
            button->setTarget(self, &VXWorkspaceSelectionController::workspaceAction);
        }
        return root;
    });
}

} // namespace

VXWorkspaceSelectionController::VXWorkspaceSelectionController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXWorkspaceSelectionController::~VXWorkspaceSelectionController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

void VXWorkspaceSelectionController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (model == mainModel())
        return;
    base::NotificationCenter::defaultCenter().removeObserver(this);
    VXViewController::setMainModel(model);
    if (isViewLoaded())
        startObserving();
}

std::shared_ptr<VXImageProcessorProtocol> VXWorkspaceSelectionController::processor() const
{
    auto model = mainModel();
    return model ? model->imageProcessor() : nullptr;
}

std::shared_ptr<VXImageLayerProtocol> VXWorkspaceSelectionController::activeLayer() const
{
    auto p = processor();
    return p ? p->activeLayer() : nullptr;
}

bool VXWorkspaceSelectionController::isRaw() const
{
    auto p = processor();
    auto exif = p ? p->exifInfo() : nullptr;
    return exif && exif->isRaw;
}

const std::vector<VXWorkspaceSelectionController::WorkspaceRef>& VXWorkspaceSelectionController::bundleWorkspaces()
{
    if (!m_bundleLoaded) {
        m_bundleWorkspaces = VXWorkspaceService::loadFromBundleForRaw(isRaw(), processor());
        m_bundleLoaded = true;
    }
    return m_bundleWorkspaces;
}

std::string VXWorkspaceSelectionController::titleForWorkspace(const WorkspaceRef& workspace)
{
    if (!workspace)
        return localized("Custom");
    const auto& bundled = bundleWorkspaces();
    const bool builtIn = std::any_of(bundled.begin(), bundled.end(),
                                     [&](const WorkspaceRef& w) { return w && w->identifier == workspace->identifier; });
    return builtIn ? localized(workspace->name) : workspace->name;
}

bool VXWorkspaceSelectionController::hasWorkspaceName(const std::string& name) const
{
    const std::string wanted = lowercased(name);
    return std::any_of(m_allWorkspaces.begin(), m_allWorkspaces.end(),
                       [&](const WorkspaceRef& w) { return w && lowercased(w->name) == wanted; });
}

void VXWorkspaceSelectionController::setTitle(const std::string& title)
{
    if (auto button = workspaceButton.lock())
        button->setTitle(title);
}

void VXWorkspaceSelectionController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    startObserving();
}

void VXWorkspaceSelectionController::startObserving()
{
    auto p = processor();
    if (!p)
        return;
    base::NotificationCenter::defaultCenter().addObserver(this, kVXImageProcessorActiveLayerDidChange, p,
                                                          [this](const base::Notification&) { activeLayerDidChange(); });
    // A selector made for a picture already shown follows its active layer from the start.
    if (p->activeLayer())
        activeLayerDidChange();
}

void VXWorkspaceSelectionController::observeActiveLayer()
{
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &VXLayerDidChangeSublayersNotification, &kVXImageLayerPositionDidChange,
                              &VXLayerDidAddAdjustLayerNotification, &kVXImageProcessorImageDidLoad,
                              &VXLayerWorkspaceDidChangeNotification, &VXHistoryCurrentLevelDidChangeNotification })
        center.removeObserver(this, *name);
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (!layer)
        return;
    auto model = mainModel();
    center.addObserver(this, VXLayerDidChangeSublayersNotification, layer,
                       [this](const base::Notification&) { layerDidChangeSublayersNotification(); });
    center.addObserver(this, kVXImageLayerPositionDidChange, layer, [this](const base::Notification&) { detachFromWorkspace(); });
    center.addObserver(this, VXLayerDidAddAdjustLayerNotification, layer, [this](const base::Notification&) { detachFromWorkspace(); });
    center.addObserver(this, kVXImageProcessorImageDidLoad, p,
                       [this](const base::Notification&) { imageProcessorImageDidLoadNotification(); });
    center.addObserver(this, VXLayerWorkspaceDidChangeNotification, layer,
                       [this](const base::Notification&) { layerWorkspaceDidChangeNotification(); });
    if (auto history = model ? model->historyManager() : nullptr)
        center.addObserver(this, VXHistoryCurrentLevelDidChangeNotification, history,
                           [this](const base::Notification&) { historyLevelDidChangeNotification(); });
}

void VXWorkspaceSelectionController::activeLayerDidChange()
{
    observeActiveLayer();
    layerDidChangeSublayersNotification();
}

void VXWorkspaceSelectionController::layerWorkspaceDidChangeNotification()
{
    auto layer = activeLayer();
    auto workspace = layer ? layer->workspace() : nullptr;
    setTitle(titleForWorkspace(workspace));
    m_currentIdentifier = workspace ? workspace->identifier : std::string();
}

void VXWorkspaceSelectionController::layerDidChangeSublayersNotification()
{
    auto layer = activeLayer();
    if (!layer)
        return;
    auto workspace = layer->workspace();
    const bool noFilters = layer->subLayers().empty();
    if (!workspace && !noFilters) {
        m_currentIdentifier.clear();
        layerWorkspaceDidChangeNotification();
    } else if (noFilters && layer->presetUUID().empty()) {
        if (!workspace || workspace->identifier != VXWorkspaceService::kEmptyWorkspaceIdentifier) {
            // The layer has no filter to lose: linking it to the empty workspace is no edit
            // of its own, so it leaves the history (and what can be redone) alone.
            auto model = mainModel();
            auto history = model ? model->historyManager() : nullptr;
            const bool wasDisabled = history && history->disableHistoryRegistration();
            if (history)
                history->setDisableHistoryRegistration(true);
            workspace = VXWorkspaceService::loadEmptyWorkspace();
            layer->setWorkspace(workspace);
            if (history)
                history->setDisableHistoryRegistration(wasDisabled);
        }
        m_currentIdentifier = workspace->identifier;
        layerWorkspaceDidChangeNotification();
    } else if (workspace) {
        m_currentIdentifier = workspace->identifier;
        layerWorkspaceDidChangeNotification();
    }
}

void VXWorkspaceSelectionController::detachFromWorkspace()
{
    m_currentIdentifier.clear();
    // The layer keeps its filters and follows no workspace any more.
    if (auto layer = activeLayer())
        layer->setWorkspace(nullptr);
}

void VXWorkspaceSelectionController::imageProcessorImageDidLoadNotification()
{
    auto workspace = VXWorkspaceService::loadDefaultWorkspaceForRaw(isRaw(), processor());
    if (!workspace)
        return;
    m_currentIdentifier = workspace->identifier;
    if (auto layer = activeLayer())
        layer->setWorkspace(workspace);
}

void VXWorkspaceSelectionController::historyLevelDidChangeNotification()
{
    auto layer = activeLayer();
    if (!layer)
        return;
    std::vector<WorkspaceRef> candidates = bundleWorkspaces();
    for (auto& w : VXWorkspaceService::loadFromLocaleForRaw(isRaw(), processor()))
        candidates.push_back(w);
    const auto ids = filterIdentifiers(*layer);
    for (const auto& candidate : candidates) {
        if (candidate && candidate->filterIdentifiers() == ids) {
            setTitle(titleForWorkspace(candidate));
            m_currentIdentifier = candidate->identifier;
            return;
        }
    }
}

// --- The menu

void VXWorkspaceSelectionController::addWorkspaces(const std::vector<WorkspaceRef>& workspaces, bool fromStorage, VXSuperMenu& menu)
{
    auto self = shared_from_this();
    auto delegate = std::static_pointer_cast<VXWorkspaceSelectionController>(self);
    for (auto it = workspaces.rbegin(); it != workspaces.rend(); ++it) {
        const auto& workspace = *it;
        if (!workspace)
            continue;
        std::shared_ptr<VXSuperMenuItem> item;
        if (fromStorage) {
            auto custom = VXWorkspaceMenuItem::create(workspace->name, kSelectedAction);
            custom->setDelegate(delegate);
            item = custom;
        } else {
            item = std::make_shared<VXSuperMenuItem>(titleForWorkspace(workspace), kSelectedAction, "");
        }
        item->setTarget(self);
        item->setImage(applicationImage(workspace->identifier));
        item->setHighlightStateImage(applicationImage(workspace->identifier + "_hover"));
        item->setOnStateImage(applicationImage(workspace->identifier + "_on"));
        item->setRepresentedObject(workspace);
        item->setState(workspace->identifier == m_currentIdentifier ? ui::ControlState::On : ui::ControlState::Off);
        menu.addItem(item);
        if (workspace->identifier == VXWorkspaceService::kEmptyWorkspaceIdentifier)
            menu.addItem(VXSuperMenuItem::separatorItem());
    }
}

void VXWorkspaceSelectionController::workspaceAction(ui::Control& sender)
{
    auto menu = std::make_shared<VXSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    if (auto settings = menu->settings(); settings && settings->menuItemSettings)
        settings->menuItemSettings->rightMargin = 20;
    std::weak_ptr<VXAbstractButton> button = std::dynamic_pointer_cast<VXAbstractButton>(sender.shared_from_this());
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });

    const auto& bundled = bundleWorkspaces();
    addWorkspaces(bundled, false, *menu);
    menu->addItem(VXSuperMenuItem::separatorItem());
    auto user = VXWorkspaceService::loadFromLocaleForRaw(isRaw(), processor());
    addWorkspaces(user, true, *menu);
    if (!user.empty())
        menu->addItem(VXSuperMenuItem::separatorItem());
    auto self = shared_from_this();
    for (const auto& [title, action] : { std::pair { "Save As New Workspace...", kCreateAction }, std::pair { "Set as Default", kDefaultAction } }) {
        auto item = std::make_shared<VXSuperMenuItem>(localized(title), action, "");
        item->setTarget(self);
        menu->addItem(item);
    }

    m_allWorkspaces = bundled;
    m_allWorkspaces.insert(m_allWorkspaces.end(), user.begin(), user.end());
    m_lastMenu = menu;
    menu->show(framerView.lock());
}

void VXWorkspaceSelectionController::closeMenu()
{
    if (m_lastMenu && m_lastMenu->isShown())
        m_lastMenu->hideAll();
}

bool VXWorkspaceSelectionController::respondsToMenuAction(const std::string& action) const
{
    return action == kSelectedAction || action == kCreateAction || action == kDefaultAction;
}

void VXWorkspaceSelectionController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == kSelectedAction)
        selectedWorkspaceAction(sender);
    else if (action == kCreateAction) {
        if (validateMenuItem(sender))
            createNewWorkspaceAction();
    } else if (action == kDefaultAction) {
        if (validateMenuItem(sender))
            setDefaultWorkspaceAction();
    }
}

bool VXWorkspaceSelectionController::validateMenuItem(const ui::MenuItem& item)
{
    if (item.action() == kCreateAction) {
        auto layer = activeLayer();
        return layer && !layer->subLayers().empty();
    }
    if (item.action() == kDefaultAction)
        return !m_currentIdentifier.empty();
    return true;
}

void VXWorkspaceSelectionController::selectedWorkspaceAction(ui::MenuItem& item)
{
    auto workspace = std::dynamic_pointer_cast<VXWorkspace>(item.representedObject());
    auto layer = activeLayer();
    if (!workspace || !layer)
        return;
    layer->setWorkspace(workspace);
    m_currentIdentifier = workspace->identifier;
    QWCommon::sendEditImageGAEventEditPanelWithAction("Workspace Selected", workspace->name);
}

void VXWorkspaceSelectionController::setDefaultWorkspaceAction()
{
    if (!VXWorkspaceService::saveDefaultWorkspaceByIdentifier(m_currentIdentifier))
        reportStorageFailure(localized("The default workspace could not be saved."));
}

void VXWorkspaceSelectionController::reportStorageFailure(const std::string& message)
{
    VXLogError("workspace storage failed: ", message);
    // Shown once the name sheet (if any) has gone.
    std::weak_ptr<VXWorkspaceSelectionController> weakSelf = std::static_pointer_cast<VXWorkspaceSelectionController>(shared_from_this());
    base::RunLoop::main().post([weakSelf, message] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(message);
        alert->addButtonWithTitle(localized("OK"));
        alert->beginSheetModalForWindow(self->isViewLoaded() ? self->view()->window() : nullptr, [](int) { });
    });
}

void VXWorkspaceSelectionController::createNewWorkspaceAction()
{
    auto layer = activeLayer();
    if (!layer)
        return;
    auto current = layer->workspace();
    const std::string proposed = current ? current->name : localized("Untitled");
    std::weak_ptr<VXWorkspaceSelectionController> weakSelf = std::static_pointer_cast<VXWorkspaceSelectionController>(shared_from_this());
    m_lastSheet = VXPresetCreationWindow::executeForWindow(
        view()->window(), 1, localized("New workspace name:"), proposed, localized("Save New Workspace"),
        [weakSelf](const std::string& name) {
            auto self = weakSelf.lock();
            if (!self)
                return true;
            if (self->hasWorkspaceName(name))
                return false;
            auto layer = self->activeLayer();
            if (!layer)
                return true;
            auto workspace = VXWorkspaceService::createWithName(name, layer->subLayers());
            if (!VXWorkspaceService::save(workspace)) {
                self->reportStorageFailure(localized("The workspace could not be saved."));
                return true;
            }
            layer->setWorkspace(workspace);
            self->m_currentIdentifier = workspace->identifier;
            self->setTitle(name);
            return true;
        });
}

void VXWorkspaceSelectionController::workspaceMenuItemUpdateWorkspace(VXWorkspaceMenuItem&, const WorkspaceRef& workspace)
{
    if (!workspace)
        return;
    closeMenu();
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized("Overwrite workspace"));
    alert->setInformativeText(localized("This action will overwrite \"", "This action will overwrite") + workspace->name
                              + localized("\" Workspace settings. Continue?", "Workspace settings. Continue?"));
    alert->addButtonWithTitle(localized("OK"));
    alert->addButtonWithTitle(localized("Cancel"));
    std::weak_ptr<VXWorkspaceSelectionController> weakSelf = std::static_pointer_cast<VXWorkspaceSelectionController>(shared_from_this());
    alert->beginSheetModalForWindow(view()->window(), [weakSelf, workspace](int response) {
        auto self = weakSelf.lock();
        auto layer = self ? self->activeLayer() : nullptr;
        if (response != ui::AlertFirstButtonReturn || !layer || layer->subLayers().empty())
            return;
        workspace->filters = VXWorkspaceService::createWithName(workspace->name, layer->subLayers())->filters;
        layer->setWorkspace(workspace);
        self->m_currentIdentifier = workspace->identifier;
        if (!VXWorkspaceService::save(workspace))
            self->reportStorageFailure(localized("The workspace could not be saved."));
    });
}

void VXWorkspaceSelectionController::workspaceMenuItemEditWorkspace(VXWorkspaceMenuItem&, const WorkspaceRef& workspace)
{
    if (!workspace)
        return;
    closeMenu();
    std::weak_ptr<VXWorkspaceSelectionController> weakSelf = std::static_pointer_cast<VXWorkspaceSelectionController>(shared_from_this());
    m_lastSheet = VXPresetCreationWindow::executeForWindow(
        view()->window(), localized("Rename workspace:"), workspace->name, localized("Rename"),
        [weakSelf, workspace](const std::string& name) {
            auto self = weakSelf.lock();
            if (!self)
                return true;
            // Its own name counts too: a change of letter case alone is refused.
            if (self->hasWorkspaceName(name))
                return false;
            if (name == workspace->name)
                return true;
            // Stored under the new name first: a failed write keeps the old name and file.
            if (!VXWorkspaceService::rename(workspace, name)) {
                self->reportStorageFailure(localized("The workspace could not be renamed."));
                return true;
            }
            self->setTitle(name);
            if (auto layer = self->activeLayer())
                layer->setWorkspace(workspace);
            return true;
        });
}

void VXWorkspaceSelectionController::workspaceMenuItemDeleteWorkspace(VXWorkspaceMenuItem&, const WorkspaceRef& workspace)
{
    if (!workspace)
        return;
    closeMenu();
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(localized("Are you sure you want to delete the workspace") + " '" + workspace->name + "'?");
    alert->addButtonWithTitle(localized("Delete"));
    alert->addButtonWithTitle(localized("Cancel"));
    std::weak_ptr<VXWorkspaceSelectionController> weakSelf = std::static_pointer_cast<VXWorkspaceSelectionController>(shared_from_this());
    alert->beginSheetModalForWindow(view()->window(), [weakSelf, workspace](int response) {
        auto self = weakSelf.lock();
        if (!self || response != ui::AlertFirstButtonReturn)
            return;
        if (!VXWorkspaceService::deleteWorkspace(workspace)) {
            self->reportStorageFailure(localized("The workspace could not be deleted."));
            return;
        }
        if (self->m_currentIdentifier == workspace->identifier) {
            self->m_currentIdentifier.clear();
            self->setTitle(localized("Custom"));
        }
    });
}
