#include "VXPresetGroupSelectionController.h"

#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/QWCommon.h"

#include "InterfaceBuilder.h"
#include "LayoutConstraint.h"
#include "Lists/ScrollView.h"
#include "Log.h"
#include "UserDefaults.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"

#include <cmath>

namespace {

const char* const kInterfaceName = "VXPresetGroupSelectionController";
const char* const kCustomGroup = "Custom";

constexpr double kChooserWidth = 330;
constexpr double kFixedButtonsHeight = 30;
constexpr double kFixedButtonWidth = 88;
constexpr double kFixedButtonStep = 96;
constexpr double kCloseWidth = 28;
constexpr double kCloseHeight = 22;

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto* chooser = dynamic_cast<VXPresetGroupSelectionController*>(&owner);
        const double gridWidth = 2 * VXPresetGroupSelectionController::kTileWidth
            + VXPresetGroupSelectionController::kColumnSpacing;
        const double margin = (kChooserWidth - gridWidth) / 2;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kChooserWidth, 100));
        root->setTranslatesAutoresizingMaskIntoConstraints(false);

        auto makeFixed = [&](const std::string& title, double x) {
            auto button = std::make_shared<VXButton>(ui::Rect(x, 0, kFixedButtonWidth, kFixedButtonsHeight),
                                                     VXSLocalization::localizedStringForKey(title, {}));
            button->setButtonType(ui::ButtonType::MomentaryPushIn);
            button->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(button);
            return button;
        };
        auto all = makeFixed("All", margin);
        auto user = makeFixed("User", margin + kFixedButtonStep);
        auto favorite = makeFixed("Favorite", margin + 2 * kFixedButtonStep);
        // Closes the chooser keeping the group shown.
        auto close = std::make_shared<VXButton>(ui::Rect(kChooserWidth - margin - kCloseWidth, 0, kCloseWidth, kCloseHeight), "\u2715");
        close->setButtonType(ui::ButtonType::MomentaryPushIn);
        close->setBordered(false);
        close->setTranslatesAutoresizingMaskIntoConstraints(false);
        close->setIdentifier("closeButton");
        root->addSubview(close);

        auto scroll = ui::ScrollView::create(ui::Rect(margin, 0, gridWidth + 2, 45));
        scroll->setTranslatesAutoresizingMaskIntoConstraints(false);
        scroll->setHasVerticalScroller(true);
        auto grid = std::make_shared<ui::View>(ui::Rect(0, 0, gridWidth, 45));
        scroll->setDocumentView(grid);
        root->addSubview(scroll);

        using A = ui::LayoutAttribute;
        using R = ui::LayoutRelation;
        auto pin = [&](const ui::ViewPtr& a, A aa, const ui::ViewPtr& b, A ba, double c) {
            auto constraint = ui::LayoutConstraint::constraintWithItem(a, aa, R::Equal, b, ba, 1, c);
            root->addConstraint(constraint);
            return constraint;
        };
        auto size = [&](const ui::ViewPtr& a, A aa, double c) {
            auto constraint = ui::LayoutConstraint::constraintWithItem(a, aa, R::Equal, nullptr, A::NotAnAttribute, 1, c);
            root->addConstraint(constraint);
            return constraint;
        };
        size(root, A::Width, kChooserWidth);
        auto rootHeight = size(root, A::Height, 100);
        for (const auto& [button, x] : { std::pair { all, margin }, { user, margin + kFixedButtonStep },
                                         { favorite, margin + 2 * kFixedButtonStep } }) {
            pin(button, A::Top, root, A::Top, -10);
            pin(button, A::Leading, root, A::Leading, x);
            size(button, A::Width, kFixedButtonWidth);
            size(button, A::Height, kFixedButtonsHeight);
        }
        pin(close, A::CenterY, all, A::CenterY, 0);
        pin(close, A::Trailing, root, A::Trailing, -margin);
        size(close, A::Width, kCloseWidth);
        size(close, A::Height, kCloseHeight);
        pin(scroll, A::Top, all, A::Bottom, -10);
        pin(scroll, A::Leading, root, A::Leading, margin);
        size(scroll, A::Width, gridWidth + 2);
        auto scrollHeight = size(scroll, A::Height, 45);
        pin(scroll, A::Bottom, root, A::Bottom, 10);

        if (chooser) {
            auto self = std::static_pointer_cast<VXPresetGroupSelectionController>(chooser->shared_from_this());
            chooser->allPresetsButton = all;
            chooser->userPresetsButton = user;
            chooser->favoritePresetsButton = favorite;
            chooser->groupsView = grid;
            chooser->groupsScrollView = scroll;
            chooser->groupsScrollViewHeightConstraint = scrollHeight;
            chooser->heightConstraint = rootHeight;
            all->setTarget(self, &VXPresetGroupSelectionController::allPresetsPressed);
            user->setTarget(self, &VXPresetGroupSelectionController::customPresetsPressed);
            favorite->setTarget(self, &VXPresetGroupSelectionController::favoritePresetsPressed);
            chooser->closeButton = close;
            close->setTarget(self, &VXPresetGroupSelectionController::closeButtonPressed);
        }
        return root;
    });
}

} // namespace

// --- VXPresetGroupView

VXPresetGroupView::VXPresetGroupView(ui::Rect frame)
    : VXButton(frame)
{
}

std::shared_ptr<VXPresetGroupView> VXPresetGroupView::create(ui::Rect frame)
{
    auto tile = std::make_shared<VXPresetGroupView>(frame);
    auto badge = std::make_shared<VXButton>();
    badge->setImage(gfx::Image::named("delete_preset", { 11, 11 }));
    badge->setPushedImage(gfx::Image::named("delete_preset_on", { 11, 11 }));
    badge->setHidden(true);
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    badge->setTarget(tile, &VXPresetGroupView::deleteGroup);
    tile->addSubview(badge);
    const std::map<std::string, ui::ViewPtr> views { { "view", badge } };
    tile->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("H:[view(11)]-4-|", 0, {}, views));
    tile->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("V:|-4-[view(11)]", 0, {}, views));
    tile->deleteGroupButton = badge;
    return tile;
}

void VXPresetGroupView::deleteGroup(ui::Control&)
{
    if (deleteCallback)
        deleteCallback(tag());
}

void VXPresetGroupView::mouseEntered(const ui::Event& event)
{
    VXButton::mouseEntered(event);
    if (deleteCallback && deleteGroupButton)
        deleteGroupButton->setHidden(false);
}

void VXPresetGroupView::mouseExited(const ui::Event& event)
{
    VXButton::mouseExited(event);
    if (deleteCallback && deleteGroupButton)
        deleteGroupButton->setHidden(true);
}

// --- VXPresetGroupSelectionController

VXPresetGroupSelectionController::VXPresetGroupSelectionController(IndexCallback callback)
    : VXViewController(kInterfaceName)
    , m_selectionCallback(std::move(callback))
{
    registerInterface();
    m_selectedIndex = base::UserDefaults::standard().integerForKey(kSelectedIndexDefaultsKey);
}

std::shared_ptr<VXPresetGroupSelectionController>
VXPresetGroupSelectionController::presetGroupSelectionControllerWithCallback(IndexCallback callback)
{
    return std::make_shared<VXPresetGroupSelectionController>(std::move(callback));
}

int64_t VXPresetGroupSelectionController::groupIndexForButtonTag(int64_t tag)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(tag) + 4);
}

int64_t VXPresetGroupSelectionController::buttonTagForGroupIndex(int64_t groupIndex)
{
    return static_cast<uint8_t>(static_cast<uint8_t>(groupIndex) - 4);
}

const std::vector<VXPresetGroupSelectionController::GroupRef>& VXPresetGroupSelectionController::groups()
{
    if (!m_groupsLoaded)
        setGroups(VXPresetService::loadGroups());
    return m_groups;
}

void VXPresetGroupSelectionController::setGroups(std::vector<GroupRef> groups)
{
    m_groupsLoaded = true;
    m_groups = std::move(groups);
    m_groupsWithoutCustom.clear();
    for (const auto& group : m_groups)
        if (group && group->name() != kCustomGroup)
            m_groupsWithoutCustom.push_back(group);
    rebuildGroupButtons();
}

const std::vector<VXPresetGroupSelectionController::GroupRef>& VXPresetGroupSelectionController::groupsWithoutCustom()
{
    groups();
    return m_groupsWithoutCustom;
}

size_t VXPresetGroupSelectionController::presetPackGroupCount()
{
    size_t count = 0;
    for (const auto& group : groupsWithoutCustom())
        if (!group->path().empty())
            ++count;
    return count;
}

size_t VXPresetGroupSelectionController::builtInGroupPosition()
{
    // Installed packs may be listed before or after the built-in group.
    const auto& list = groupsWithoutCustom();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]->path().empty())
            return i;
    return presetPackGroupCount();
}

void VXPresetGroupSelectionController::setSelectedIndex(int64_t index)
{
    if (index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    auto& defaults = base::UserDefaults::standard();
    defaults.setInteger(index, kSelectedIndexDefaultsKey);
    defaults.synchronize();
}

void VXPresetGroupSelectionController::selectGroup(const std::string& groupIdentifier)
{
    if (groupIdentifier == kCustomGroup) {
        setSelectedIndex(kUserIndex);
        markSelection();
        return;
    }
    const auto& list = groups();
    int64_t customSeen = 0;
    for (size_t p = 0; p < list.size(); ++p) {
        if (!list[p])
            continue;
        if (list[p]->identifier() == kCustomGroup)
            customSeen = 1;
        if (list[p]->identifier() == groupIdentifier) {
            setSelectedIndex(static_cast<int64_t>(p) - customSeen + 4);
            markSelection();
            return;
        }
    }
    VXLogWarning("Can't find group with identifier = ", groupIdentifier);
}

void VXPresetGroupSelectionController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    groups();
    rebuildGroupButtons();
    if (auto scroll = groupsScrollView.lock())
        QWCommon::applyScroller(1, scroll);
}

void VXPresetGroupSelectionController::rebuildGroupButtons()
{
    auto grid = groupsView.lock();
    if (!grid)
        return;
    for (const auto& tile : m_groupButtons)
        tile->removeFromSuperview();
    grid->removeConstraints(std::vector<ui::LayoutConstraintPtr>(grid->constraints()));
    m_groupButtons.clear();

    const size_t n = m_groupsWithoutCustom.size();
    const size_t rows = (n + 2) / 2;
    const double gridHeight = rows * kTileHeight + (rows - 1) * kRowSpacing;
    grid->setFrameSize({ 2 * kTileWidth + kColumnSpacing, gridHeight });

    using A = ui::LayoutAttribute;
    using R = ui::LayoutRelation;
    auto add = [&](const ui::ViewPtr& a, A aa, const ui::ViewPtr& b, A ba, double c) {
        grid->addConstraint(ui::LayoutConstraint::constraintWithItem(a, aa, R::Equal, b, ba, 1, c));
    };
    for (size_t k = 0; k <= n; ++k) {
        auto tile = makeTile(k);
        tile->setTranslatesAutoresizingMaskIntoConstraints(false);
        grid->addSubview(tile);
        m_groupButtons.push_back(tile);
        const size_t row = k / 2;
        add(tile, A::Width, nullptr, A::NotAnAttribute, kTileWidth);
        add(tile, A::Height, nullptr, A::NotAnAttribute, kTileHeight);
        if (row == 0)
            add(tile, A::Top, grid, A::Top, 0);
        else
            add(tile, A::Top, m_groupButtons[k - 2], A::Bottom, -kRowSpacing); // y up: below the tile above
        if (row == rows - 1)
            add(tile, A::Bottom, grid, A::Bottom, 0);
        if (k % 2 == 0) {
            add(tile, A::Leading, grid, A::Leading, 0);
        } else {
            add(tile, A::Leading, m_groupButtons[k - 1], A::Trailing, kColumnSpacing);
            add(tile, A::Trailing, grid, A::Trailing, 0);
        }
    }
    if (auto height = groupsScrollViewHeightConstraint.lock())
        height->setConstant(gridHeight);
    const double chooserHeight = 10 + kFixedButtonsHeight + 10 + gridHeight + 10;
    if (auto height = heightConstraint.lock())
        height->setConstant(chooserHeight);
    if (auto root = view())
        root->setFrameSize({ kChooserWidth, chooserHeight });
    markSelection();
}

std::shared_ptr<VXPresetGroupView> VXPresetGroupSelectionController::makeTile(size_t k)
{
    auto tile = VXPresetGroupView::create();
    tile->setButtonType(ui::ButtonType::MomentaryPushIn);
    tile->setTag(static_cast<int64_t>(k));
    auto self = std::static_pointer_cast<VXPresetGroupSelectionController>(shared_from_this());
    tile->setTarget(self, &VXPresetGroupSelectionController::buttonPressed);
    if (k == m_groupsWithoutCustom.size()) {
        tile->setImage(gfx::Image::named("catg_get_more", { kTileWidth, kTileHeight }));
        tile->setPushedImage(gfx::Image::named("catg_get_more_on", { kTileWidth, kTileHeight }));
        return tile;
    }
    const auto& group = m_groupsWithoutCustom[k];
    VXPresetHelpers::setImagesForGroup(group, tile, "catg_%@", "icon");
    if (tile->image().isEmpty()) {
        // A group without icons shows its name on a plain tile.
        tile->setImage(gfx::Image::named("catg_default", { kTileWidth, kTileHeight }));
        tile->setPushedImage(gfx::Image::named("catg_default_on", { kTileWidth, kTileHeight }));
        tile->setImagePosition(ui::ImagePosition::ImageOverlaps);
        tile->setTitle(group->name());
    }
    if (!group->path().empty()) {
        std::weak_ptr<VXPresetGroupSelectionController> weakSelf = self;
        tile->deleteCallback = [weakSelf](int64_t tag) {
            auto chooser = weakSelf.lock();
            if (chooser && chooser->m_deleteCallback)
                chooser->m_deleteCallback(groupIndexForButtonTag(tag));
        };
    }
    return tile;
}

void VXPresetGroupSelectionController::markSelection()
{
    auto all = allPresetsButton.lock();
    auto user = userPresetsButton.lock();
    auto favorite = favoritePresetsButton.lock();
    for (const auto& button : { all, user, favorite })
        if (button)
            button->setPushed(false);
    for (const auto& tile : m_groupButtons)
        tile->setPushed(false);
    if (m_selectedIndex == kFavoriteIndex) {
        if (favorite)
            favorite->setPushed(true);
    } else if (m_selectedIndex == kUserIndex) {
        if (user)
            user->setPushed(true);
    } else if (m_selectedIndex == kAllIndex) {
        if (all)
            all->setPushed(true);
    } else if (m_selectedIndex >= 4 && static_cast<size_t>(m_selectedIndex - 4) < m_groupButtons.size()) {
        m_groupButtons[static_cast<size_t>(m_selectedIndex - 4)]->setPushed(true);
    }
}

void VXPresetGroupSelectionController::buttonPressed(ui::Control& sender)
{
    if (!m_selectionCallback)
        return;
    const int64_t k = sender.tag();
    if (static_cast<size_t>(k) == m_groupsWithoutCustom.size()) {
        m_selectionCallback(kGetMoreIndex);
        return;
    }
    setSelectedIndex(k + 4);
    markSelection();
    m_selectionCallback(m_selectedIndex);
}

void VXPresetGroupSelectionController::allPresetsPressed(ui::Control&)
{
    setSelectedIndex(kAllIndex);
    markSelection();
    if (m_selectionCallback)
        m_selectionCallback(m_selectedIndex);
}

void VXPresetGroupSelectionController::customPresetsPressed(ui::Control&)
{
    setSelectedIndex(kUserIndex);
    markSelection();
    if (m_selectionCallback)
        m_selectionCallback(m_selectedIndex);
}

void VXPresetGroupSelectionController::favoritePresetsPressed(ui::Control&)
{
    setSelectedIndex(kFavoriteIndex);
    markSelection();
    if (m_selectionCallback)
        m_selectionCallback(m_selectedIndex);
}

void VXPresetGroupSelectionController::closeButtonPressed(ui::Control&)
{
    if (m_selectionCallback)
        m_selectionCallback(m_selectedIndex);
}
