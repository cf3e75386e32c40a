#pragma once

#include "../../Service/AppStateTestSandbox.h"

#include "Application/UserStories/Toolbar/Histogram/VXHistogramDocumentProtocol.h"
#include "Service/Services/VXAppStateService.h"

#include "NotificationCenter.h"
#include "UITestEnvironment.h"
#include "VXImageProtocol.h"
#include "VXKavoProcessor.h"
#include "Window.h"

#include <memory>
#include <string>

namespace paneltest {

// A document as the histogram and curves panels see it: an app state, an engine processor
// and a processed thumbnail that announces its changes.
class Document : public base::Object, public VXHistogramDocumentProtocol {
public:
    std::shared_ptr<VXImageProtocol> processedThumbnail() const override { return thumbnail; }
    std::shared_ptr<VXAppStateProtocol> appState() const override { return state; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return processor; }
    base::ObjectPtr notificationObject() const override { return std::const_pointer_cast<base::Object>(shared_from_this()); }

    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& image)
    {
        if (image == thumbnail)
            return;
        thumbnail = image;
        base::NotificationCenter::defaultCenter().post(processedThumbnailDidChangeNotification(), notificationObject());
    }

    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<VXKavoProcessor> processor;
    std::shared_ptr<VXImageProtocol> thumbnail;
};

// A shown window on a manual clock with a private container folder.
class PanelTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        sandbox = std::make_unique<AppStateTestSandbox>();
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 320, 300));
        window->makeKeyAndOrderFront();
    }
    void TearDown() override
    {
        window.reset();
        sandbox.reset();
        UITestEnvironment::TearDown();
    }

    // Pixels of x by y whose grey level rises from left to right (0 to 255 over 256 columns).
    static gfx::Image gradient(int width = 256, int height = 64)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                image.setPixel(x, y, gfx::Color::white((x * 255 / (width - 1)) / 255.0));
        return image;
    }

    // A processor over a picture written to the sandbox.
    std::shared_ptr<VXKavoProcessor> processorWith(const gfx::Image& picture)
    {
        const std::string path = sandbox->root() + "/picture.png";
        EXPECT_TRUE(picture.writePNG(path));
        return VXKavoProcessor::initWithURL(path);
    }

    // The processor's whole picture rendered now at its own size.
    static gfx::Image renderNow(VXKavoProcessor& processor)
    {
        gfx::Size size = processor.imageSize();
        gfx::Image out;
        processor.processImageRect({ 0, 0, size.width, size.height }, size, false, [&](auto image, auto, auto, auto, auto) {
            if (image)
                out = image->CGImage();
        });
        return out;
    }

    ui::Point click(const ui::View& view, ui::Point local, int clicks = 1)
    {
        ui::Point p = view.convertPointToView(local, nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, clicks));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, clicks));
        return p;
    }

    std::unique_ptr<AppStateTestSandbox> sandbox;
    ui::WindowPtr window;
};

} // namespace paneltest
