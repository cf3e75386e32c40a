#pragma once

#include "Application/UserStories/Preview/Controllers/Compare/VXCompareAdditionalToolbar.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSSplitLineView.h"
#include "Common/VXViewController.h"

#include <cstdint>
#include <limits>
#include <memory>

class VXPreviewAdditionalToolbar;
class VXSplitCompareLabel;

// The before/after compare: the main canvas with the edited render, and over its left part,
// cut at a split line the user drags, the second canvas with the unedited render (the
// curtain); or the two canvases side by side, before on the left (the vertical split).
class VXSCompareViewController : public VXViewController,
                                 public VXSSplitLineViewProtocol,
                                 public VXCompareAdditionalToolbarDelegate {
public:
    struct PositionRange {
        uint64_t location = 0;
        uint64_t length = std::numeric_limits<uint64_t>::max();
        bool operator==(const PositionRange&) const = default;
    };
    static constexpr double defaultSplitFactor = 0.5;

    VXSCompareViewController();
    explicit VXSCompareViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel);

    void loadView() override;
    void viewDidLoad() override;
    void commonInit();

    // 0 off, 1 split compare; any other value shows the split line without the second canvas.
    uint64_t compareMode() const { return m_compareMode; }
    void setCompareMode(uint64_t mode);
    bool beforeAfterLabelsVisible() const { return m_beforeAfterLabelsVisible; }
    void setBeforeAfterLabelsVisible(bool visible);
    ui::Rect mainViewContentFrame() const { return m_mainViewContentFrame; }
    void setMainViewContentFrame(ui::Rect frame);
    double splitFactor() const { return m_splitFactor; }
    void setSplitFactor(double factor);
    void resetSplitFactor() { setSplitFactor(defaultSplitFactor); }
    PositionRange positionRange() const { return m_positionRange; }
    void setPositionRange(PositionRange range);

    ui::ViewPtr mainView() const { return m_mainView.lock(); }
    void setMainView(const ui::ViewPtr& view);
    ui::ViewPtr compareView() const { return m_compareView.lock(); }
    void setCompareView(const ui::ViewPtr& view);

    void updateSplitLineRange();
    void updateSplitLinePositionConstraintAnimated(bool animated);
    void updateScaleFactorWithSplitLinePosition(double x);
    void refreshViews() { validateCompareViewVisibility(); }
    void validateCompareViewVisibility();
    // The split line's centre relative to the centre of the controller's view.
    double splitLineCenterOffset() const { return m_lineCenterOffset; }

    void splitLineViewHandleMouseDown(VXSSplitLineView& view, const ui::Event& event) override;
    void splitLineViewHandleMouseDragged(VXSSplitLineView& view, const ui::Event& event) override;

    // The vertical split: while compare is on, each canvas has its own half of the view.
    bool isSideBySide() const { return m_sideBySide; }
    void setSideBySide(bool sideBySide);
    void curtainModeDidClick(bool pushed) override;
    void verticalModeDidClick(bool pushed) override;
    std::shared_ptr<VXSplitCompareLabel> beforeLabel() const { return m_beforeLabel; }
    std::shared_ptr<VXSplitCompareLabel> afterLabel() const { return m_afterLabel; }
    // The toolbar strip at the top of the canvas, showing the split modes while compare is on.
    std::shared_ptr<VXPreviewAdditionalToolbar> additionalToolbar() const { return m_additionalToolbar; }
    std::shared_ptr<VXCompareAdditionalToolbar> compareAdditionalToolbar() const { return m_compareAdditionalToolbar; }

    ui::ViewPtr mainViewContainer() const { return m_mainViewContainer; }
    ui::ViewPtr compareViewContainer() const { return m_compareViewContainer; }
    std::shared_ptr<VXSSplitLineView> splitLineView() const { return m_splitLineView; }
    ui::ViewPtr beforeAfterLabelsContainer() const { return m_beforeAfterLabelsContainer; }

private:
    // Places the split line and the edge of the compare container for the current offset.
    void layoutSplit(bool animated);
    bool quickCompareEnabled() const;

    ui::ViewPtr m_mainViewContainer;
    ui::ViewPtr m_compareViewContainer;
    std::shared_ptr<VXSSplitLineView> m_splitLineView;
    ui::ViewPtr m_beforeAfterLabelsContainer;
    std::shared_ptr<VXSplitCompareLabel> m_beforeLabel;
    std::shared_ptr<VXSplitCompareLabel> m_afterLabel;
    bool m_sideBySide = false;
    std::shared_ptr<VXPreviewAdditionalToolbar> m_additionalToolbar;
    std::shared_ptr<VXCompareAdditionalToolbar> m_compareAdditionalToolbar;
    void showCompareToolbar(bool shown);
    std::weak_ptr<ui::View> m_mainView;
    std::weak_ptr<ui::View> m_compareView;

    uint64_t m_compareMode = 0;
    double m_splitFactor = defaultSplitFactor;
    PositionRange m_positionRange;
    bool m_beforeAfterLabelsVisible = true;
    ui::Rect m_mainViewContentFrame;
    double m_lineCenterOffset = 0;
};
