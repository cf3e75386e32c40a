#pragma once

#include "Object.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Window;
using WindowPtr = std::shared_ptr<Window>;

// How a window takes part in window tabs.
enum class WindowTabbingMode {
    Automatic,  // joins the key window's group when the user prefers tabs or that group shows its tab bar
    Preferred,  // joins the key window's group whenever it can
    Disallowed, // never a tab among others: it refuses to join, and leaves a group it is in
};

// The desktop-wide choice for new windows: tabs only when asked for (Manual), always, or
// while the key window fills the screen.
enum class WindowUserTabbingPreference { Manual, Always, InFullScreen };

// Where a tab added to a window goes: after it (Above) or before it (Below).
enum class WindowOrderingMode { Above, Below };

// The windows that share one frame on the screen as tabs. Every window that takes part in
// tabs belongs to one group, alone or with others of its tabbing identifier. Only the
// selected window of a group is on the screen; the others wait behind it with its frame
// (the group keeps them alive while they wait). A group of several always shows its tab
// bar across the top of each window; a group of one shows it when the user asks for it.
//
// Windows join and leave groups through their own operations (Window::addTabbedWindow,
// mergeAllWindows, moveTabToNewWindow, closing); the group answers what it holds and
// brings a tab forward.
class WindowTabGroup : public base::Object {
public:
    explicit WindowTabGroup(std::string identifier);
    ~WindowTabGroup() override;

    const std::string& identifier() const { return m_identifier; }
    // The windows in tab order.
    std::vector<WindowPtr> windows() const;
    size_t count() const { return windows().size(); }
    // The window the group shows.
    WindowPtr selectedWindow() const { return m_selected.lock(); }
    // Brings a window of the group forward: it takes the frame, the place on the screen
    // and the keyboard of the window shown so far, which leaves the screen. A group not on
    // the screen only changes which window it will show.
    void setSelectedWindow(const WindowPtr& window);
    // Whether the group's windows show the tab bar.
    bool isTabBarVisible() const;

private:
    friend class Window;

    long indexOf(const Window& window) const;
    // Puts the window into the group at index (the end when beyond it). The window must
    // have left its group already.
    void insert(const WindowPtr& window, size_t index);
    // Takes the window out. When it was the one shown, the tab beside it takes its place
    // on the screen (with its key and main state); returns that tab, or null.
    WindowPtr remove(Window& window);
    // Shows window (with its sheets) in previous's place: same frame and full-screen state,
    // ordered in front, key and main where previous was.
    void showInPlaceOf(Window& previous, const WindowPtr& window);
    // The window and its sheets leave the screen to wait behind the shown tab.
    void hide(Window& window);
    // Selects window and shows it in place of previous, which waits behind.
    void replace(const WindowPtr& previous, const WindowPtr& window);
    // The waiting tabs are held here; every window's tab bar follows the group.
    void groupDidChange();

    std::string m_identifier;
    std::vector<std::weak_ptr<Window>> m_windows;
    std::weak_ptr<Window> m_selected;
    std::vector<WindowPtr> m_waiting;
    bool m_tabBarShownAlone = false;
};

} // namespace ui
