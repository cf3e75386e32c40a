#pragma once

#include "View.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace ui {

// The tab bar a window shows across its top while its tab group shows one: a tab per
// window of the group (its title and a close button, the shown window's tab marked, a dot
// at the right end of the tab of a window whose document has unsaved changes) and,
// when the window answers "newWindowForTab:", a plus button at the right end. The window
// makes it and places it; the bar reads the group each time it draws.
//
// A click on a tab brings that tab's window forward; a click on a close button brings the
// tab forward and closes its window as its own close button would (asking first when its
// delegate wants to); the plus button asks the window for a new window as a tab. Clicks
// act on release, inside the part that was pressed.
class TabBarView : public View {
public:
    static constexpr double kHeight = 28;
    static constexpr double kPlusButtonWidth = 28;
    static constexpr double kCloseButtonSize = 14;

    TabBarView();

    // The tabs, in the group's order, in the bar's coordinates.
    std::vector<Rect> tabRects() const;
    Rect closeButtonRect(size_t tab) const;
    // Where the dot of an edited document goes: opposite the close button.
    Rect editedMarkRect(size_t tab) const;
    // Empty when the window offers no new tab.
    Rect plusButtonRect() const;

    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

private:
    enum class Part { Tab, Close, Plus };
    struct Hit {
        Part part;
        size_t tab = 0;
        bool operator==(const Hit&) const = default;
    };
    std::optional<Hit> hitAt(Point local) const;
    bool offersNewTab() const;

    std::optional<Hit> m_pressed;
    bool m_pressedInside = false;
};

} // namespace ui
