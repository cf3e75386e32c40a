#pragma once

#include "NotificationCenter.h"
#include "Object.h"
#include "UIGeometry.h"

#include <memory>

class VXWindow;

// Keeps a document window's frame in the user defaults: the very first window is placed by
// default (centred at 1.2 times its minimum size), every later one opens where the last
// closed window was (kept on the screen). Once a document has loaded, the frame is saved
// each time the window becomes key; at close it is stored for the next window.
class VXWindowParamsSyncer : public base::Object {
public:
    // Starts observing and restores the window's frame at once.
    explicit VXWindowParamsSyncer(const std::shared_ptr<VXWindow>& window);
    ~VXWindowParamsSyncer() override;

    std::shared_ptr<VXWindow> window() const { return m_window.lock(); }

    // The stored frame moved and shrunk as needed to lie on the screen's visible frame.
    static ui::Rect frameClampedToScreen(ui::Rect frame);

private:
    void restore();
    void documentDidLoad(const base::Notification& notification);
    void windowWillClose();

    std::weak_ptr<VXWindow> m_window;
};
