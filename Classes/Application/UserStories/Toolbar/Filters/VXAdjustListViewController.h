#pragma once

#include "VXAdjustListProtocol.h"

#include "Common/VXViewController.h"
#include "Controls/Control.h"
#include "LayoutConstraint.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXSOutlineView.h"

#include <memory>
#include <vector>

class VXAbstractButton;
class VXAdjustListHeaderController;
class VXAdjustViewController;
class VXContainer;
class VXImageLayerProtocol;
class VXToolbarHeaderProtocol;
class VXWorkspaceSelectionProtocol;

// The row after the filters: its button opens the filter picker while the engine accepts
// another filter.
class VXAddFilterViewController : public VXViewController {
public:
    VXAddFilterViewController();
    ~VXAddFilterViewController() override;

    std::weak_ptr<VXAbstractButton> addFilterButton;

    void viewDidLoad() override;
    void onLayersHaveBeenChanged();
    void addFilterAction(ui::Control& sender);
};

// The filters of the document's active layer, one block per filter (its header over its
// body) and the add-filter row, in the pooled outline. The pool starts with 50 filter slots
// and grows when a layer holds more filters, so that none goes unseen. Bursts of engine
// changes are coalesced into one reconfiguration 0.1 s after the last, deferred while the
// panels animate or the filters panel is hidden.
class VXAdjustListViewController : public VXViewController,
                                   public VXAdjustListProtocol,
                                   public VXSOutlineViewDataSource,
                                   public VXSOutlineViewDelegate {
public:
    static constexpr size_t kInitialPoolSize = 50;
    static constexpr double kReconfigureDelay = 0.1;

    VXAdjustListViewController();
    ~VXAdjustListViewController() override;

    // Outlets.
    std::weak_ptr<VXSOutlineView> outlineView;
    std::weak_ptr<VXContainer> headerContainer;
    std::weak_ptr<VXContainer> workspaceContainer;
    // A shadow under the header, shown while the list is scrolled down.
    std::weak_ptr<ui::View> shadowImageView;
    // The panel's grey where the list is pulled past its top; its height follows the pull.
    std::weak_ptr<ui::View> topBackgroundView;
    ui::LayoutConstraintPtr outlineViewTopBackgroundHeightConstraint;

    // The bar of commands over the filters and the workspace selector beside it.
    std::shared_ptr<VXToolbarHeaderProtocol> header;
    std::shared_ptr<VXWorkspaceSelectionProtocol> workspace;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;

    // Filter slots now in the pool (the add row comes after them).
    size_t poolSize() const { return m_headers.size(); }
    const std::vector<std::shared_ptr<VXAdjustListHeaderController>>& headers() const { return m_headers; }
    std::shared_ptr<VXAdjustViewController> bodyOfHeader(size_t index) const;
    std::shared_ptr<VXAddFilterViewController> addFilterRow() const { return m_addRow; }
    // Reconfigurations done so far.
    size_t reconfigureCount() const { return m_reconfigureCount; }
    bool scheduledScrollToBottomAfterReconfigure() const { return m_scrollToBottom; }

    void viewDidLoad() override;
    void viewDidAppear() override;
    void configOutlineView();
    void configNotification();
    void boundsDidChange(const base::Notification& notification);
    void outlineViewDidChangeStateScrollNotification(const base::Notification& notification);
    void configHeader();
    void addObservers();
    void removeObservers();
    void activeLayerDidChange();
    void scheduleReconfigureOutlineView();
    // Re-binds every pooled row now (growing the pool first when needed).
    void reconfigure();

    // VXSOutlineViewDataSource / Delegate
    size_t outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    size_t outlineViewNumberOfChildrenOfItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    VXSOutlineItem outlineViewChildOfItem(VXSOutlineView&, size_t index, const VXSOutlineItem& item) override;
    bool outlineViewIsViewHiddenForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    bool outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem& item) override;
    bool outlineViewPassDragEventsToSuperview(VXSOutlineView&, const VXSOutlineItem& item) override;
    double outlineViewBottomOffsetForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    std::optional<size_t> outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    void outlineViewReconfigureItem(VXSOutlineView&, const VXSOutlineItem& item, size_t index) override;
    ui::ViewPtr outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    std::optional<double> outlineViewHeightOfItem(VXSOutlineView&, const VXSOutlineItem& item) override;
    void outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t from, const VXSOutlineItem&, size_t to) override;
    void outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t index) override;

private:
    std::shared_ptr<VXImageLayerProtocol> activeLayer() const;
    void ensurePool(size_t filters);
    void scrollToBottom();
    void appTransitEnd();
    // Scrolls back a header cut by the list's top edge so that it shows whole.
    void showCutHeaderWhole();

    std::vector<std::shared_ptr<VXAdjustListHeaderController>> m_headers;
    std::vector<std::shared_ptr<VXAdjustViewController>> m_bodies;
    std::shared_ptr<VXAddFilterViewController> m_addRow;
    std::weak_ptr<VXImageLayerProtocol> m_observedLayer;
    base::RunLoop::TimerId m_reconfigureTimer = 0;
    size_t m_reconfigureCount = 0;
    bool m_scrollToBottom = false;
    void updateHeaderShadow();
    // How far the list is scrolled down (negative while pulled past its top).
    double scrollOffset() const;
    bool m_listOverflows = false;
    double m_shadowAlpha = 0;
    bool m_scrollToTopOnReconfigure = false;
};
