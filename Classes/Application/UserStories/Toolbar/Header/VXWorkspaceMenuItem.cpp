#include "VXWorkspaceMenuItem.h"

#include "InterfaceBuilder.h"
#include "Controls/TextField.h"
#include "TrackingArea.h"
#include "VXAbstractButton.h"
#include "VXWorkspaceService.h"

namespace {

const char* const kInterfaceName = "VXWorkspaceMenuItem";

// The row: tells its item when the pointer enters or leaves it.
class WorkspaceRowView : public ui::View {
public:
    WorkspaceRowView(ui::Rect frame, const std::shared_ptr<VXWorkspaceMenuItem>& item)
        : ui::View(frame)
        , m_item(item)
    {
    }
    // One area for the row's life: it follows the visible rectangle by itself, and a new
    // one would forget that the pointer is inside (showing the buttons re-asks for areas).
    void updateTrackingAreas() override
    {
        if (m_area)
            return;
        m_area = std::make_shared<ui::TrackingArea>(
            ui::Rect {}, ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveAlways | ui::TrackingArea::InVisibleRect);
        addTrackingArea(m_area);
    }
    void mouseEntered(const ui::Event&) override
    {
        if (auto item = m_item.lock())
            item->itemEntered(true);
    }
    void mouseExited(const ui::Event&) override
    {
        if (auto item = m_item.lock())
            item->itemEntered(false);
    }

private:
    std::weak_ptr<VXWorkspaceMenuItem> m_item;
    std::shared_ptr<ui::TrackingArea> m_area;
};

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto* item = dynamic_cast<VXWorkspaceMenuItem*>(&owner);
        auto self = item ? std::static_pointer_cast<VXWorkspaceMenuItem>(item->shared_from_this()) : nullptr;
        auto root = std::make_shared<WorkspaceRowView>(ui::Rect(0, 0, 220, 22), self);
        auto label = ui::TextField::label(item ? item->label() : std::string(), ui::Rect(21, 3, 120, 16));
        label->setTextColor(gfx::Color::white(28.0 / 255));
        auto edit = std::make_shared<VXAbstractButton>(ui::Rect(146, 1, 20, 20), "✎");
        auto update = std::make_shared<VXAbstractButton>(ui::Rect(168, 1, 20, 20), "⟳");
        auto remove = std::make_shared<VXAbstractButton>(ui::Rect(190, 1, 20, 20), "×");
        root->addSubview(label);
        for (auto& button : { edit, update, remove }) {
            button->setHidden(true);
            root->addSubview(button);
        }
        if (self) {
            self->editButton = edit;
            self->updateButton = update;
            self->deleteButton = remove;
            edit->setTarget(self, &VXWorkspaceMenuItem::editAction);
            update->setTarget(self, &VXWorkspaceMenuItem::updateAction);
            remove->setTarget(self, &VXWorkspaceMenuItem::deleteAction);
        }
        return root;
    });
}

// The length of a UTF-8 prefix of at most count characters.
size_t prefixBytes(const std::string& text, size_t count)
{
    size_t i = 0;
    for (size_t seen = 0; i < text.size() && seen < count; ++seen) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}

} // namespace

VXWorkspaceMenuItem::VXWorkspaceMenuItem(std::string title, std::string action)
    : VXSuperMenuItem(labelForTitle(title), std::move(action), {})
{
}

std::string VXWorkspaceMenuItem::labelForTitle(const std::string& title)
{
    const size_t cut = prefixBytes(title, kMaximumLabelLength);
    if (cut >= title.size())
        return title;
    return title.substr(0, cut) + "...";
}

std::shared_ptr<VXWorkspaceMenuItem> VXWorkspaceMenuItem::create(const std::string& title, const std::string& action,
                                                                 const std::string&)
{
    auto item = std::make_shared<VXWorkspaceMenuItem>(title, action);
    item->loadInterface();
    return item;
}

std::shared_ptr<VXWorkspaceMenuItem> VXWorkspaceMenuItem::create(const std::string& title, const gfx::Image& image,
                                                                 const std::string& action,
                                                                 const std::shared_ptr<base::Object>& target)
{
    auto item = create(title, action);
    item->setImage(image);
    item->setTarget(target);
    return item;
}

void VXWorkspaceMenuItem::loadInterface()
{
    registerInterface();
    setView(std::dynamic_pointer_cast<ui::View>(ui::InterfaceBuilder::instantiate(kInterfaceName, *this)));
}

std::shared_ptr<VXWorkspace> VXWorkspaceMenuItem::workspace() const
{
    return std::dynamic_pointer_cast<VXWorkspace>(representedObject());
}

void VXWorkspaceMenuItem::itemEntered(bool entered)
{
    for (const auto& button : { editButton, updateButton, deleteButton })
        if (auto b = button.lock())
            b->setHidden(!entered);
}

void VXWorkspaceMenuItem::editAction(ui::Control&)
{
    if (auto d = delegate())
        d->workspaceMenuItemEditWorkspace(*this, workspace());
}

void VXWorkspaceMenuItem::updateAction(ui::Control&)
{
    if (auto d = delegate())
        d->workspaceMenuItemUpdateWorkspace(*this, workspace());
}

void VXWorkspaceMenuItem::deleteAction(ui::Control&)
{
    if (auto d = delegate())
        d->workspaceMenuItemDeleteWorkspace(*this, workspace());
}
