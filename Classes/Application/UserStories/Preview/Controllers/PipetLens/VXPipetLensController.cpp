#include "VXPipetLensController.h"

#include "VXPipetLensViewController.h"

#include "Event.h"

namespace {

// The lens window: borderless, never key, so the document window keeps the keyboard and
// the pointer's clicks go on reaching the canvas around it.
class LensWindow : public ui::Window {
public:
    using ui::Window::Window;
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};

} // namespace

std::shared_ptr<VXPipetLensController>
VXPipetLensController::create(const std::shared_ptr<VXPipetLensControllerDelegate>& delegate)
{
    auto controller = std::shared_ptr<VXPipetLensController>(new VXPipetLensController());
    controller->m_delegate = delegate;
    controller->createMonitors();
    auto window = std::make_shared<LensWindow>(ui::Rect(0, 0, VXPipetLensViewController::kWidth, VXPipetLensViewController::kHeight),
                                               ui::WindowStyle::Borderless);
    window->setOpaque(false);
    window->setBackgroundColor(gfx::Color(0, 0, 0, 0));
    controller->m_lensViewController = std::make_shared<VXPipetLensViewController>();
    window->setContentView(controller->m_lensViewController->view());
    controller->m_window = window;
    return controller;
}

VXPipetLensController::~VXPipetLensController()
{
    if (m_mouseMoveMonitor)
        ui::Application::shared()->removeMonitor(m_mouseMoveMonitor);
    if (m_window && m_window->isVisible())
        m_window->close();
}

void VXPipetLensController::createMonitors()
{
    std::weak_ptr<VXPipetLensController> weakSelf = std::static_pointer_cast<VXPipetLensController>(shared_from_this());
    m_mouseMoveMonitor = ui::Application::shared()->addLocalMonitorForEvents(
        ui::eventMaskFor(ui::EventType::MouseMoved), [weakSelf](const ui::EventPtr& event) {
            if (auto self = weakSelf.lock())
                self->showLens();
            return event;
        });
}

void VXPipetLensController::showLens()
{
    auto d = delegate();
    if (!d || !m_window) {
        hideLens();
        return;
    }
    const ui::Point location = ui::Event::mouseLocation();
    gfx::Image image = d->lensImageForPoint(location, { kSampleSize, kSampleSize });
    if (image.isEmpty()) {
        hideLens();
        return;
    }
    float red = 0, green = 0, blue = 0;
    d->getColorForPoint(location, red, green, blue);
    m_lensViewController->updateWithImage(image, red, green, blue);
    // Beside the pointer: its lower left corner just right of and below the hot spot.
    m_window->setFrame(ui::Rect(location.x + 5, location.y - 2, VXPipetLensViewController::kWidth,
                                VXPipetLensViewController::kHeight),
                       true, false);
    m_window->orderFront();
}

void VXPipetLensController::hideLens()
{
    if (m_window && m_window->isVisible())
        m_window->orderOut();
}
