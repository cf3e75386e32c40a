#pragma once

#include "Color.h"
#include "Controls/Control.h"
#include "View.h"

#include <functional>
#include <memory>
#include <vector>

class VXBackgroundView;
class VXNumbersBarCell;

class VXNumbersBarCellDelegate {
public:
    virtual ~VXNumbersBarCellDelegate() = default;
    virtual void cellStateDidChage(VXNumbersBarCell& cell) = 0;
};

class VXNumbersBarViewDelegate {
public:
    virtual ~VXNumbersBarViewDelegate() = default;
    virtual void selectedCellCountDidChange(long count) = 0;
};

// One numbered zone of the bar, grey at its intensity; a click selects or deselects it.
class VXNumbersBarCell : public ui::View {
public:
    explicit VXNumbersBarCell(ui::Rect frame = {});

    long number() const { return m_number; }
    void setNumber(long number) { m_number = number; setNeedsDisplay(true); }
    double backgroundIntensity() const { return m_backgroundIntensity; }
    void setBackgroundIntensity(double intensity) { m_backgroundIntensity = intensity; setNeedsDisplay(true); }
    // Selected.
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; setNeedsDisplay(true); }
    bool mouseOver() const { return m_mouseOver; }

    // Not owned: the bar that holds the cell (it clears this when it goes away).
    VXNumbersBarCellDelegate* delegate = nullptr;
    // Runs when the pointer enters or leaves an unselected, visible cell.
    std::function<void()> callback;

    void updateTrackingAreas() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event&) override { }
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    void pointerDidMove(bool inside);

    long m_number = 0;
    double m_backgroundIntensity = 0;
    bool m_enabled = false;
    bool m_mouseOver = false;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};

// A row of eleven numbered zone cells from dark to light. Unselected cells and the
// background are invisible until shown; selected cells stay. Subclasses may put their own
// cells in place with setCells().
class VXNumbersBarView : public ui::Control, public VXNumbersBarCellDelegate {
public:
    // initWithFrame: the background view and the cells laid out for the frame.
    static std::shared_ptr<VXNumbersBarView> create(ui::Rect frame);
    // Bare; create() (or a subclass) adds the background and the cells.
    explicit VXNumbersBarView(ui::Rect frame = {});
    ~VXNumbersBarView() override;

    // The eleven zone colours, shared by all bars; their count is the number of cells.
    static const std::vector<gfx::Color>& contentColors();

    const std::vector<std::shared_ptr<VXNumbersBarCell>>& cells() const { return m_cells; }
    void setCells(std::vector<std::shared_ptr<VXNumbersBarCell>> cells);
    std::shared_ptr<VXBackgroundView> backgroundView() const { return m_backgroundView; }
    std::weak_ptr<VXNumbersBarViewDelegate> delegate;

    void positionCells();
    void showUnactiveNumbersBarCells();
    void hideUnactiveNumbersBarCells();
    // Deselects every cell without telling the delegate.
    void resetCells();

    void cellStateDidChage(VXNumbersBarCell& cell) override;

    std::vector<std::shared_ptr<VXNumbersBarCell>> activeCells() const;
    std::vector<std::shared_ptr<VXNumbersBarCell>> selectedCells() const;
    std::vector<std::shared_ptr<VXNumbersBarCell>> unselectedCells() const;

    // Clicks between the cells are swallowed.
    void mouseDown(const ui::Event&) override { }
    void mouseUp(const ui::Event&) override { }
    void mouseDragged(const ui::Event&) override { }

protected:
    void configureBackgroundView();

private:

    std::vector<std::shared_ptr<VXNumbersBarCell>> m_cells;
    std::shared_ptr<VXBackgroundView> m_backgroundView;
};
