#pragma once

#include "VXToolbarHeaderProtocol.h"
#include "VXWorkspaceMenuItem.h"

#include "Common/VXViewController.h"
#include "Controls/Control.h"
#include "Modal/MenuItem.h"

#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetCreationWindow;
class VXSuperMenu;
class VXWorkspace;

// The button above the filter list that names the workspace the active layer follows and
// opens the workspace menu: apply a built-in or user workspace, save the layer's filters as
// a new workspace, overwrite, rename or delete a user workspace, make the current one the
// default. It follows the active layer through the engine's notifications and, after an
// undo or redo, finds the workspace whose filters match the layer's again. The engine's
// workspace service keeps the workspaces and the default.
class VXWorkspaceSelectionController : public VXViewController,
                                       public VXWorkspaceSelectionProtocol,
                                       public VXWorkspaceMenuItemDelegate,
                                       public ui::MenuItemTarget {
public:
    using WorkspaceRef = std::shared_ptr<VXWorkspace>;

    VXWorkspaceSelectionController();
    ~VXWorkspaceSelectionController() override;

    // Outlets.
    std::weak_ptr<VXAbstractButton> workspaceButton;
    std::weak_ptr<ui::View> framerView;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;

    // Identifier of the workspace the active layer follows; empty when none.
    const std::string& currentIdentifier() const { return m_currentIdentifier; }
    // The built-in workspaces, loaded on first use for the picture shown then.
    const std::vector<WorkspaceRef>& bundleWorkspaces();
    // Built-in then user workspaces, as listed when the menu was last opened.
    const std::vector<WorkspaceRef>& allWorkspaces() const { return m_allWorkspaces; }
    // The title a workspace shows: built-in ones localized, user ones as stored, none "Custom".
    std::string titleForWorkspace(const WorkspaceRef& workspace);
    // Whether a workspace of allWorkspaces() has the name, letter case aside.
    bool hasWorkspaceName(const std::string& name) const;

    void viewDidLoad() override;

    // Notification handlers.
    void activeLayerDidChange();
    void layerWorkspaceDidChangeNotification();
    void layerDidChangeSublayersNotification();
    void detachFromWorkspace();
    void imageProcessorImageDidLoadNotification();
    void historyLevelDidChangeNotification();

    // Actions.
    void workspaceAction(ui::Control& sender);
    void selectedWorkspaceAction(ui::MenuItem& item);
    void setDefaultWorkspaceAction();
    void createNewWorkspaceAction();

    // VXWorkspaceMenuItemDelegate
    void workspaceMenuItemDeleteWorkspace(VXWorkspaceMenuItem& item, const WorkspaceRef& workspace) override;
    void workspaceMenuItemUpdateWorkspace(VXWorkspaceMenuItem& item, const WorkspaceRef& workspace) override;
    void workspaceMenuItemEditWorkspace(VXWorkspaceMenuItem& item, const WorkspaceRef& workspace) override;

    // ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

    // The menu shown last, and the name sheet shown last.
    std::shared_ptr<VXSuperMenu> lastMenu() const { return m_lastMenu; }
    std::shared_ptr<VXPresetCreationWindow> lastNameSheet() const { return m_lastSheet; }

private:
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    std::shared_ptr<VXImageLayerProtocol> activeLayer() const;
    bool isRaw() const;
    void startObserving();
    void observeActiveLayer();
    void setTitle(const std::string& title);
    void addWorkspaces(const std::vector<WorkspaceRef>& workspaces, bool fromStorage, VXSuperMenu& menu);
    void closeMenu();
    void reportStorageFailure(const std::string& message);

    std::string m_currentIdentifier;
    std::vector<WorkspaceRef> m_bundleWorkspaces;
    bool m_bundleLoaded = false;
    std::vector<WorkspaceRef> m_allWorkspaces;
    std::shared_ptr<VXSuperMenu> m_lastMenu;
    std::shared_ptr<VXPresetCreationWindow> m_lastSheet;
};
