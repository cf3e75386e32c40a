#pragma once

#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXPreviewLayer.h"

#include "GraphicsContext.h"
#include "UITestEnvironment.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace canvastest {

// A picture with a distinct colour in each quarter, so that orientation and placement show.
inline gfx::Image quarters(int width, int height)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            bool right = x >= width / 2, top = y < height / 2; // rows are top-down
            gfx::Color c = top ? (right ? gfx::Color::from255(0, 200, 0) : gfx::Color::from255(200, 0, 0))
                               : (right ? gfx::Color::from255(0, 0, 200) : gfx::Color::from255(200, 200, 0));
            image.setPixel(x, y, c);
        }
    }
    return image;
}

inline gfx::Image solid(int width, int height, gfx::Color color)
{
    gfx::Image image(width, height, gfx::PixelFormat::RGBA8Premultiplied);
    image.fill(color);
    return image;
}

// Stands in for the preview controller: records what the canvas asks and serves tiles from
// one picture (y-up image pixels).
class RecordingDelegate : public VXImageViewDelegate {
public:
    struct RegionRequest {
        ui::Rect region;
        double scale;
    };

    void imageViewDidUpdateRegion(VXImageView&, ui::Rect region, double scale) override
    {
        regions.push_back({ region, scale });
    }
    ImageRef imageViewTileForRect(VXImageView&, ui::Rect rect, ui::Size size, bool) override
    {
        ++tiles;
        if (picture.isEmpty() || size.isEmpty())
            return nullptr;
        gfx::Image tile(int(size.width), int(size.height), gfx::PixelFormat::RGBA8Premultiplied);
        gfx::GraphicsContext context(tile);
        // Put the picture so that rect fills the tile.
        double sx = size.width / rect.width(), sy = size.height / rect.height();
        context.drawImage(picture, ui::Rect(-rect.x() * sx, -rect.y() * sy, picture.pixelWidth() * sx, picture.pixelHeight() * sy));
        context.flush();
        return VXImage::create(tile);
    }
    ImageRef originalPreviewImageForImageView(VXImageView&) override { return original; }
    void imageViewDidEndAnimation(VXImageView&) override { ++animationEnds; }
    void imageViewDidChangeImageScale(VXImageView&, double scale) override { scales.push_back(scale); }
    bool respondsToDidChangeImageScale() const override { return true; }
    bool imageViewShouldNavigateWithSpaceBar(VXImageView&) override { return allowSpaceBar; }
    void imageViewDidEventSpaceBar(VXImageView&, const ui::Event& event) override
    {
        spaceBarEvents.push_back(event.type() == ui::EventType::KeyDown ? "down" : "up");
    }

    gfx::Image picture;
    ImageRef original;
    std::vector<RegionRequest> regions;
    std::vector<double> scales;
    std::vector<std::string> spaceBarEvents;
    bool allowSpaceBar = true;
    int tiles = 0;
    int animationEnds = 0;
};

// A shown window whose content is one image view, on the manual clock.
class CanvasTest : public UITestEnvironment {
protected:
    void makeCanvas(ui::Size size = { 600, 500 }, double backingScale = 1.0)
    {
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, size.width, size.height));
        window->setBackingScaleFactor(backingScale);
        window->makeKeyAndOrderFront();
        view = VXImageView::create(ui::Rect(0, 0, size.width, size.height));
        delegate = std::make_shared<RecordingDelegate>();
        view->setDelegate(delegate);
        window->contentView()->addSubview(view);
        base::RunLoop::main().runUntilIdle();
    }

    // Shows a picture of size pixels (contents from picture) fitted to the view.
    void showImage(ui::Size size, const gfx::Image& picture)
    {
        delegate->picture = picture;
        auto image = VXImage::create(picture);
        view->configureForImage(image, size, image, nullptr, true, false);
        base::RunLoop::main().runUntilIdle();
    }

    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VXImageView> view;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace canvastest
