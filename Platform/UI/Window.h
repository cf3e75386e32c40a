#pragma once

#include "Color.h"
#include "Image.h"
#include "Modal/MenuItem.h"
#include "Responder.h"
#include "UIGeometry.h"
#include "View.h"
#include "WindowDelegate.h"
#include "WindowTabGroup.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class Compositor;
class Window;
using WindowPtr = std::shared_ptr<Window>;

// Window style mask bits.
namespace WindowStyle {
constexpr uint64_t Borderless = 0;
constexpr uint64_t Titled = 1 << 0;
constexpr uint64_t Closable = 1 << 1;
constexpr uint64_t Miniaturizable = 1 << 2;
constexpr uint64_t Resizable = 1 << 3;
constexpr uint64_t FullScreen = 1 << 14;
constexpr uint64_t FullSizeContentView = 1 << 15;
} // namespace WindowStyle

// Posted with the window as object.
extern const std::string WindowWillCloseNotification;
extern const std::string WindowDidResizeNotification;
extern const std::string WindowDidMoveNotification;
extern const std::string WindowDidBecomeKeyNotification;
extern const std::string WindowDidResignKeyNotification;
extern const std::string WindowDidBecomeMainNotification;
extern const std::string WindowDidResignMainNotification;
extern const std::string WindowWillEnterFullScreenNotification;
extern const std::string WindowDidEnterFullScreenNotification;
extern const std::string WindowWillExitFullScreenNotification;
extern const std::string WindowDidExitFullScreenNotification;
extern const std::string WindowDidChangeBackingPropertiesNotification;
extern const std::string WindowDidMiniaturizeNotification;
extern const std::string WindowDidDeminiaturizeNotification;

// A top-level surface: a frame on the screen (y-up), one content view filling it, and the
// place where events enter the view tree. The window's frame is its content area (less the
// tab bar across its top while one shows); the display backend draws any decoration around
// it. Hold windows with std::shared_ptr.
//
// The window answers the tab commands of the menus itself (toggleTabBar:, selectNextTab:,
// selectPreviousTab:, moveTabToNewWindow:, mergeAllWindows:) when it takes part in tabs.
class Window : public Responder, public MenuItemTarget {
public:
    Window(Rect contentRect, uint64_t styleMask = WindowStyle::Titled | WindowStyle::Closable | WindowStyle::Resizable);
    ~Window() override;

    int windowNumber() const { return m_windowNumber; }

    // --- Frame (screen coordinates)
    Rect frame() const { return m_frame; }
    virtual void setFrame(Rect frame, bool display = true, bool animate = false);
    void setFrameOrigin(Point origin);
    void setContentSize(Size size);
    // Moves the window to the middle of the screen's visible frame (a little above centre).
    void center();
    Size minSize() const { return m_minSize; }
    void setMinSize(Size size) { m_minSize = size; }
    Size maxSize() const { return m_maxSize; }
    void setMaxSize(Size size) { m_maxSize = size; }
    // The content rectangle is the frame less the tab bar while one shows.
    Rect contentRectForFrameRect(Rect frame) const;
    Rect frameRectForContentRect(Rect content) const;

    // --- Content and attributes
    ViewPtr contentView() const;
    void setContentView(const ViewPtr& view);
    const std::string& title() const { return m_title; }
    // Whether the window shows its document as having unsaved changes (in its title and
    // its tab).
    bool isDocumentEdited() const { return m_documentEdited; }
    void setDocumentEdited(bool edited);
    void setTitle(const std::string& title);
    uint64_t styleMask() const { return m_styleMask; }
    void setStyleMask(uint64_t mask) { m_styleMask = mask; }
    gfx::Color backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const gfx::Color& color);
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    // --- Ordering, key and main. Shown windows belong to the application's window list.
    // A window that takes the keyboard also becomes the main window when it can (the
    // window whose document the menus act on); menus, popovers, sheets and dialogs never
    // become main.
    bool isVisible() const { return m_visible; }
    void orderFront();
    void orderOut();
    void makeKeyAndOrderFront();
    void makeKeyWindow();
    void makeMainWindow();
    bool isKeyWindow() const;
    bool isMainWindow() const;
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return (m_styleMask & WindowStyle::Titled) != 0; }
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}
    virtual void becomeMainWindow() {}
    virtual void resignMainWindow() {}
    // The window this one belongs to: a menu's or a popover's window, a dialog's document
    // window, a sheet's parent. It stays above that window on screen, never becomes main,
    // and hands the keyboard back to it when it leaves the screen.
    WindowPtr parentWindow() const;
    void setParentWindow(const WindowPtr& parent);
    // Asks the delegate, then closes.
    void performClose();
    // Tells the delegate and observers, ends sheets and leaves the screen.
    virtual void close();

    // --- Responders
    ResponderPtr firstResponder() const;
    // The old first responder must resign and the new one accept; a null responder makes the
    // window itself first responder. Returns whether the change happened.
    bool makeFirstResponder(const ResponderPtr& responder);
    bool acceptsFirstResponder() const override { return true; }
    // Explicit next responder, else the application.
    ResponderPtr nextResponder() const override;
    // Offers the key equivalent to the view tree.
    bool performKeyEquivalent(const Event& event) override;

    std::shared_ptr<WindowDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<WindowDelegate>& delegate) { m_delegate = delegate; }

    // --- Backing scale (1 or 2)
    double backingScaleFactor() const { return m_backingScale; }
    void setBackingScaleFactor(double scale);

    // --- Full screen
    bool isFullScreen() const { return (m_styleMask & WindowStyle::FullScreen) != 0; }
    // Fills the screen or returns to the frame the window had before.
    void toggleFullScreen();
    // The frame the window has when it does not fill the screen: its frame, or in full
    // screen the one it returns to.
    Rect windowedFrame() const { return isFullScreen() ? m_frameBeforeFullScreen : m_frame; }

    // --- Minimising. The display backend mirrors the state on screen and reports the
    // window manager's changes through the same calls; each tells the delegate and posts
    // its notification when the state changes.
    bool isMiniaturized() const { return m_miniaturized; }
    void miniaturize();
    void deminiaturize();

    // --- Sheets. The sheet presenter shows them; the window keeps the list.
    // The return code of a sheet ended because its window (or its parent) closed.
    static constexpr int ModalResponseAbort = -1001;
    void beginSheet(const WindowPtr& sheet, std::function<void(int returnCode)> completion = {});
    void endSheet(const WindowPtr& sheet, int returnCode = 0);
    WindowPtr attachedSheet() const;
    std::vector<WindowPtr> sheets() const;
    WindowPtr sheetParent() const { return m_sheetParent.lock(); }
    bool isSheet() const { return !m_sheetParent.expired(); }
    // Hooks for the sheet presenter.
    std::function<void(Window& parent, Window& sheet)> onSheetBegin;
    std::function<void(Window& parent, Window& sheet)> onSheetEnd;

    // --- Tabs. Windows of one tabbing identifier can share one frame as a tab group (see
    // WindowTabGroup). Document-style windows (titled, closable and resizable, not sheets)
    // take part by default, with their class as identifier; other windows take part once
    // given an identifier. A window shown for the first time joins the key window's group
    // as its mode and the user's preference say (and the class-wide switch allows).
    WindowTabbingMode tabbingMode() const { return m_tabbingMode; }
    // Disallowed takes the window out of a group of several into a window of its own.
    void setTabbingMode(WindowTabbingMode mode);
    // Empty: the window takes no part in tabs.
    std::string tabbingIdentifier() const;
    void setTabbingIdentifier(const std::string& identifier);
    // The window's group (a group of one when it is alone); null when it takes no part.
    std::shared_ptr<WindowTabGroup> tabGroup() const;
    // The group's windows while its tab bar shows, else none.
    std::vector<WindowPtr> tabbedWindows() const;
    // Makes window a tab of this window's group, after (Above) or before (Below) this
    // window's tab; a group on the screen brings it forward.
    void addTabbedWindow(const WindowPtr& window, WindowOrderingMode ordered);
    // Shows or hides the tab bar of a window alone in its group (several tabs always show it).
    virtual void toggleTabBar(const MenuItem* sender);
    void selectNextTab(const MenuItem* sender);
    void selectPreviousTab(const MenuItem* sender);
    // Takes this window out of its group into a window of its own, a little below and to
    // the right; the tab beside it takes its place in the group's frame.
    void moveTabToNewWindow(const MenuItem* sender);
    // Gathers every window of this window's identifier that can be a tab into this
    // window's group, which stays as it shows.
    void mergeAllWindows(const MenuItem* sender);
    // The tab bar's plus button. The bar offers the button when the window answers
    // "newWindowForTab:" (respondsToMenuAction); the base does nothing.
    virtual void newWindowForTab(const std::shared_ptr<base::Object>& sender);
    // Whether windows join groups on their own when they first show (all windows).
    static bool allowsAutomaticWindowTabbing();
    static void setAllowsAutomaticWindowTabbing(bool allows);
    static WindowUserTabbingPreference userTabbingPreference();
    static void setUserTabbingPreference(WindowUserTabbingPreference preference);
    // A named image drawn as a pattern behind the tab bar; empty for the plain bar.
    const std::string& titlebarPatternImageName() const { return m_titlebarPatternImageName; }
    void setTitlebarPatternImageName(const std::string& name);
    // The tab bar while one shows (across the top of the window, outside the content view).
    ViewPtr tabBarView() const { return m_tabBarView; }

    // --- MenuItemTarget: the tab commands above. Validation titles the tab bar's item
    // "Show Tab Bar" or "Hide Tab Bar".
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, MenuItem& sender) override;
    bool validateMenuItem(const MenuItem& item) override;

    // --- Events
    // The entry point of every event for this window (from the display or a test): local
    // monitors first, then delivery to the view tree and the responder chain.
    virtual void sendEvent(const Event& event);
    // Routes the following events that match mask to handler instead of the view tree,
    // until handler returns false. Drag loops use it (events outside mask go on normally).
    void trackEvents(EventMask mask, std::function<bool(const Event&)> handler);
    bool isTrackingEvents() const { return static_cast<bool>(m_tracker); }
    void stopTrackingEvents();

    bool acceptsMouseMovedEvents() const { return m_acceptsMouseMoved; }
    void setAcceptsMouseMovedEvents(bool accepts) { m_acceptsMouseMoved = accepts; }
    // A window that ignores mouse events drops every pointer event sent to it: clicks, drags,
    // scrolls, gestures and pen input (keys still come).
    bool ignoresMouseEvents() const { return m_ignoresMouseEvents; }
    void setIgnoresMouseEvents(bool ignores) { m_ignoresMouseEvents = ignores; }
    // The pointer in window coordinates now.
    Point mouseLocationOutsideOfEventStream() const;

    // --- Cursor rectangles
    void invalidateCursorRectsForView(const ViewPtr& view);
    // Rebuilds every view's cursor rectangles now and applies them at the pointer.
    void resetCursorRects();
    void disableCursorRects();
    void enableCursorRects();
    bool areCursorRectsEnabled() const { return m_cursorRectsEnabled; }

    // --- Conversion between window and screen coordinates
    Point convertPointToScreen(Point point) const;
    Point convertPointFromScreen(Point point) const;
    Rect convertRectToScreen(Rect rect) const;
    Rect convertRectFromScreen(Rect rect) const;

    // --- Drawing
    // Whether part of the window must be redrawn.
    bool viewsNeedDisplay() const { return !m_dirtyRect.isNull() && !m_dirtyRect.isEmpty(); }
    Rect dirtyRect() const { return m_dirtyRect; }
    void displayIfNeeded();
    // Redraws everything.
    void display();
    // What the window shows: its whole content at the backing scale (rows top-down).
    gfx::Image snapshot();
    Compositor& compositor();
    // Called once each time the window goes from clean to needing display (the display
    // backend schedules a frame).
    std::function<void(Window&)> onNeedsDisplay;

    // --- Dragging the window by a view that answers mouseDownCanMoveWindow().
    // While such a drag runs the window moves with the pointer; each step sets the frame
    // origin and then asks the display backend to move the real window there.
    bool isMovingByDrag() const { return m_windowDrag.has_value(); }
    std::function<void(Window&, Point newOrigin)> onWindowMoveRequest;

private:
    friend class View;
    friend class Application;
    friend class WindowTabGroup;

    void dispatchEvent(const Event& event);
    void dispatchMouse(const Event& event);
    void updateTracking(const Event& event, bool dragging);
    void updateCursorForPointer(Point locationInWindow);
    void rebuildCursorRectsIfNeeded();
    void viewNeedsDisplayInWindowRect(Rect rect);
    void viewWillLeaveWindow(View& view);
    void viewGeometryDidChange();
    // Lays the views out on the run loop soon (once however often it is asked).
    void scheduleLayout();
    void scheduleCursorUpdate();
    void post(const std::string& notification);
    void resignKeyAndMainState();
    void placeSheet(Window& sheet) const;
    // --- Tabs (Window+Tabs.cpp)
    // Where the content view goes: the frame's bounds less the tab bar.
    Rect contentViewFrame() const;
    void layoutTabBarAndContent();
    bool takesPartInTabs() const;
    // Before the window comes on the screen: joins the key window's group the first time,
    // or comes forward in its group. Returns the window it replaces on the screen.
    WindowPtr tabbingWillOrderFront();
    void tabbingDidOrderFront(const WindowPtr& replaced);
    // The window leaves the screen or closes: it leaves a group of several.
    void tabbingWillOrderOut();
    void tabbingFrameDidChange();
    void tabbingTitleDidChange();
    // Shown in place of another tab: takes its place on the screen (the frame it has when it
    // does not fill the screen), never its full screen, and leaves its own.
    void takePlaceOfTab(const Window& previous);
    // Shows or hides the tab bar as the group says.
    void updateTabBar();
    // Puts the window, out of its group, a little below and to the right of where it was,
    // on the screen when it was shown or waiting as a tab.
    void leaveTabGroupIntoOwnWindow();
    template <typename F>
    void tellDelegate(F&& f);

    int m_windowNumber = 0;
    bool m_documentEdited = false;
    Rect m_frame;
    Size m_minSize;
    Size m_maxSize { 1e7, 1e7 };
    uint64_t m_styleMask = 0;
    std::string m_title;
    ViewPtr m_contentView;
    gfx::Color m_backgroundColor;
    bool m_opaque = true;
    bool m_visible = false;
    std::weak_ptr<Responder> m_firstResponder;
    bool m_firstResponderIsSelf = true;
    std::weak_ptr<WindowDelegate> m_delegate;
    double m_backingScale = 1.0;
    Rect m_frameBeforeFullScreen;
    bool m_miniaturized = false;

    struct SheetEntry {
        WindowPtr sheet;
        std::function<void(int)> completion;
        Size minSizeBefore; // the window's own minimum, back when the sheet ends
    };
    // Grows the window, and its minimum while the sheet shows, so that the sheet hanging
    // from its top edge ends inside it; the window stays on the visible screen.
    void makeRoomForSheet(const Window& sheet);
    std::vector<SheetEntry> m_sheets;
    std::weak_ptr<Window> m_sheetParent;
    std::weak_ptr<Window> m_parentWindow;

    EventMask m_trackerMask = 0;
    std::function<bool(const Event&)> m_tracker;
    bool m_acceptsMouseMoved = false;
    bool m_ignoresMouseEvents = false;
    std::weak_ptr<View> m_mouseDownView;
    EventType m_mouseDownType = EventType::LeftMouseDown;
    struct WindowDrag {
        Point startPointer; // screen
        Point startOrigin;
    };
    std::optional<WindowDrag> m_windowDrag;

    bool m_trackingAreasDirty = true;
    bool m_cursorRectsDirty = true;
    bool m_cursorRectsEnabled = true;
    bool m_cursorUpdateScheduled = false;
    struct ActiveCursorRect {
        std::weak_ptr<View> view;
        Rect rect;
        CursorPtr cursor;
    };
    std::optional<ActiveCursorRect> m_activeCursorRect;

    Rect m_dirtyRect = Rect::null();
    bool m_layoutScheduled = false;
    std::unique_ptr<Compositor> m_compositor;

    // --- Tabs
    mutable std::shared_ptr<WindowTabGroup> m_tabGroup;
    WindowTabbingMode m_tabbingMode = WindowTabbingMode::Automatic;
    std::string m_tabbingIdentifier;
    bool m_tabbingIdentifierSet = false;
    // The window has been shown or tabbed once: it no longer joins groups on its own.
    bool m_tabbingConsidered = false;
    // The group orders the window in or out itself.
    bool m_orderingByTabGroup = false;
    ViewPtr m_tabBarView;
    std::string m_titlebarPatternImageName;
};

} // namespace ui
