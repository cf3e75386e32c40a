#include "VXAbstractOverlayWindow.h"

#include "InterfaceBuilder.h"
#include "VXAbstractDimmWindow.h"

#include <algorithm>
#include <vector>

namespace {

// Overlays that show are kept alive here until they close.
std::vector<std::shared_ptr<VXAbstractOverlayWindow>>& shownOverlays()
{
    static std::vector<std::shared_ptr<VXAbstractOverlayWindow>> overlays;
    return overlays;
}

// The owner the interface builders wire their outlets to while an overlay is loaded.
class OverlayLoader : public base::Object { };

} // namespace

VXAbstractOverlayWindow::VXAbstractOverlayWindow(ui::Rect contentRect)
    : ui::Window(contentRect, ui::WindowStyle::Borderless)
{
    setOpaque(false);
}

VXAbstractOverlayWindow::~VXAbstractOverlayWindow() = default;

std::shared_ptr<VXAbstractOverlayWindow> VXAbstractOverlayWindow::instantiate(const std::string& name)
{
    OverlayLoader owner;
    return std::dynamic_pointer_cast<VXAbstractOverlayWindow>(ui::InterfaceBuilder::instantiate(name, owner));
}

void VXAbstractOverlayWindow::showInWindow(const ui::WindowPtr& window, std::function<void()> completion)
{
    if (m_shown || !window)
        return;
    m_shown = true;
    m_parent = window;
    m_completion = std::move(completion);
    shownOverlays().push_back(self<VXAbstractOverlayWindow>());

    const ui::Rect over = window->frame();
    const ui::Rect own = frame();
    setFrameOrigin({ over.x() + (over.width() - own.width()) / 2, over.y() + (over.height() - own.height()) / 2 });
    if (auto dimming = std::dynamic_pointer_cast<VXAbstractDimmWindow>(window))
        dimming->dimm();
    makeKeyAndOrderFront();
}

void VXAbstractOverlayWindow::close()
{
    auto keep = self<VXAbstractOverlayWindow>();
    ui::Window::close();
    if (!m_shown)
        return;
    m_shown = false;
    if (auto dimming = std::dynamic_pointer_cast<VXAbstractDimmWindow>(m_parent.lock()))
        dimming->undimm();
    m_parent.reset();
    auto& overlays = shownOverlays();
    overlays.erase(std::remove(overlays.begin(), overlays.end(), keep), overlays.end());
    if (auto completion = std::move(m_completion)) {
        m_completion = nullptr;
        completion();
    }
}
