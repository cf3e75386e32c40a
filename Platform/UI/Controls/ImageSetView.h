#pragma once

#include "ImageSet.h"
#include "ImageView.h"

namespace ui {

// An image view that shows an image kept in several representations: it draws the one that
// suits its window's backing scale.
class ImageSetView : public ImageView {
public:
    using ImageView::ImageView;

    const gfx::ImageSet& imageSet() const { return m_imageSet; }
    void setImageSet(const gfx::ImageSet& imageSet);

    void viewDidMoveToWindow() override;
    void viewDidChangeBackingProperties() override;

private:
    void chooseRepresentation();

    gfx::ImageSet m_imageSet;
};

} // namespace ui
