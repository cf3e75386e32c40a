#pragma once

#include "Controls/Control.h"
#include "VXSuperMenuItem.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXWorkspace;
class VXWorkspaceMenuItem;

// What a user workspace's menu item asks of its selector, with the item and its workspace.
class VXWorkspaceMenuItemDelegate {
public:
    virtual ~VXWorkspaceMenuItemDelegate() = default;
    virtual void workspaceMenuItemDeleteWorkspace(VXWorkspaceMenuItem& item, const std::shared_ptr<VXWorkspace>& workspace) = 0;
    virtual void workspaceMenuItemUpdateWorkspace(VXWorkspaceMenuItem& item, const std::shared_ptr<VXWorkspace>& workspace) = 0;
    virtual void workspaceMenuItemEditWorkspace(VXWorkspaceMenuItem& item, const std::shared_ptr<VXWorkspace>& workspace) = 0;
};

// A user workspace in the workspace menu: its name (long ones cut to 21 characters and
// "...") and edit, update and delete buttons shown while the pointer is over the row. The
// represented object is the workspace. The row comes from the interface "VXWorkspaceMenuItem".
class VXWorkspaceMenuItem : public VXSuperMenuItem {
public:
    static constexpr size_t kMaximumLabelLength = 21;
    static constexpr const char* kClassName = "VXWorkspaceMenuItem";

    // initWithTitle:action:keyEquivalent: (the key equivalent is not used).
    static std::shared_ptr<VXWorkspaceMenuItem> create(const std::string& title, const std::string& action,
                                                       const std::string& keyEquivalent = {});
    // initWithTitle:image:selector:target:
    static std::shared_ptr<VXWorkspaceMenuItem> create(const std::string& title, const gfx::Image& image,
                                                       const std::string& action, const std::shared_ptr<base::Object>& target);

    // The label shown for a title: whole up to 21 characters, else its first 21 and "...".
    static std::string labelForTitle(const std::string& title);

    std::string className() const override { return kClassName; }

    // Outlets.
    std::weak_ptr<VXAbstractButton> editButton;
    std::weak_ptr<VXAbstractButton> updateButton;
    std::weak_ptr<VXAbstractButton> deleteButton;

    std::shared_ptr<VXWorkspaceMenuItemDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXWorkspaceMenuItemDelegate>& delegate) { m_delegate = delegate; }
    std::shared_ptr<VXWorkspace> workspace() const;

    // The pointer entered (true) or left (false) the row.
    void itemEntered(bool entered);

    // Button actions.
    void editAction(ui::Control& sender);
    void updateAction(ui::Control& sender);
    void deleteAction(ui::Control& sender);

    VXWorkspaceMenuItem(std::string title, std::string action);

private:
    void loadInterface();

    std::weak_ptr<VXWorkspaceMenuItemDelegate> m_delegate;
};
