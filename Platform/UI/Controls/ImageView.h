#pragma once

#include "Control.h"
#include "Image.h"

namespace ui {

enum class ImageScaling {
    ProportionallyDown,     // shrinks to fit, never grows (the default)
    ProportionallyUpOrDown, // fits the bounds keeping the aspect ratio
    AxesIndependently,      // fills the bounds
    None,                   // natural size, centred
};

enum class ImageFrameStyle { None, Bezel };

// Shows one image, centred and scaled by the scaling rule, optionally in a bezel.
class ImageView : public Control {
public:
    explicit ImageView(Rect frame = {}, gfx::Image image = {});

    const gfx::Image& image() const { return m_image; }
    void setImage(const gfx::Image& image);
    ImageScaling imageScaling() const { return m_scaling; }
    void setImageScaling(ImageScaling scaling);
    ImageFrameStyle imageFrameStyle() const { return m_frameStyle; }
    void setImageFrameStyle(ImageFrameStyle style);

    // Where the image is drawn, in the view's coordinates (empty without an image).
    Rect imageRect() const;
    void draw(const Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    gfx::Image m_image;
    ImageScaling m_scaling = ImageScaling::ProportionallyDown;
    ImageFrameStyle m_frameStyle = ImageFrameStyle::None;
};

} // namespace ui
