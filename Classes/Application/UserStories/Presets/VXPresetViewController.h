#pragma once

#include "Application/UserStories/Main/VXPresetProtocol.h"
#include "Application/UserStories/Presets/VXPresetCellController.h"
#include "Application/UserStories/Presets/VXThumbnailManager.h"
#include "Common/VXViewController.h"

#include "Lists/CollectionView.h"
#include "NotificationCenter.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class Control;
class ScrollView;
class TextField;
class View;
}
class VXAbstractButton;
class VXContainer;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetCollectionView;
class VXPresetGroupSelectionController;
class VXPresetModelProtocol;
class VXSuperPopoverController;

// The presets strip under the canvas: the presets of one group as cells with what each
// would do to the picture, a group button on the left that opens the group chooser, and
// the link between the strip and the active layer: a click puts the preset's filters on
// the layer as one history step, the applied cell's slider sets the layer's amount, the
// star marks favourites, and the applied preset stays marked as layers, presets and
// history change. Main thread only.
class VXPresetViewController : public VXViewController,
                               public virtual VXPresetProtocol,
                               public VXPresetCellControllerDelegate,
                               public VXThumbnailManagerDelegate,
                               public ui::CollectionViewDataSource,
                               public ui::CollectionViewDelegate {
public:
    using PresetRef = std::shared_ptr<VXPresetModelProtocol>;

    static constexpr const char* kCellIdentifier = "VXPresetCellController";
    static constexpr double kLeftContentOffset = 139;
    static constexpr double kRightCoveredWidth = 140;
    static constexpr double kItemMargin = 3;
    // Where "get more" leads.
    static constexpr const char* kPresetPacksPageAddress = "https://solvane.app/presets";

    VXPresetViewController();
    ~VXPresetViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;

    // --- VXPresetProtocol
    bool visible() const override { return m_visible; }
    void setVisible(bool visible) override { m_visible = visible; }
    int64_t presetGroupIndex() const override { return m_presetGroupIndex; }
    // Index 3 opens the preset packs page and keeps the group shown.
    void setPresetGroupIndex(int64_t index) override;
    std::shared_ptr<VXPresetOutProtocol> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXPresetOutProtocol>& delegate) override { m_delegate = delegate; }

    // --- State
    const std::vector<PresetRef>& presets() const { return m_presets; }
    uint64_t selectedGroupEnumItem() const { return m_selectedGroupEnumItem; }
    const std::optional<std::string>& selectedPresetUUID() const { return m_selectedPresetUUID; }
    bool canReload() const { return m_canReload; }
    bool needUpdateGroupCount() const { return m_needUpdateGroupCount; }
    std::shared_ptr<VXPresetCollectionView> collectionView() const { return m_collectionView; }
    std::shared_ptr<VXThumbnailManager> thumbnailManager();
    std::shared_ptr<VXPresetGroupSelectionController> presetGroupSelectionController();
    std::shared_ptr<VXSuperPopoverController> presetGroupsPopoverController() const { return m_presetGroupsPopoverController; }
    std::shared_ptr<VXImageLayerProtocol> activeLayer() const { return m_activeLayer.lock(); }
    std::shared_ptr<VXImageLayerProtocol> transformLayer() const { return m_transformLayer.lock(); }
    // How many thumbnail refreshes have reached the strip.
    int finishedThumbnailUpdates() const { return m_finishedThumbnailUpdates; }
    // The cell shown for a preset's position, if it is visible.
    std::shared_ptr<VXPresetCellController> cellAtIndex(size_t index) const;

    // --- Actions
    void groupAction(ui::Control& sender);
    void showGroupsPopover();
    // The application became active: check the number of groups (now, or once the strip
    // may refresh again).
    void applicationDidBecomeActive();
    // Compares the shown groups with the stored ones and keeps the same group on screen.
    void updateGroupCount();

    // --- Layer tracking
    void setActiveLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    void setTransformLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);

    // --- Grid data source and delegate
    size_t numberOfItemsInSection(ui::CollectionView& view, size_t section) override;
    ui::CollectionViewItemPtr itemForIndexPath(ui::CollectionView& view, ui::IndexPath path) override;
    std::optional<ui::Size> sizeForItemsInSection(ui::CollectionView&, size_t) override;
    void selectionDidChange(ui::CollectionView& view) override;

    // --- Cell delegate
    void presetCellUpdateClicked(VXPresetCellController& cell) override;
    void presetCellFavoriteDidClick(VXPresetCellController& cell, bool flag) override;
    void presetCellOpacityDidChange(VXPresetCellController& cell, double value, bool lastChange) override;
    bool respondsToPresetCellOpacityDidSet() const override { return true; }
    double presetCellOpacityDidSet(VXPresetCellController& cell, bool flag) override;

    // --- Thumbnail manager delegate
    bool thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&) override;
    bool thumbnailManagerShouldBeginUpdate(VXThumbnailManager&) override { return m_canReload; }
    void thumbnailManagerWillBeginUpdate(VXThumbnailManager&) override { m_canReload = true; }
    std::shared_ptr<VXImageProcessorProtocol> thumbnailManagerWantsImageProcessor(VXThumbnailManager&) override;
    void thumbnailManagerDidFinishUpdate(VXThumbnailManager&) override;

    // Outlets.
    std::weak_ptr<VXContainer> collectionContainer;
    std::weak_ptr<ui::View> groupContainer;
    std::weak_ptr<VXAbstractButton> groupButton;
    std::weak_ptr<ui::TextField> groupLabel;
    std::weak_ptr<ui::TextField> alertTextField;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    std::shared_ptr<VXPresetViewController> self();
    void chooseGroupAtStartUp();
    void registerObservers();
    void refill(int64_t index);
    void showStrip(bool show);
    void buildStrip();
    void configureCell(const std::shared_ptr<VXPresetCellController>& cell, size_t index);
    void requestThumbnail(const std::shared_ptr<VXPresetCellController>& cell);
    void deleteGroup(int64_t index);
    void closeGroupsPopover();
    void presetPackDidAdd(const std::string& identifier);
    void presetAdded();

    // Applying and selection.
    void applyPresetAtIndex(size_t index);
    void cellRemapped(const std::shared_ptr<VXPresetCellController>& cell);
    void resetSelection();
    void selectPreset(const PresetRef& preset);
    void unpushVisibleCells();
    void bringSelectionInLine();
    void activeLayerDidChange();
    void layerPresetDidSet(const base::Notification& notification);
    void historyStateDidRestore(const base::Notification& notification);
    void layerAmountDidChange();
    void observeLayersBelowActiveLayer();
    void withoutGridDelegate(const std::function<void()>& work);
    std::optional<size_t> indexOfPreset(const VXPresetModelProtocol& preset) const;

    std::weak_ptr<VXPresetOutProtocol> m_delegate;
    std::vector<PresetRef> m_presets;
    int64_t m_presetGroupIndex = -1;
    uint64_t m_selectedGroupEnumItem = 0;
    std::optional<std::string> m_selectedPresetUUID;
    bool m_canReload = false;
    bool m_needUpdateGroupCount = false;
    bool m_visible = false;
    bool m_startedUp = false;
    int m_finishedThumbnailUpdates = 0;
    std::shared_ptr<VXPresetCollectionView> m_collectionView;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<VXThumbnailManager> m_thumbnailManager;
    std::shared_ptr<VXPresetGroupSelectionController> m_presetGroupSelectionController;
    std::shared_ptr<VXSuperPopoverController> m_presetGroupsPopoverController;
    std::weak_ptr<VXImageLayerProtocol> m_activeLayer;
    std::weak_ptr<VXImageLayerProtocol> m_transformLayer;
    std::vector<std::weak_ptr<VXImageLayerProtocol>> m_layersBelow;
    std::weak_ptr<base::Object> m_observedProcessor;
};
