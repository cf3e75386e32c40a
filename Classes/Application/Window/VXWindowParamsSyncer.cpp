#include "Application/Window/VXWindowParamsSyncer.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/Window/VXWindow.h"

#include "Application.h"
#include "NotificationCenter.h"
#include "Screen.h"
#include "UserDefaults.h"

#include <algorithm>
#include <cmath>
#include <vector>

VXWindowParamsSyncer::VXWindowParamsSyncer(const std::shared_ptr<VXWindow>& window)
    : m_window(window)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXDocumentDidLoad, nullptr,
                       [this](const base::Notification& notification) { documentDidLoad(notification); });
    if (window)
        center.addObserver(this, ui::WindowWillCloseNotification, window,
                           [this](const base::Notification&) { windowWillClose(); });
    restore();
}

VXWindowParamsSyncer::~VXWindowParamsSyncer()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

ui::Rect VXWindowParamsSyncer::frameClampedToScreen(ui::Rect frame)
{
    ui::Rect visible = ui::Screen::main().visibleFrame();
    double width = std::min(frame.width(), visible.width());
    double height = std::min(frame.height(), visible.height());
    double x = std::clamp(frame.minX(), visible.minX(), visible.maxX() - width);
    double y = std::clamp(frame.minY(), visible.minY(), visible.maxY() - height);
    return ui::Rect(x, y, width, height);
}

ui::Rect VXWindowParamsSyncer::frameCascadedFromWindows(ui::Rect frame, const VXWindow& window)
{
    // About a title bar's height: each window's title shows below the one before.
    constexpr double kStep = 22;
    const ui::Rect visible = ui::Screen::main().visibleFrame();
    std::vector<ui::Point> corners;
    for (const auto& shown : ui::Application::shared()->windows())
        if (shown.get() != &window && shown->isVisible() && dynamic_cast<const VXWindow*>(shown.get()))
            corners.emplace_back(shown->frame().minX(), shown->frame().maxY());
    // A corner less than a step from another's, across and down, would hide that window's
    // title (once the window manager has fitted both onto the work area, the same place).
    auto taken = [&](const ui::Rect& candidate) {
        return std::any_of(corners.begin(), corners.end(), [&](const ui::Point& corner) {
            return std::abs(corner.x - candidate.minX()) < kStep - 0.5 && std::abs(corner.y - candidate.maxY()) < kStep - 0.5;
        });
    };
    // Each step frees at most one corner: as many steps as there are windows will do.
    const ui::Size smallest = window.minSize();
    // Whether the window asked for fills the screen, judged before any step made it smaller:
    // each later step of such a window is a step smaller too.
    const bool fillsScreen = frame.width() > visible.width() - kStep || frame.height() > visible.height() - kStep;
    for (size_t step = 0; step <= corners.size() && taken(frame); ++step) {
        ui::Rect next = frame.offsetBy(kStep, -kStep);
        if (!visible.isEmpty() && (next.maxX() > visible.maxX() || next.minY() < visible.minY())) {
            ui::Rect wrapped = next;
            wrapped.origin = ui::Point(visible.minX(), visible.maxY() - next.height());
            // A window asked for about as wide or as tall as the screen (one filling it, say:
            // where it starts again the window manager's decorations, unknown yet, may bring it
            // back onto the first) comes a step smaller instead, its bottom-right corner kept on
            // the screen; so does one whose place at the top-left corner is taken.
            const double width = std::min(frame.width(), visible.maxX() - next.minX());
            const double height = std::min(frame.height(), next.maxY() - visible.minY());
            const bool shrinks = width >= smallest.width && height >= smallest.height;
            if (shrinks && (fillsScreen || taken(wrapped)))
                next = ui::Rect(next.minX(), next.maxY() - height, width, height);
            else
                next = wrapped;
        }
        if (next == frame)
            break;
        frame = next;
    }
    return frame;
}

void VXWindowParamsSyncer::restore()
{
    auto window = m_window.lock();
    if (!window)
        return;
    auto& defaults = base::UserDefaults::standard();
    if (!defaults.boolForKey(kVXFirstLaunchKey)) {
        window->locateDefault();
        defaults.setBool(true, kVXFirstLaunchKey);
        defaults.synchronize();
        return;
    }
    auto stored = VXRectFromString(defaults.stringForKey(kVXWindowSizeBeforeCloseKey));
    if (stored && !stored->isEmpty())
        window->setFrame(frameClampedToScreen(*stored), true);
    else
        window->locateDefault();
    const ui::Rect cascaded = frameCascadedFromWindows(window->frame(), *window);
    if (cascaded != window->frame())
        window->setFrame(cascaded, true);
}

void VXWindowParamsSyncer::documentDidLoad(const base::Notification& notification)
{
    if (!dynamic_cast<VXMainModelProtocol*>(notification.object.get()))
        return;
    auto window = m_window.lock();
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXDocumentDidLoad);
    if (!window)
        return;
    center.addObserver(this, ui::WindowDidBecomeKeyNotification, window, [this](const base::Notification&) {
        if (auto window = m_window.lock())
            window->saveInfo();
    });
}

void VXWindowParamsSyncer::windowWillClose()
{
    auto window = m_window.lock();
    if (!window)
        return;
    auto& defaults = base::UserDefaults::standard();
    // A window closed in full screen opens next time at the frame it returns to.
    defaults.setString(VXStringFromRect(window->windowedFrame()), kVXWindowSizeBeforeCloseKey);
    defaults.synchronize();
}
