#pragma once

#include "Common/VXButton.h"
#include "Common/VXViewController.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class LayoutConstraint;
class ScrollView;
class View;
}
class VXPresetGroupModelProtocol;

// One tile of the group chooser: a pack's icon and, for an installed pack, a delete badge
// shown while the pointer is over the tile.
class VXPresetGroupView : public VXButton {
public:
    using DeleteCallback = std::function<void(int64_t tag)>;

    explicit VXPresetGroupView(ui::Rect frame = {});
    // Makes the badge; call once the tile is held by a shared pointer.
    static std::shared_ptr<VXPresetGroupView> create(ui::Rect frame = {});

    std::shared_ptr<VXButton> deleteGroupButton;
    DeleteCallback deleteCallback;

    void deleteGroup(ui::Control& sender);

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
};

// The content of the presets strip's group popover: the All, User and Favorite buttons and
// a two-column grid of tiles, one per preset group except the user's "Custom" group, then
// a tile that leads to more preset packs. Group indexes: 0 All, 1 User, 2 Favorite,
// 3 get more, 4 + k the k-th group without "Custom".
class VXPresetGroupSelectionController : public VXViewController {
public:
    using GroupRef = std::shared_ptr<VXPresetGroupModelProtocol>;
    using IndexCallback = std::function<void(int64_t groupIndex)>;

    static constexpr const char* kSelectedIndexDefaultsKey = "VXPresetGroupSelectedIndexKey";
    static constexpr int64_t kAllIndex = 0;
    static constexpr int64_t kUserIndex = 1;
    static constexpr int64_t kFavoriteIndex = 2;
    static constexpr int64_t kGetMoreIndex = 3;
    static constexpr double kTileWidth = 150;
    static constexpr double kTileHeight = 45;
    static constexpr double kRowSpacing = 5;
    static constexpr double kColumnSpacing = 10;

    // initWithCallback:
    explicit VXPresetGroupSelectionController(IndexCallback callback = {});
    static std::shared_ptr<VXPresetGroupSelectionController> presetGroupSelectionControllerWithCallback(
        IndexCallback callback);

    // Both computed on unsigned 8-bit values, as the tags are stored.
    static int64_t groupIndexForButtonTag(int64_t tag);
    static int64_t buttonTagForGroupIndex(int64_t groupIndex);

    // The engine's groups, read on first use.
    const std::vector<GroupRef>& groups();
    void setGroups(std::vector<GroupRef> groups);
    const std::vector<GroupRef>& groupsWithoutCustom();
    // Installed packs among groupsWithoutCustom.
    size_t presetPackGroupCount();
    // Where the built-in group of presets stands in groupsWithoutCustom: the group shown at
    // the first start.
    size_t builtInGroupPosition();

    int64_t selectedIndex() const { return m_selectedIndex; }
    // Stores a new index in the user defaults.
    void setSelectedIndex(int64_t index);
    void selectGroup(const std::string& groupIdentifier);

    void setSelectionCallback(IndexCallback callback) { m_selectionCallback = std::move(callback); }
    void setDeleteCallback(IndexCallback callback) { m_deleteCallback = std::move(callback); }

    // Actions.
    void allPresetsPressed(ui::Control& sender);
    void customPresetsPressed(ui::Control& sender);
    void favoritePresetsPressed(ui::Control& sender);
    void closeButtonPressed(ui::Control& sender);
    void buttonPressed(ui::Control& sender);

    const std::vector<std::shared_ptr<VXPresetGroupView>>& groupButtons() const { return m_groupButtons; }

    // Outlets.
    std::weak_ptr<ui::View> groupsView;
    std::weak_ptr<ui::ScrollView> groupsScrollView;
    std::weak_ptr<ui::LayoutConstraint> groupsScrollViewHeightConstraint;
    std::weak_ptr<ui::LayoutConstraint> heightConstraint;
    std::weak_ptr<VXButton> allPresetsButton;
    // Closes the chooser with the group shown kept (closeButtonPressed).
    std::weak_ptr<VXButton> closeButton;
    std::weak_ptr<VXButton> userPresetsButton;
    std::weak_ptr<VXButton> favoritePresetsButton;

protected:
    void viewDidLoad() override;

private:
    void rebuildGroupButtons();
    std::shared_ptr<VXPresetGroupView> makeTile(size_t k);
    void markSelection();

    std::vector<GroupRef> m_groups;
    std::vector<GroupRef> m_groupsWithoutCustom;
    bool m_groupsLoaded = false;
    int64_t m_selectedIndex = 0;
    IndexCallback m_selectionCallback;
    IndexCallback m_deleteCallback;
    std::vector<std::shared_ptr<VXPresetGroupView>> m_groupButtons;
};
