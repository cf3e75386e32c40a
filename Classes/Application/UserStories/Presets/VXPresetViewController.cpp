#include "VXPresetViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Presets/VXPresetCollectionView.h"
#include "Application/UserStories/Presets/VXPresetGroupSelectionController.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/QWCommon.h"
#include "Common/VXContainer.h"
#include "Common/VXImageCache.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXKeyEventService.h"

#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "InterfaceBuilder.h"
#include "LayoutConstraint.h"
#include "Lists/ScrollView.h"
#include "Modal/Alert.h"
#include "UserDefaults.h"
#include "ViewAnimator.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"
#include "VXSuperPopoverController.h"
#include "Window.h"

#include <algorithm>

namespace {

const char* const kInterfaceName = "VXPresetViewController";
const char* const kCustomGroup = "Custom";
constexpr double kGroupButtonSide = 56;

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, {}); }

gfx::Color stripBackground() { return gfx::Color(38.0 / 255, 38.0 / 255, 38.0 / 255, 1); }

// The panel: the strip's container filling it, and over its left part the group button
// with the group's name under it; the empty-group text in the middle of the strip.
void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double height = VXPresetCellController::kHeight;
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 900, height));
        root->setWantsLayer(true);
        root->layer()->setBackgroundColor(stripBackground());
        auto strip = std::make_shared<VXContainer>(ui::Rect(0, 0, 900, height));
        auto group = std::make_shared<ui::View>(ui::Rect(0, 0, VXPresetViewController::kLeftContentOffset, height));
        group->setWantsLayer(true);
        group->layer()->setBackgroundColor(stripBackground());
        auto button = std::make_shared<VXAbstractButton>(ui::Rect(0, 0, kGroupButtonSide, kGroupButtonSide));
        button->setBordered(false);
        auto label = ui::TextField::label("", ui::Rect(0, 0, VXPresetViewController::kLeftContentOffset - 8, 18));
        label->setAlignment(gfx::TextAlignment::Center);
        label->setTextColor(gfx::Color(0.85, 0.85, 0.85, 1));
        auto empty = ui::TextField::label("", ui::Rect(0, 0, 400, 18));
        empty->setAlignment(gfx::TextAlignment::Center);
        empty->setTextColor(gfx::Color(0.6, 0.6, 0.6, 1));
        empty->setHidden(true);
        for (const ui::ViewPtr& v : std::initializer_list<ui::ViewPtr> { strip, group, button, label, empty })
            v->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(strip);
        root->addSubview(empty);
        root->addSubview(group);
        group->addSubview(button);
        group->addSubview(label);
        std::map<std::string, ui::ViewPtr> views { { "s", strip }, { "g", group }, { "b", button }, { "l", label },
                                                   { "e", empty } };
        for (const char* format : { "|-0-[s]-0-|", "V:|-0-[s]-0-|", "|-0-[g(==139)]", "V:|-0-[g]-0-|",
                                    "|-4-[l]-4-|", "V:|-34-[b(==56)]-8-[l(==18)]", "[b(==56)]",
                                    "|-139-[e]-0-|", "V:[e(==18)]" })
            root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
        using A = ui::LayoutAttribute;
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(button, A::CenterX, ui::LayoutRelation::Equal, group,
                                                                     A::CenterX, 1, 0));
        root->addConstraint(ui::LayoutConstraint::constraintWithItem(empty, A::CenterY, ui::LayoutRelation::Equal, root,
                                                                     A::CenterY, 1, 0));
        if (auto* panel = dynamic_cast<VXPresetViewController*>(&owner)) {
            panel->collectionContainer = strip;
            panel->groupContainer = group;
            panel->groupButton = button;
            panel->groupLabel = label;
            panel->alertTextField = empty;
        }
        return root;
    });
}

} // namespace

VXPresetViewController::VXPresetViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXPresetViewController::~VXPresetViewController()
{
    if (m_thumbnailManager)
        m_thumbnailManager->cancelThumbnails();
    if (m_presetGroupsPopoverController)
        m_presetGroupsPopoverController->forceClosePopover(nullptr);
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXPresetViewController> VXPresetViewController::self()
{
    return std::static_pointer_cast<VXPresetViewController>(shared_from_this());
}

void VXPresetViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    VXViewController::setMainModel(model);
}

std::shared_ptr<VXImageProcessorProtocol> VXPresetViewController::processor() const
{
    auto model = mainModel();
    return model ? model->imageProcessor() : nullptr;
}

std::shared_ptr<VXThumbnailManager> VXPresetViewController::thumbnailManager()
{
    if (!m_thumbnailManager)
        m_thumbnailManager = std::make_shared<VXThumbnailManager>(self());
    return m_thumbnailManager;
}

std::shared_ptr<VXPresetGroupSelectionController> VXPresetViewController::presetGroupSelectionController()
{
    if (!m_presetGroupSelectionController) {
        std::weak_ptr<VXPresetViewController> weakSelf = self();
        m_presetGroupSelectionController = VXPresetGroupSelectionController::presetGroupSelectionControllerWithCallback(
            [weakSelf](int64_t index) {
                auto panel = weakSelf.lock();
                if (!panel)
                    return;
                panel->setPresetGroupIndex(index);
                if (index != VXPresetGroupSelectionController::kGetMoreIndex) {
                    auto label = panel->groupLabel.lock();
                    auto group = panel->m_presetGroupIndex;
                    std::string name;
                    if (group == 0)
                        name = "All presets";
                    else if (group == 1)
                        name = "User";
                    else if (group == 2)
                        name = "Favorite";
                    else
                        name = label ? label->stringValue() : std::string();
                    QWCommon::sendEditImageGAEventWithCategory("Presets Panel", "Presets Category Selected", name);
                }
                panel->closeGroupsPopover();
            });
        m_presetGroupSelectionController->setDeleteCallback([weakSelf](int64_t index) {
            if (auto panel = weakSelf.lock())
                panel->deleteGroup(index);
        });
    }
    return m_presetGroupSelectionController;
}

std::shared_ptr<VXPresetCellController> VXPresetViewController::cellAtIndex(size_t index) const
{
    if (!m_collectionView)
        return nullptr;
    return std::dynamic_pointer_cast<VXPresetCellController>(m_collectionView->itemAtIndexPath({ 0, index }));
}

// --- Start-up

void VXPresetViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    if (auto button = groupButton.lock())
        button->setTarget(self(), &VXPresetViewController::groupAction);
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    m_canReload = state && state->presetsVisible();
    VXImageCache::globalCache()->clearCache();
    chooseGroupAtStartUp();
    registerObservers();
    observeLayersBelowActiveLayer();
    if (auto p = processor())
        setActiveLayer(p->activeLayer());
    m_startedUp = true;
}

void VXPresetViewController::chooseGroupAtStartUp()
{
    auto chooser = presetGroupSelectionController();
    chooser->setGroups(VXPresetService::loadGroups());
    base::Value stored = base::UserDefaults::standard().objectForKey(VXPresetGroupSelectionController::kSelectedIndexDefaultsKey);
    std::optional<int64_t> value;
    if (stored.isInteger())
        value = stored.asInt();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && state->fromMode() == kVXModeOnboarding && state->userLevel() != 0)
        value = 4;
    // A stored group past the last one (packs removed meanwhile) falls back to the default.
    const int64_t lastIndex = 4 + static_cast<int64_t>(chooser->groupsWithoutCustom().size()) - 1;
    if (value && (*value < 0 || *value == VXPresetGroupSelectionController::kGetMoreIndex || *value > lastIndex))
        value.reset();
    if (value)
        chooser->setSelectedIndex(*value);
    else
        chooser->setSelectedIndex(4 + static_cast<int64_t>(chooser->builtInGroupPosition()));
    m_selectedGroupEnumItem = static_cast<uint64_t>(chooser->selectedIndex());
    m_selectedPresetUUID.reset();
    setPresetGroupIndex(static_cast<int64_t>(m_selectedGroupEnumItem));
}

void VXPresetViewController::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto p = processor();
    auto document = std::dynamic_pointer_cast<base::Object>(model);
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    auto on = [weakSelf](auto member) {
        return [weakSelf, member](const base::Notification& n) {
            if (auto panel = weakSelf.lock())
                member(*panel, n);
        };
    };
    auto update = [weakSelf](bool clear) {
        return [weakSelf, clear](const base::Notification&) {
            if (auto panel = weakSelf.lock())
                panel->thumbnailManager()->updateThumbnails(clear);
        };
    };
    center.addObserver(this, kVXAddPresetNotification, nullptr,
                       on([](VXPresetViewController& panel, const base::Notification&) { panel.presetAdded(); }));
    center.addObserver(this, kVXRemovePresetNotification, nullptr, on([](VXPresetViewController& panel, const base::Notification&) {
                           panel.refill(panel.m_presetGroupIndex);
                       }));
    center.addObserver(this, VXPresetPackDidAddNotification, nullptr,
                       on([](VXPresetViewController& panel, const base::Notification& n) {
                           panel.presetPackDidAdd(n.userInfo["identifier"].asString());
                       }));
    if (p) {
        m_observedProcessor = p;
        center.addObserver(this, kVXImageProcessorLayersArrangementDidChange, p, update(true));
        center.addObserver(this, kVXImageProcessorBottomLayersDidChange, p, update(true));
        center.addObserver(this, kVXImageProcessorCropDescriptionDidChange, p, update(true));
        center.addObserver(this, kVXImageProcessorImageOrientationDidChange, p, update(false));
        center.addObserver(this, kVXImageProcessorActiveLayerDidChange, p, on([](VXPresetViewController& panel, const base::Notification&) {
                               panel.activeLayerDidChange();
                           }));
        center.addObserver(this, kVXImageProcessorImageDidLoad, p,
                           on([](VXPresetViewController& panel, const base::Notification&) { panel.buildStrip(); }));
        center.addObserver(this, VXHistoryStateDidRestoreNotification, p, on([](VXPresetViewController& panel, const base::Notification& n) {
                               panel.historyStateDidRestore(n);
                           }));
    }
    if (state) {
        center.addObserver(this, kVXTopbarPresetsVisibleChangeStateNotification, state,
                           on([](VXPresetViewController& panel, const base::Notification& n) {
                               panel.m_canReload = n.userInfo[kVXStatusKey].asBool();
                               if (panel.m_canReload && panel.m_needUpdateGroupCount) {
                                   panel.m_needUpdateGroupCount = false;
                                   panel.updateGroupCount();
                               }
                           }));
        center.addObserver(this, VXKeyLeftOrRightArrowDidPressNotification, state,
                           on([](VXPresetViewController& panel, const base::Notification& n) {
                               if (panel.m_collectionView)
                                   panel.m_collectionView->moveSelection(n.userInfo[kVXNotificationUserInfo].asBool());
                           }));
        center.addObserver(this, VXPresetsShowGroupsPopoverNotification, state,
                           on([](VXPresetViewController& panel, const base::Notification&) { panel.showGroupsPopover(); }));
    }
    if (document) {
        auto panelShownOrHidden = on([](VXPresetViewController& panel, const base::Notification&) {
            if (panel.m_canReload && !panel.thumbnailManager()->isAboutToUpdate())
                panel.thumbnailManager()->updateThumbnails(false);
        });
        center.addObserver(this, VXAdjustPanelDidChangeVisibilityNotification, document, panelShownOrHidden);
        center.addObserver(this, VXPresetsPanelDidChangeVisibilityNotification, document, panelShownOrHidden);
    }
}

void VXPresetViewController::applicationDidBecomeActive()
{
    if (m_canReload)
        updateGroupCount();
    else
        m_needUpdateGroupCount = true;
}

// --- Groups

void VXPresetViewController::setPresetGroupIndex(int64_t index)
{
    if (index == m_presetGroupIndex)
        return;
    if (index != VXPresetGroupSelectionController::kGetMoreIndex)
        m_presetGroupIndex = index;
    refill(index);
}

void VXPresetViewController::refill(int64_t index)
{
    showStrip(true);
    auto button = groupButton.lock();
    auto label = groupLabel.lock();
    auto empty = alertTextField.lock();
    auto setImages = [&](const char* normal, const char* pushed) {
        if (!button)
            return;
        button->setImage(gfx::Image::named(normal, { kGroupButtonSide, kGroupButtonSide }));
        button->setPushedImage(gfx::Image::named(pushed, { kGroupButtonSide, kGroupButtonSide }));
        button->setTitle({});
    };
    std::vector<PresetRef> list;
    // Refill and the chooser's tags take the index as an unsigned 8-bit value.
    const uint8_t group = static_cast<uint8_t>(index);
    switch (group) {
    case 0:
        list = VXPresetService::allPresets();
        setImages("cat_prev_all_presets_round", "cat_prev_all_presets_round_on");
        if (label)
            label->setStringValue(localized("All presets"));
        m_selectedGroupEnumItem = 0;
        break;
    case 1:
        list = VXPresetService::loadPresetsFromGroupIdentifier(kCustomGroup);
        setImages("cat_prev_user_presets_round", "cat_prev_user_presets_round_on");
        if (label)
            label->setStringValue(localized("User"));
        if (empty)
            empty->setStringValue(localized("You have no custom user presets"));
        m_selectedGroupEnumItem = 1;
        break;
    case 2:
        for (const auto& preset : VXPresetService::allPresets())
            if (preset && preset->isFavorite())
                list.push_back(preset);
        setImages("cat_prev_favorite_presets_round", "cat_prev_favorite_presets_round_on");
        if (label)
            label->setStringValue(localized("Favorite"));
        if (empty)
            empty->setStringValue(localized("You have no favorite presets"));
        m_selectedGroupEnumItem = 2;
        break;
    case 3:
        list = m_presets;
        QWCommon::openLink(kPresetPacksPageAddress);
        break;
    default: {
        const auto& groups = presetGroupSelectionController()->groupsWithoutCustom();
        const size_t k = group - 4u;
        if (k < groups.size() && groups[k]) {
            list = groups[k]->loadPresets();
            if (button) {
                VXPresetHelpers::setImagesForGroup(groups[k], button, "cat_prev_%@_round", "icon_round");
                // A pack that brings no pictures of its own shows its name on a plain button.
                if (button->image().isEmpty()) {
                    button->setImage(gfx::Image::named("catg_default", { kGroupButtonSide, kGroupButtonSide }));
                    button->setPushedImage(gfx::Image::named("catg_default_on", { kGroupButtonSide, kGroupButtonSide }));
                    button->setImagePosition(ui::ImagePosition::ImageOverlaps);
                    button->setTitle(groups[k]->name());
                } else {
                    button->setTitle({});
                }
            }
            if (label)
                label->setStringValue(groups[k]->name());
        }
        break;
    }
    }

    size_t matched = 0;
    for (const auto& preset : list)
        if (preset && std::any_of(m_presets.begin(), m_presets.end(), [&](const PresetRef& shown) {
                return shown && preset->isEqualTo(*shown);
            }))
            ++matched;
    if (!(list.size() == m_presets.size() && matched == list.size())) {
        m_presets = VXPresetService::sortPresets(list);
        // The grid's selection named a place in the old list: a click on whatever lands
        // there now must apply it.
        if (m_collectionView)
            withoutGridDelegate([&] { m_collectionView->deselectAll(); });
        thumbnailManager()->updateThumbnails(false);
    }
    showStrip(!m_presets.empty());
}

void VXPresetViewController::showStrip(bool show)
{
    if (auto empty = alertTextField.lock())
        empty->setHidden(show);
    if (m_scrollView)
        m_scrollView->setHidden(!show);
}

void VXPresetViewController::presetPackDidAdd(const std::string& identifier)
{
    auto chooser = presetGroupSelectionController();
    chooser->setGroups(VXPresetService::loadGroups());
    // The new pack's group is shown, wherever the engine lists it among the groups.
    int64_t index = 4;
    const auto& groups = chooser->groupsWithoutCustom();
    for (size_t k = 0; k < groups.size(); ++k)
        if (groups[k] && groups[k]->identifier() == identifier)
            index = 4 + static_cast<int64_t>(k);
    chooser->setSelectedIndex(index);
    m_presetGroupIndex = index;
    refill(index);
}

void VXPresetViewController::presetAdded()
{
    presetGroupSelectionController()->setGroups(VXPresetService::loadGroups());
    refill(m_presetGroupIndex);
}

void VXPresetViewController::updateGroupCount()
{
    auto chooser = presetGroupSelectionController();
    auto fresh = VXPresetService::loadGroups();
    const size_t shown = chooser->groups().size();
    int64_t shift = 0;
    if (fresh.size() < shown)
        shift = m_presetGroupIndex < 5 ? 0 : -1;
    else if (fresh.size() > shown)
        shift = m_presetGroupIndex < 4 ? 0 : 1;
    if (fresh.size() != shown) {
        if (shift != 0)
            chooser->setSelectedIndex(m_presetGroupIndex + shift);
        chooser->setGroups(std::move(fresh));
        if (shift != 0)
            setPresetGroupIndex(m_presetGroupIndex + shift);
    }
    refill(m_presetGroupIndex);
}

// --- The strip

void VXPresetViewController::buildStrip()
{
    setPresetGroupIndex(static_cast<int64_t>(m_selectedGroupEnumItem));
    refill(m_presetGroupIndex);
    auto container = collectionContainer.lock();
    if (!container)
        return;
    // A second load in the same document replaces the strip.
    if (m_scrollView)
        m_scrollView->removeFromSuperview();
    auto [grid, scroll] = VXPresetCollectionView::createInScrollView(view()->bounds());
    m_collectionView = grid;
    m_scrollView = scroll;
    grid->registerItem(kCellIdentifier, [] { return VXPresetCellController::create(); });
    grid->setDataSource(self());
    grid->setDelegate(self());
    // The grid lays items out while its delegate is detached too: the size is its own.
    grid->setItemSize({ VXPresetCellController::kWidth, VXPresetCellController::kHeight });
    grid->setSectionInset({ 0, kLeftContentOffset, 0, 0 });
    grid->setMinimumInteritemSpacing(kItemMargin);
    grid->setMinimumLineSpacing(10);
    grid->setVisibleContentInsets({ 0, 0, 0, kRightCoveredWidth });
    scroll->setWantsLayer(true);
    scroll->layer()->setBackgroundColor(stripBackground());
    container->addContentWithFitToSize(scroll);
    QWCommon::applyScroller(2, scroll);
    auto insets = scroll->scrollerInsets();
    insets.bottom += 7;
    scroll->setScrollerInsets(insets);
    grid->reloadData();
    if (!m_presets.empty()) {
        showStrip(true);
        thumbnailManager()->updateThumbnails(false);
    } else {
        showStrip(false);
    }
}

size_t VXPresetViewController::numberOfItemsInSection(ui::CollectionView&, size_t)
{
    return m_presets.size();
}

std::optional<ui::Size> VXPresetViewController::sizeForItemsInSection(ui::CollectionView&, size_t)
{
    return ui::Size { VXPresetCellController::kWidth, VXPresetCellController::kHeight };
}

ui::CollectionViewItemPtr VXPresetViewController::itemForIndexPath(ui::CollectionView& view, ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<VXPresetCellController>(view.makeItemWithIdentifier(kCellIdentifier, path));
    if (!cell || path.item >= m_presets.size())
        return cell;
    configureCell(cell, path.item);
    if (!view.selectionIndexPaths().empty() && *view.selectionIndexPaths().begin() == path)
        cellRemapped(cell);
    return cell;
}

void VXPresetViewController::configureCell(const std::shared_ptr<VXPresetCellController>& cell, size_t index)
{
    const auto& preset = m_presets[index];
    // The delegate comes last: a cell handed out again must not exchange amounts with the
    // layer for the preset it showed before.
    cell->setDelegate(nullptr);
    cell->setPushed(false);
    cell->setRepresentedObject(preset);
    cell->setIsFavorite(preset->isFavorite());
    cell->setIndex(index);
    cell->setEditable(preset->isInContainersGroup());
    if (auto image = cell->imageView.lock()) {
        image->setImage({});
        image->setHidden(true);
    }
    cell->setDelegate(self());
    const bool pushed = m_selectedPresetUUID && preset->isAssociatedWithUUID(*m_selectedPresetUUID);
    // Handing out the applied preset's cell shows the layer's amount; it does not move the
    // layer to whatever this copy of the preset remembered.
    auto p = processor();
    if (auto layer = p ? p->activeLayer() : nullptr; pushed && layer && layer->presetUUID() == preset->uuid())
        preset->setAmount(static_cast<float>(layer->amount()));
    cell->setPushed(pushed);
    requestThumbnail(cell);
}

void VXPresetViewController::requestThumbnail(const std::shared_ptr<VXPresetCellController>& cell)
{
    auto preset = cell ? cell->representedObject() : nullptr;
    if (!preset)
        return;
    std::weak_ptr<VXPresetCellController> weakCell = cell;
    thumbnailManager()->thumbnailForPreset(preset, processor(), [weakCell, preset](const gfx::Image& picture) {
        auto cell = weakCell.lock();
        // A cell handed out again for another preset meanwhile keeps its own picture.
        if (!cell || cell->representedObject() != preset)
            return;
        auto image = cell->imageView.lock();
        if (!image)
            return;
        image->setImage(picture);
        image->setAlphaValue(0);
        image->setHidden(false);
        image->animator().setAlphaValue(1);
    });
}

// --- Group chooser

void VXPresetViewController::groupAction(ui::Control&)
{
    if (m_presetGroupsPopoverController) {
        closeGroupsPopover();
        return;
    }
    auto button = groupButton.lock();
    auto anchor = button ? button->superview() : nullptr;
    auto window = view() ? view()->window() : nullptr;
    if (!button || !anchor || !window)
        return;
    auto chooser = presetGroupSelectionController();
    chooser->setGroups(VXPresetService::loadGroups());
    auto popover = std::make_shared<VXSuperPopoverController>(chooser, window);
    QWCommon::setupPopoverController(popover);
    popover->setPopoverOffsetsFromPositionView({ -26, 4, 4, 4 });
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    popover->setCloseCallback([weakSelf] {
        auto panel = weakSelf.lock();
        if (!panel)
            return;
        if (auto b = panel->groupButton.lock())
            b->setPushed(false);
        panel->m_presetGroupsPopoverController.reset();
    });
    m_presetGroupsPopoverController = popover;
    button->setPushed(true);
    popover->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionUp, true);
}

void VXPresetViewController::showGroupsPopover()
{
    if (auto button = groupButton.lock())
        groupAction(*button);
}

void VXPresetViewController::closeGroupsPopover()
{
    auto popover = m_presetGroupsPopoverController;
    m_presetGroupsPopoverController.reset();
    if (auto button = groupButton.lock())
        button->setPushed(false);
    if (popover)
        popover->forceClosePopover(nullptr);
}

void VXPresetViewController::deleteGroup(int64_t index)
{
    auto chooser = presetGroupSelectionController();
    const auto& groups = chooser->groupsWithoutCustom();
    if (index < 4 || static_cast<size_t>(index - 4) >= groups.size())
        return;
    auto group = groups[static_cast<size_t>(index - 4)];
    auto window = view() ? view()->window() : nullptr;
    auto alert = std::make_shared<ui::Alert>();
    alert->setAlertStyle(ui::AlertStyle::Warning);
    alert->setMessageText(VXSLocalization::stringWithFormat("%@ '%@'?", { localized("Are you sure you want to remove"),
                                                                          group->name() }));
    alert->setInformativeText(VXSLocalization::stringWithFormat(
        localized("The category and all the presets will be removed.\nYou can always add these presets again by moving "
                  ".%@ over the <BundleDisplayName> icon."),
        { std::string("vxsolpack") }));
    alert->addButtonWithTitle(localized("Yes"));
    alert->addButtonWithTitle(localized("Cancel"));
    auto popover = m_presetGroupsPopoverController;
    if (popover)
        popover->setSkipMouseAndKeyEventsHandling(true);
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    auto answered = [weakSelf, group, popover](int response) {
        if (popover)
            popover->setSkipMouseAndKeyEventsHandling(false);
        auto panel = weakSelf.lock();
        if (!panel || response != ui::AlertFirstButtonReturn)
            return;
        VXPresetService::deleteGroup(group);
        panel->updateGroupCount();
        panel->closeGroupsPopover();
    };
    if (window)
        alert->beginSheetModalForWindow(window, answered);
    else
        answered(alert->runModal());
}
