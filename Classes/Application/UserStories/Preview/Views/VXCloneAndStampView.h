#pragma once

#include "Common/VXMouseEventTrackingView.h"

#include "Application.h"
#include "Cursor.h"
#include "NotificationCenter.h"

#include <cstdint>
#include <memory>

class VXCloneAndStampView;
class VXDuvoVuzoda;

// What the clone and stamp overlay reports; every point is in the overlay's coordinates.
class VXCloneAndStampViewDelegate {
public:
    virtual ~VXCloneAndStampViewDelegate() = default;
    // view:chooseClonePoint: (the sender keyword is dropped, as the message has no view).
    virtual void viewChooseClonePoint(VXCloneAndStampView& view, ui::Point point) = 0;
    virtual void viewChooseStampPoint(VXCloneAndStampView& view, ui::Point point) = 0;
    virtual void viewBeginDrawAtPoint(VXCloneAndStampView& view, ui::Point point) = 0;
    virtual void viewDrawToPoint(VXCloneAndStampView& view, ui::Point point, double pressure) = 0;
    virtual void viewEndDrawAtPoint(VXCloneAndStampView& view, ui::Point point) = 0;
    // Optional.
    virtual void viewMoveToPoint(VXCloneAndStampView&, ui::Point) { }
    virtual void viewOptionFlagDidChange(VXCloneAndStampView&, bool) { }
    // The pointer left the overlay, or its window stopped being the key window: no more
    // hovering until it moves over the overlay again.
    virtual void viewPointerDidLeave(VXCloneAndStampView&) { }
    virtual void cloneAndStampViewMagnifyWithEvent(const ui::Event&) { }
    virtual void viewSmartZoom(VXCloneAndStampView&, const ui::Event&) { }
};

// The transparent input view over the canvas while clone and stamp is open. It paints
// nothing: it picks the cursor (the source picker or the brush circle), drives the twin
// cursor that marks where pixels are copied from, follows the Option key and turns
// presses, drags and hovering into delegate messages.
//
// Modes (set by the owner from the processor's points): 0 no source yet, the next press
// chooses it; 1 source chosen, the next press chooses the target and starts painting;
// 2 both chosen, presses paint. Other values: no tool input.
//
// A press with Alt (Option) or Ctrl (Command) held chooses the source in any mode. Window
// managers commonly keep Alt-clicks and Alt-drags for moving windows, so the Alt-click never
// reaches the application there; Ctrl-click is the way that always does. While either key
// is held the overlay counts as "Option pressed": the source picker shows and the stamp
// preview goes.
class VXCloneAndStampView : public VXMouseEventTrackingView {
public:
    explicit VXCloneAndStampView(ui::Rect frame = {});
    ~VXCloneAndStampView() override;

    std::shared_ptr<VXCloneAndStampViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXCloneAndStampViewDelegate>& delegate) { m_delegate = delegate; }

    int mode() const { return m_mode; }
    void setMode(int mode);
    bool isEraseMode() const { return m_eraseMode; }
    void setEraseMode(bool erase);
    bool isAdjustMode() const { return m_adjustMode; }
    void setAdjustMode(bool adjust);
    double brushRadius() const { return m_brushRadius; }
    void setBrushRadius(double radius);
    double softness() const { return m_softness; }
    void setSoftness(double softness);
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity);
    ui::Rect workingRegion() const { return m_workingRegion; }
    void setWorkingRegion(ui::Rect region);
    ui::Point clonePoint() const { return m_clonePoint; }
    void setClonePoint(ui::Point point);
    ui::Point stampPoint() const { return m_stampPoint; }
    void setStampPoint(ui::Point point);
    ui::Point currentPosition() const { return m_currentPosition; }
    void setCurrentPosition(ui::Point point);
    bool forceHideDuvoVuzoda() const { return m_forceHideDuvoVuzoda; }
    void setForceHideDuvoVuzoda(bool hide);
    bool isOptionPressed() const { return m_optionPressed; }
    // Whether a press with these modifier keys chooses the source (Alt or Ctrl held).
    static bool choosesSource(uint64_t modifierFlags);
    void setOptionPressed(bool pressed);
    bool popoverShown() const { return m_popoverShown; }
    void setPopoverShown(bool shown) { m_popoverShown = shown; }
    bool isCursorRectsDisabled() const { return m_cursorRectsDisabled; }

    // The brush circle (made on first use, dropped on every brush change) and the source
    // picker ("clon_cursor", hot spot at its centre).
    ui::CursorPtr brushCursor();
    ui::CursorPtr selectClonePointCursor();
    void showBrushCursor();
    // The twin cursor, made (and its helper started) on first use: when the tool first
    // needs it, never in a window that does not clone.
    std::shared_ptr<VXDuvoVuzoda> duvoVuzoda();
    // Where the twin cursor stands (view coordinates): on the source in mode 1, at the
    // pointer moved by the source offset in mode 2.
    ui::Point twinPoint() const;
    // Whether the local monitor (pointer moves and modifier keys) is installed.
    bool hasEventsMonitor() const { return m_monitor != nullptr; }

    ui::Point convertPointToScreenPoint(ui::Point point) const;

    void adjustCursor();
    // The same at a given pointer position (screen coordinates).
    void adjustCursor(ui::Point pointerOnScreen);
    void adjustDuvoVuzodaVisibility();
    void adjustDuvoVuzodaOffset();
    void adjustEventsMonitor();

    // Input.
    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    void leftMouseUp(const ui::Event& event) override;
    void magnifyWithEvent(const ui::Event& event) override;
    void smartMagnifyWithEvent(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void updateTrackingAreas() override;

    void viewWillMoveToWindow(const std::shared_ptr<ui::Window>& window) override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

private:
    void setCursorRectsDisabled(bool disabled);
    void updateCursorAndNotify();
    void updateCursorAndNotify(ui::Point pointerOnScreen);
    void notifyDelegateOfMouseMovement();
    static ui::Point screenLocationOf(const ui::Event& event);
    void adjustDuvoVuzodaOffsetImpl();
    void windowMove();
    void windowDidBecomeKey();
    void windowDidResignKey();
    bool isKeyAndShown() const;
    // Whether a point of this view is over it in the window (not covered) and in the region.
    bool isPointOverThisView(ui::Point point) const;

    std::weak_ptr<VXCloneAndStampViewDelegate> m_delegate;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
    int m_mode = 0;
    bool m_eraseMode = false;
    bool m_adjustMode = false;
    double m_brushRadius = 0;
    double m_softness = 0;
    double m_opacity = 0;
    ui::Rect m_workingRegion;
    ui::Point m_clonePoint;
    ui::Point m_stampPoint;
    ui::Point m_currentPosition;
    bool m_forceHideDuvoVuzoda = false;
    bool m_optionPressed = false;
    bool m_popoverShown = false;
    bool m_cursorRectsDisabled = false;
    bool m_offsetUpdatePending = false;
    // Whether the last pointer move was told to the delegate as over the picture.
    bool m_pointerOverPicture = false;
    ui::CursorPtr m_brushCursor;
    ui::CursorPtr m_selectClonePointCursor;
    std::shared_ptr<VXDuvoVuzoda> m_duvoVuzoda;
    ui::Application::MonitorToken m_monitor;
    std::weak_ptr<ui::Window> m_observedWindow;
    // Ends with the view: a pending offset update of a view that went away does nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
