#include "VXAbstractButton.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "TrackingArea.h"

VXAbstractButton::VXAbstractButton(ui::Rect frame, std::string title)
    : ui::Button(frame, std::move(title))
{
    setBordered(false);
}

void VXAbstractButton::updateTrackingAreas()
{
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(ui::Rect {},
        ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveAlways | ui::TrackingArea::InVisibleRect);
    addTrackingArea(m_trackingArea);
}

void VXAbstractButton::setPushedImage(const gfx::Image& image)
{
    m_pushedImage = image;
    setNeedsDisplay(true);
}

void VXAbstractButton::setDisabledImage(const gfx::Image& image)
{
    m_disabledImage = image;
    setNeedsDisplay(true);
}

const gfx::Image& VXAbstractButton::currentImage() const
{
    if (!isEnabled() && !m_disabledImage.isEmpty())
        return m_disabledImage;
    if (m_pushed && !m_pushedImage.isEmpty())
        return m_pushedImage;
    return image();
}

void VXAbstractButton::setPushed(bool pushed)
{
    if (!pushed)
        setHighlighted(false);
    if (pushed == m_pushed)
        return;
    m_pushed = pushed;
    setNeedsDisplay(true);
}

void VXAbstractButton::setEnabled(bool enabled)
{
    ui::Button::setEnabled(enabled);
    if (!enabled) {
        m_pressed = false;
        setPushed(false);
    }
}

void VXAbstractButton::setTitleTextOffset(ui::Point offset)
{
    m_titleTextOffset = offset;
    setNeedsDisplay(true);
}

void VXAbstractButton::setMouseOverTitleColor(std::optional<gfx::Color> color)
{
    m_mouseOverTitleColor = color;
    setNeedsDisplay(true);
}

gfx::Color VXAbstractButton::currentTitleColor() const
{
    if (!isEnabled())
        return ui::ControlTheme::disabledText();
    if (m_mouseInside && m_mouseOverTitleColor)
        return *m_mouseOverTitleColor;
    return titleColor().value_or(ui::ControlTheme::text());
}

bool VXAbstractButton::isInsideBounds(const ui::Event& event) const
{
    return bounds().contains(convertPointFromView(event.locationInWindow(), nullptr));
}

void VXAbstractButton::mouseDown(const ui::Event& event)
{
    if (!isEnabled())
        return;
    m_pressed = true;
    setPushed(isInsideBounds(event));
    ui::Button::mouseDown(event);
}

void VXAbstractButton::mouseDragged(const ui::Event& event)
{
    if (m_pressed)
        setPushed(isInsideBounds(event));
    ui::Button::mouseDragged(event);
}

void VXAbstractButton::mouseUp(const ui::Event& event)
{
    bool wasPressed = m_pressed;
    m_pressed = false;
    if (wasPressed)
        setPushed(false);
    ui::Button::mouseUp(event);
}

void VXAbstractButton::mouseEntered(const ui::Event&)
{
    m_mouseInside = true;
    setNeedsDisplay(true);
}

void VXAbstractButton::mouseExited(const ui::Event&)
{
    m_mouseInside = false;
    setNeedsDisplay(true);
}

void VXAbstractButton::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    ui::Rect b = bounds();
    // A pushed button without a pushed picture of its own is marked by a pressed bezel with
    // the accent outline, so the chosen one of a row of buttons reads as chosen.
    if (m_pushed && m_pushedImage.isEmpty())
        ui::ControlTheme::drawBezel(context, b, 5, ui::ControlTheme::controlFillPressed(), ui::ControlTheme::accent());
    else if (isBordered())
        drawBezel(context, b);
    const gfx::Image& picture = currentImage();
    if (!picture.isEmpty()) {
        ui::Size s = picture.size();
        context.drawImage(picture, ui::Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height));
    }
    if (!title().empty()) {
        ui::Rect titleRect = b.insetBy(6, 2).offsetBy(m_titleTextOffset.x, m_titleTextOffset.y);
        ui::ControlTheme::drawLabel(context, title(), titleRect, font(), currentTitleColor(), alignment());
    }
}
