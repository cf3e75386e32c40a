#pragma once

#include "Image.h"
#include "ViewController.h"
#include "View.h"

#include <memory>

namespace ui {
class TextField;
}

// Shows a small image enlarged with square pixels (no smoothing).
class VXPipetLensImageView : public ui::View {
public:
    using ui::View::View;
    const gfx::Image& image() const { return m_image; }
    void setImage(const gfx::Image& image);
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    gfx::Image m_image;
};

// The content of the colour picker's lens: the enlarged pixels under the pointer and the
// red, green and blue values (0...255) of the picked colour.
class VXPipetLensViewController : public ui::ViewController {
public:
    static constexpr double kWidth = 92;
    static constexpr double kHeight = 132;

    VXPipetLensViewController();

    // Outlets.
    std::weak_ptr<VXPipetLensImageView> imageView;
    std::weak_ptr<ui::TextField> redLabel;
    std::weak_ptr<ui::TextField> greenLabel;
    std::weak_ptr<ui::TextField> blueLabel;

    // Components 0...1; each label shows the component times 255, cut toward zero.
    void updateWithImage(const gfx::Image& image, double red, double green, double blue);
};
