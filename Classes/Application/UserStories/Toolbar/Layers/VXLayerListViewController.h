#pragma once

#include "Service/Services/VXKeyEventService.h"
#include "VXLayerListProtocol.h"
#include "VXLayersListHeaderController.h"

#include "Common/VXViewController.h"
#include "VXSOutlineView.h"

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VXContainer;
class VXImageLayerProtocol;
class VXLayerViewController;
class VXTrackingView;

// The document's layer stack, top layer first, one row per layer, under its header. Clicks,
// Shift- and Command-clicks, Shift+arrows and drags change the engine's active layer,
// edited layer and layer order and the list's own multi-selection.
class VXLayerListViewController : public VXViewController,
                                  public VXLayerListProtocol,
                                  public VXSOutlineViewDataSource,
                                  public VXSOutlineViewDelegate,
                                  public VXLayersListHeaderDelegate {
public:
    static constexpr uint64_t kShiftKeyMask = 0x20000;
    static constexpr uint64_t kCommandKeyMask = 0x100000;

    // The selection as the list keeps it: engine indexes (0 = bottom).
    struct Selection {
        std::set<size_t> indexes;
        long active = -1;
        long lastClicked = -1;
        bool operator==(const Selection&) const = default;
    };
    // A click on the layer at index clicked with the modifier flags.
    static Selection selectionAfterClick(Selection selection, size_t clicked, uint64_t modifierFlags);
    // Shift+Up (up) or Shift+Down over a stack of count layers.
    static Selection selectionAfterArrow(Selection selection, bool up, size_t count);

    VXLayerListViewController();
    ~VXLayerListViewController() override;

    // Outlets.
    std::weak_ptr<VXSOutlineView> outlineView;
    std::weak_ptr<VXContainer> headerContainer;
    // The panel's own view: it tells when the pointer comes in and goes out.
    std::weak_ptr<VXTrackingView> trackingView;
    std::shared_ptr<VXLayersListHeaderProtocol> header;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    std::shared_ptr<VXLayerListOutProtocol> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXLayerListOutProtocol>& d) override { m_delegate = d; }
    const std::set<size_t>& selectedLayerIdxs() const override { return m_selectedLayerIdxs; }
    void setSelectedLayerIdxs(std::set<size_t> indexes) { m_selectedLayerIdxs = std::move(indexes); }
    long lastClickedLayerIdx() const { return m_lastClickedLayerIdx; }

    void viewDidLoad() override;
    void configOutlineView();
    void configHeader();
    void configNotification();
    void reload();
    size_t convertIndex(size_t index) const;
    // The rows shown now, top first.
    std::vector<std::shared_ptr<VXLayerViewController>> rows() const;

    // A click on row (0 = top) with the modifier flags.
    void didSelectRow(size_t row, uint64_t modifierFlags);
    void keyArrowPressed(bool up);
    void removeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    void removeSelectedLayers() override;

    // VXSOutlineViewDataSource / Delegate
    size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, size_t index, const VXSOutlineItem& item) override;
    bool outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem&) override { return true; }
    double outlineViewBottomOffsetForItem(VXSOutlineView&, const VXSOutlineItem&) override { return -5.0; }
    ui::ViewPtr outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    void outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t from, const VXSOutlineItem&, size_t to) override;
    void outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t index) override;

private:
    void observeProcessor();
    void editedLayerDidChange();
    void layersListDidChange();
    Selection currentSelection() const;
    void apply(const Selection& selection);

    std::weak_ptr<VXLayerListOutProtocol> m_delegate;
    std::set<size_t> m_selectedLayerIdxs;
    long m_lastClickedLayerIdx = -1;
    std::shared_ptr<VXImageLayerProtocol> m_editedLayer;
    std::vector<std::shared_ptr<VXLayerViewController>> m_rows;
};
