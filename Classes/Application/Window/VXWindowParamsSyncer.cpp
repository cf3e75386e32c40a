#include "Application/Window/VXWindowParamsSyncer.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/Window/VXWindow.h"

#include "NotificationCenter.h"
#include "Screen.h"
#include "UserDefaults.h"

#include <algorithm>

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
    defaults.setString(VXStringFromRect(window->frame()), kVXWindowSizeBeforeCloseKey);
    defaults.synchronize();
}
