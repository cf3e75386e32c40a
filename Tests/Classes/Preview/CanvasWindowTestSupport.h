#pragma once

// A document window's canvas reached from a test, and mouse events delivered to it as the
// display delivers them.

#include "../Export/ExportTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application.h"

class CanvasWindowTest : public ExportTest {
protected:
    std::shared_ptr<VXMainViewController> mainViewOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = doc->windowControllers().empty()
            ? nullptr
            : std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        return wc ? std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController()) : nullptr;
    }
    std::shared_ptr<VXPreviewViewController> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    }
    ui::WindowPtr windowOf(const std::shared_ptr<VXDocument>& doc) { return doc->windowControllers().front()->window(); }

    // Delivers a mouse event as the display does: the application's monitors, then the window.
    void deliver(const ui::WindowPtr& window, ui::EventType type, ui::Point inWindow)
    {
        auto event = ui::Event::mouse(type, inWindow, window);
        ui::Event::setMouseLocation(window->convertPointToScreen(inWindow));
        if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    }

    // Where a point of the picture as shown lies in the window: fractions of the visible
    // picture, x to the right and y downwards (as the exported file's rows run).
    ui::Point inWindow(const std::shared_ptr<VXDocument>& doc, double fx, double fy)
    {
        auto view = canvasOf(doc)->imageView();
        ui::Rect f = view->frameForImageVisiblePart();
        return view->convertPointToView({ f.x() + fx * f.width(), f.y() + (1 - fy) * f.height() }, nullptr);
    }

    // Whether the canvas shows its finished render: no render, region or background pending.
    bool canvasRendered(const std::shared_ptr<VXDocument>& doc)
    {
        auto canvas = canvasOf(doc);
        return canvas && canvas->imageView()->previewImage() != nullptr && !canvas->processing()
            && !canvas->regionRenderPending() && canvas->pendingBackgroundRenders() == 0;
    }
};
