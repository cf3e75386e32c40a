#pragma once

#include "Application.h"
#include "Image.h"
#include "Object.h"
#include "UIGeometry.h"
#include "Window.h"

#include <memory>

class VXPipetLensViewController;

// What the lens asks of its owner (the canvas controller). Points are screen points.
class VXPipetLensControllerDelegate {
public:
    virtual ~VXPipetLensControllerDelegate() = default;
    // The pixels around the point, sampleSize device pixels; empty when there is nothing
    // to show (the pointer is off the picture or another window is key).
    virtual gfx::Image lensImageForPoint(ui::Point screenPoint, ui::Size sampleSize) = 0;
    // The original picture's colour under the point, components 0...1 (left as they are
    // when there is none).
    virtual void getColorForPoint(ui::Point screenPoint, float& red, float& green, float& blue) = 0;
};

// The floating magnifier beside the pointer while a colour picker is on: it follows every
// mouse move of the application, shows the enlarged pixels under the pointer and the
// original picture's colour there, and closes itself when its delegate has nothing to show.
class VXPipetLensController : public base::Object {
public:
    static constexpr double kSampleSize = 5;

    static std::shared_ptr<VXPipetLensController> create(const std::shared_ptr<VXPipetLensControllerDelegate>& delegate);
    ~VXPipetLensController() override;

    std::shared_ptr<VXPipetLensControllerDelegate> delegate() const { return m_delegate.lock(); }
    std::shared_ptr<ui::Window> window() const { return m_window; }
    std::shared_ptr<VXPipetLensViewController> lensViewController() const { return m_lensViewController; }

    // Updates the lens for the pointer's place and puts it beside the pointer.
    void showLens();
    void hideLens();

private:
    VXPipetLensController() = default;
    void createMonitors();

    std::weak_ptr<VXPipetLensControllerDelegate> m_delegate;
    std::shared_ptr<ui::Window> m_window;
    std::shared_ptr<VXPipetLensViewController> m_lensViewController;
    ui::Application::MonitorToken m_mouseMoveMonitor;
};
