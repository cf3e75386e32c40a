#include "VXUIImageView.h"

VXUIImageView::VXUIImageView(ui::Rect frame, gfx::Image image)
    : ui::ImageView(frame, std::move(image))
{
}

void VXUIImageView::awakeFromNib()
{
    m_imageResizesView = false;
}

void VXUIImageView::setImageResizesView(bool value)
{
    if (value == m_imageResizesView)
        return;
    m_imageResizesView = value;
    invalidateIntrinsicContentSize();
}

void VXUIImageView::setImage(const gfx::Image& image)
{
    ui::ImageView::setImage(image);
    invalidateIntrinsicContentSize();
}

ui::Size VXUIImageView::intrinsicContentSize() const
{
    if (m_imageResizesView)
        return image().size();
    return ui::ImageView::intrinsicContentSize();
}

void VXUIImageView::mouseDown(const ui::Event& event)
{
    if (m_passesTouchesThrough)
        ui::ImageView::mouseDown(event);
}

void VXUIImageView::mouseDragged(const ui::Event& event)
{
    if (m_passesTouchesThrough)
        ui::ImageView::mouseDragged(event);
}

void VXUIImageView::mouseUp(const ui::Event& event)
{
    if (m_passesTouchesThrough)
        ui::ImageView::mouseUp(event);
}

void VXUIImageView::rightMouseDown(const ui::Event& event)
{
    if (m_passesTouchesThrough)
        ui::ImageView::rightMouseDown(event);
}
