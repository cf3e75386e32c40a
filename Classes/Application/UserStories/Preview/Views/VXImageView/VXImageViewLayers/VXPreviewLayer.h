#pragma once

#include "Image.h"
#include "Layer.h"
#include "VXImageProtocol.h"

#include <memory>

// Shows an engine render on the canvas. The shown pixels are kept in an offscreen cache at the
// render's size, so a render of one changed rectangle is drawn into the cache and only that
// part of the layer is redrawn; a whole render that arrives while a mouse button is held
// becomes the contents directly, without drawing, so that drags stay fluid.
class VXPreviewLayer : public ui::Layer {
public:
    using ImageRef = std::shared_ptr<VXImageProtocol>;

    VXPreviewLayer();

    // A zero rectangle: a whole render. Otherwise the rectangle of the cache (render pixels,
    // y up) that the image replaces, drawn stretched into it.
    void updateWithImage(const ImageRef& image, ui::Rect rect);
    // The last whole render, or after a partial one an image rebuilt from the cache.
    ImageRef currentImage();
    ImageRef contentImage() const { return m_contentImage; }
    // The cache; empty when there is none.
    const gfx::Image& cgLayer() const { return m_cache; }
    void createCGLayerWithCGImage(const gfx::Image& image);

    void drawInContext(gfx::GraphicsContext& context) override;
    // Redraws only the rectangle asked for when the contents already hold the rest.
    void display() override;

private:
    void displayRect(ui::Rect rect);

    ImageRef m_contentImage;
    ImageRef m_currentImage;
    gfx::Image m_cache;
    ui::Rect m_pendingRect; // null: the whole layer
};
