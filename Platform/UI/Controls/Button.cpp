#include "Button.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "KeyInput.h"
#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kBoxSide = 14;
constexpr double kGap = 6;

} // namespace

Button::Button(Rect frame, std::string title, ButtonType type)
    : Control(frame)
    , m_type(type)
    , m_title(std::move(title))
{
    setAlignment(gfx::TextAlignment::Center);
    Control::setObjectValue(int64_t(0));
}

void Button::setButtonType(ButtonType type)
{
    m_type = type;
    setNeedsDisplay(true);
}

void Button::setTitle(const std::string& title)
{
    m_title = title;
    setNeedsDisplay(true);
}

void Button::setTitleColor(std::optional<gfx::Color> color)
{
    m_titleColor = color;
    setNeedsDisplay(true);
}

void Button::setImage(const gfx::Image& image)
{
    m_image = image;
    if (m_imagePosition == ImagePosition::NoImage && !image.isEmpty())
        m_imagePosition = m_title.empty() ? ImagePosition::ImageOnly : ImagePosition::ImageLeft;
    setNeedsDisplay(true);
}

void Button::setAlternateImage(const gfx::Image& image)
{
    m_alternateImage = image;
    setNeedsDisplay(true);
}

void Button::setImagePosition(ImagePosition position)
{
    m_imagePosition = position;
    setNeedsDisplay(true);
}

void Button::setBordered(bool bordered)
{
    m_bordered = bordered;
    setNeedsDisplay(true);
}

void Button::setState(ControlState state)
{
    if (state == ControlState::Mixed && !m_allowsMixedState)
        state = ControlState::On;
    if (state == m_state)
        return;
    m_state = state;
    Control::setObjectValue(int64_t(static_cast<int>(state)));
    if (m_type == ButtonType::Radio && state == ControlState::On)
        turnOffOtherRadios();
}

void Button::setObjectValue(const base::Value& value)
{
    int64_t v = value.isString() ? (value.asString() == "1" ? 1 : 0) : value.asInt();
    setState(v > 0 ? ControlState::On : v < 0 ? ControlState::Mixed : ControlState::Off);
}

ControlState Button::nextState() const
{
    if (m_type == ButtonType::MomentaryPushIn)
        return m_state;
    if (m_type == ButtonType::Radio)
        return ControlState::On;
    return m_state == ControlState::On ? ControlState::Off : ControlState::On;
}

void Button::turnOffOtherRadios()
{
    auto parent = superview();
    if (!parent)
        return;
    for (auto& sibling : parent->subviews()) {
        auto radio = std::dynamic_pointer_cast<Button>(sibling);
        if (radio && radio.get() != this && radio->m_type == ButtonType::Radio && radio->m_radioGroup == m_radioGroup)
            radio->setState(ControlState::Off);
    }
}

void Button::performClick()
{
    if (!isEnabled())
        return;
    setState(nextState());
    sendAction();
}

Size Button::intrinsicContentSize() const
{
    Size text = m_title.empty() ? Size {} : gfx::Text::measure(m_title, font());
    if (m_type == ButtonType::Switch || m_type == ButtonType::Radio)
        return { kBoxSide + (m_title.empty() ? 0 : kGap + text.width), std::max(kBoxSide, text.height) + 4 };
    Size image = m_image.isEmpty() ? Size {} : m_image.size();
    double w = text.width + image.width + (text.width > 0 && image.width > 0 ? kGap : 0);
    return { w + 20, std::max({ text.height, image.height, 16.0 }) + 8 };
}

bool Button::isInside(const Event& event) const
{
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    return bounds().contains(p);
}

void Button::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    m_tracking = true;
    setHighlighted(isInside(event));
}

void Button::mouseDragged(const Event& event)
{
    if (m_tracking)
        setHighlighted(isInside(event));
}

void Button::mouseUp(const Event& event)
{
    if (!m_tracking)
        return;
    m_tracking = false;
    setHighlighted(false);
    if (isInside(event))
        performClick();
}

void Button::keyDown(const Event& event)
{
    if (isEnabled() && Key::firstCharacter(event) == Key::Space
        && (event.modifierFlags() & ModifierFlags::DeviceIndependentMask) == 0) {
        performClick();
        return;
    }
    Control::keyDown(event);
}

bool Button::performKeyEquivalent(const Event& event)
{
    if (m_keyEquivalent.empty() || !isEnabled() || isHiddenOrHasHiddenAncestor() || event.type() != EventType::KeyDown)
        return false;
    uint64_t relevant = ModifierFlags::Shift | ModifierFlags::Control | ModifierFlags::Option | ModifierFlags::Command;
    if ((event.modifierFlags() & relevant) != (m_keyEquivalentModifiers & relevant))
        return false;
    if (event.charactersIgnoringModifiers() != m_keyEquivalent && event.characters() != m_keyEquivalent)
        return false;
    performClick();
    return true;
}

void Button::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    if (m_type == ButtonType::Switch || m_type == ButtonType::Radio) {
        Rect box(b.x() + 1, b.midY() - kBoxSide / 2, kBoxSide, kBoxSide);
        drawCheckOrRadio(context, box);
        Rect titleRect(box.maxX() + kGap, b.y(), b.maxX() - box.maxX() - kGap, b.height());
        // A title without a colour of its own takes the one that reads on what lies under it.
        gfx::Color color = m_titleColor && isEnabled() ? *m_titleColor : ControlTheme::defaultText(context, titleRect, isEnabled());
        ControlTheme::drawLabel(context, m_title, titleRect, font(), color, gfx::TextAlignment::Left);
        drawFocusRingIfNeeded(context, box.insetBy(-2, -2), m_type == ButtonType::Radio ? kBoxSide / 2 + 2 : 4);
        return;
    }
    if (m_bordered)
        drawBezel(context, b);
    drawImageAndTitle(context, b.insetBy(6, 2));
    if (m_bordered)
        drawFocusRingIfNeeded(context, b, 5);
}

void Button::drawBezel(gfx::GraphicsContext& context, Rect rect)
{
    bool on = m_state == ControlState::On && m_type == ButtonType::PushOnPushOff;
    gfx::Color fill = isHighlighted() ? ControlTheme::controlFillPressed() : ControlTheme::controlFill();
    gfx::Color border = isHighlighted() || on ? ControlTheme::accent() : ControlTheme::controlBorder();
    if (!isEnabled())
        border = fill;
    ControlTheme::drawBezel(context, rect, 5, fill, border);
}

void Button::drawCheckOrRadio(gfx::GraphicsContext& context, Rect box)
{
    bool on = m_state != ControlState::Off;
    gfx::Color fill = on && isEnabled() ? ControlTheme::accent()
        : isHighlighted()               ? ControlTheme::controlFillPressed()
                                        : ControlTheme::controlFill();
    gfx::Color border = on && isEnabled() ? ControlTheme::accent() : ControlTheme::controlBorder();
    gfx::Color mark = gfx::Color::from255(30, 30, 32);
    if (m_type == ButtonType::Radio) {
        gfx::Path circle = gfx::Path::oval(box.insetBy(0.5, 0.5));
        context.setFillColor(fill);
        context.fillPath(circle);
        circle.setLineWidth(1);
        context.setStrokeColor(border);
        context.strokePath(circle);
        if (on) {
            context.setFillColor(mark);
            context.fillPath(gfx::Path::oval(box.insetBy(4.5, 4.5)));
        }
        return;
    }
    ControlTheme::drawBezel(context, box, 3, fill, border);
    if (m_state == ControlState::On) {
        gfx::Path check;
        check.moveTo({ box.x() + 3.5, box.midY() });
        check.lineTo({ box.x() + 6, box.y() + 3.5 });
        check.lineTo({ box.maxX() - 3, box.maxY() - 3.5 });
        check.setLineWidth(2);
        check.setLineCap(gfx::LineCap::Round);
        check.setLineJoin(gfx::LineJoin::Round);
        context.setStrokeColor(mark);
        context.strokePath(check);
    } else if (m_state == ControlState::Mixed) {
        context.setFillColor(mark);
        context.fillRect(Rect(box.x() + 3.5, box.midY() - 1, box.width() - 7, 2));
    }
}

void Button::drawImageAndTitle(gfx::GraphicsContext& context, Rect rect)
{
    bool showAlternate = !m_alternateImage.isEmpty()
        && ((m_type == ButtonType::MomentaryPushIn && isHighlighted()) || (m_type != ButtonType::MomentaryPushIn && m_state == ControlState::On));
    const gfx::Image& image = showAlternate ? m_alternateImage : m_image;
    bool on = m_state == ControlState::On && m_type == ButtonType::PushOnPushOff;
    gfx::Color color = m_titleColor.value_or(on ? ControlTheme::accent() : ControlTheme::text());
    if (!isEnabled())
        color = ControlTheme::disabledText();

    ImagePosition position = image.isEmpty() ? ImagePosition::NoImage : m_imagePosition;
    Size imageSize = image.isEmpty() ? Size {} : image.size();
    Size textSize = m_title.empty() ? Size {} : gfx::Text::measure(m_title, font());
    Rect imageRect, titleRect = rect;
    switch (position) {
    case ImagePosition::NoImage:
        break;
    case ImagePosition::ImageOnly:
    case ImagePosition::ImageOverlaps:
        imageRect = Rect(rect.midX() - imageSize.width / 2, rect.midY() - imageSize.height / 2, imageSize.width, imageSize.height);
        if (position == ImagePosition::ImageOnly)
            titleRect = Rect();
        break;
    case ImagePosition::ImageLeft:
    case ImagePosition::ImageRight: {
        double total = imageSize.width + kGap + std::min(textSize.width, rect.width() - imageSize.width - kGap);
        double x0 = rect.midX() - total / 2;
        if (position == ImagePosition::ImageLeft) {
            imageRect = Rect(x0, rect.midY() - imageSize.height / 2, imageSize.width, imageSize.height);
            titleRect = Rect(imageRect.maxX() + kGap, rect.y(), total - imageSize.width - kGap, rect.height());
        } else {
            titleRect = Rect(x0, rect.y(), total - imageSize.width - kGap, rect.height());
            imageRect = Rect(titleRect.maxX() + kGap, rect.midY() - imageSize.height / 2, imageSize.width, imageSize.height);
        }
        break;
    }
    case ImagePosition::ImageAbove:
    case ImagePosition::ImageBelow: {
        double total = imageSize.height + 2 + textSize.height;
        double y0 = rect.midY() - total / 2;
        bool above = position == ImagePosition::ImageAbove;
        imageRect = Rect(rect.midX() - imageSize.width / 2, above ? y0 + textSize.height + 2 : y0, imageSize.width, imageSize.height);
        titleRect = Rect(rect.x(), above ? y0 : y0 + imageSize.height + 2, rect.width(), textSize.height);
        break;
    }
    }
    if (!imageRect.isEmpty())
        context.drawImage(image, imageRect, isEnabled() ? 1.0 : 0.5);
    if (!titleRect.isEmpty()) {
        gfx::TextAlignment align = position == ImagePosition::ImageLeft || position == ImagePosition::ImageRight
            ? gfx::TextAlignment::Left
            : alignment();
        ControlTheme::drawLabel(context, m_title, titleRect, font(), color, align);
    }
}

} // namespace ui
