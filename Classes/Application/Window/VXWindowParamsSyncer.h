#pragma once

#include "NotificationCenter.h"
#include "Object.h"
#include "UIGeometry.h"

#include <memory>

class VXWindow;

// Keeps a document window's frame in the user defaults: the very first window is placed by
// default (centred at 1.2 times its minimum size), every later one opens where the last
// closed window was (kept on the screen), a step down and right of any document window
// already there (a step smaller when it fills the screen), so that windows opened together
// do not hide each other. Once a document has loaded, the frame is saved each time the
// window becomes key; at close it is stored for the next window.
class VXWindowParamsSyncer : public base::Object {
public:
    // Starts observing and restores the window's frame at once.
    explicit VXWindowParamsSyncer(const std::shared_ptr<VXWindow>& window);
    ~VXWindowParamsSyncer() override;

    std::shared_ptr<VXWindow> window() const { return m_window.lock(); }

    // The stored frame moved and shrunk as needed to lie on the screen's visible frame.
    static ui::Rect frameClampedToScreen(ui::Rect frame);
    // The frame moved down and right, a step at a time, until no other shown document window
    // has its top-left corner there or less than a step from there. A step that would leave
    // the visible frame starts again at its top-left corner; a window about as wide or as
    // tall as the visible frame, or one whose place there is taken, comes a step smaller
    // instead (never below its minimum size).
    static ui::Rect frameCascadedFromWindows(ui::Rect frame, const VXWindow& window);

private:
    void restore();
    void documentDidLoad(const base::Notification& notification);
    void windowWillClose();

    std::weak_ptr<VXWindow> m_window;
};
