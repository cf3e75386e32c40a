#pragma once

// A document window's canvas reached from a test, and mouse events delivered to it as the
// display delivers them.

#include "../Export/ExportTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"

#include "Application.h"
#include "ImageIO/ImageType.h"

#include <algorithm>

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

    // A click in the middle of a view.
    void clickView(const std::shared_ptr<ui::View>& view)
    {
        auto window = view->window();
        ASSERT_TRUE(window);
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
    }

    // Where a point of the picture as shown lies in the window: fractions of the visible
    // picture, x to the right and y downwards (as the exported file's rows run).
    ui::Point inWindow(const std::shared_ptr<VXDocument>& doc, double fx, double fy)
    {
        auto view = canvasOf(doc)->imageView();
        ui::Rect f = view->frameForImageVisiblePart();
        return view->convertPointToView({ f.x() + fx * f.width(), f.y() + (1 - fy) * f.height() }, nullptr);
    }

    // The colour the window shows at a point of the picture as shown (fractions, y down).
    gfx::Color shownColor(const std::shared_ptr<VXDocument>& doc, double fx, double fy)
    {
        auto window = windowOf(doc);
        const gfx::Image shot = window->snapshot();
        const double f = window->backingScaleFactor();
        const ui::Point at = inWindow(doc, fx, fy);
        const int x = std::clamp(int(at.x * f), 0, shot.pixelWidth() - 1);
        const int y = std::clamp(int((window->contentView()->bounds().height() - at.y) * f), 0, shot.pixelHeight() - 1);
        return shot.pixel(x, y);
    }

    // Whether the canvas shows its finished render: no render, region or background pending.
    bool canvasRendered(const std::shared_ptr<VXDocument>& doc)
    {
        auto canvas = canvasOf(doc);
        return canvas && canvas->imageView()->previewImage() != nullptr && !canvas->processing()
            && !canvas->regionRenderPending() && canvas->pendingBackgroundRenders() == 0;
    }

    // Exports the document as an 8-bit sRGB PNG under the name and reads it back upright.
    gfx::Image exported(const std::shared_ptr<VXDocument>& doc, const std::string& name)
    {
        const std::string path = outFolder + "/" + name;
        EXPECT_TRUE(exportThroughPanel(*doc, path, [](VXExportOptionsView& view) {
            view.setType(gfx::ImageType::PNG);
            view.setColorSpaceIndex(0);
        }));
        return readUpright(path);
    }

    // The mean of the three channels at a point given as fractions of the picture.
    static double lightness(const gfx::Image& image, double fx, double fy)
    {
        gfx::Color c = image.pixel(std::min(image.pixelWidth() - 1, int(fx * image.pixelWidth())),
                                   std::min(image.pixelHeight() - 1, int(fy * image.pixelHeight())));
        return (c.red() + c.green() + c.blue()) / 3;
    }

    // A flat grey photograph at the given level (0-255).
    std::string writeGrey(int width, int height, int level)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = p[1] = p[2] = uint8_t(level);
                p[3] = 255;
            }
        const std::string path = root + "/grey.png";
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }
};
