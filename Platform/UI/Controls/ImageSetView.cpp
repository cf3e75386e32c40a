#include "ImageSetView.h"

namespace ui {

void ImageSetView::setImageSet(const gfx::ImageSet& imageSet)
{
    m_imageSet = imageSet;
    chooseRepresentation();
}

void ImageSetView::viewDidMoveToWindow()
{
    chooseRepresentation();
    ImageView::viewDidMoveToWindow();
}

void ImageSetView::viewDidChangeBackingProperties()
{
    chooseRepresentation();
    ImageView::viewDidChangeBackingProperties();
}

void ImageSetView::chooseRepresentation()
{
    setImage(m_imageSet.representationForScale(backingScaleFactor()));
}

} // namespace ui
