#include "SearchField.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"

namespace ui {

namespace {

constexpr double kIcon = 14;

} // namespace

SearchField::SearchField(Rect frame, std::string text)
    : TextField(frame, std::move(text))
{
    setContinuous(true);
    setPlaceholderString("Search");
}

void SearchField::setSendsWholeSearchString(bool whole)
{
    m_sendsWholeSearchString = whole;
    setContinuous(!whole);
}

Rect SearchField::searchButtonRect() const
{
    Rect b = bounds();
    return Rect(b.x() + 5, b.midY() - kIcon / 2, kIcon, kIcon);
}

Rect SearchField::cancelButtonRect() const
{
    Rect b = bounds();
    return Rect(b.maxX() - 5 - kIcon, b.midY() - kIcon / 2, kIcon, kIcon);
}

Rect SearchField::textRect() const
{
    Rect b = bounds();
    return Rect(b.x() + 8 + kIcon, b.y(), b.width() - 2 * (8 + kIcon), b.height());
}

void SearchField::cancel()
{
    auto keep = self<SearchField>();
    setStringValue({});
    if (auto d = delegate())
        d->controlTextDidChange(*this);
    sendAction();
}

void SearchField::mouseDown(const Event& event)
{
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (isEnabled() && isCancelButtonVisible() && cancelButtonRect().insetBy(-2, -2).contains(p)) {
        m_cancelPressed = true;
        setHighlighted(true);
        return;
    }
    TextField::mouseDown(event);
}

void SearchField::mouseDragged(const Event& event)
{
    if (m_cancelPressed) {
        Point p = convertPointFromView(event.locationInWindow(), nullptr);
        setHighlighted(cancelButtonRect().insetBy(-2, -2).contains(p));
        return;
    }
    TextField::mouseDragged(event);
}

void SearchField::mouseUp(const Event& event)
{
    if (!m_cancelPressed) {
        TextField::mouseUp(event);
        return;
    }
    m_cancelPressed = false;
    setHighlighted(false);
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (cancelButtonRect().insetBy(-2, -2).contains(p))
        cancel();
}

void SearchField::draw(const Rect& dirtyRect, gfx::GraphicsContext& context)
{
    TextField::draw(dirtyRect, context);
    gfx::Color iconColor = ControlTheme::secondaryText();

    // Magnifier: a ring and a handle.
    Rect s = searchButtonRect();
    gfx::Path ring = gfx::Path::oval(Rect(s.x() + 1, s.y() + 4, 9, 9));
    ring.setLineWidth(1.5);
    context.setStrokeColor(iconColor);
    context.strokePath(ring);
    gfx::Path handle;
    handle.moveTo({ s.x() + 8.5, s.y() + 5.5 });
    handle.lineTo({ s.x() + 12.5, s.y() + 1.5 });
    handle.setLineWidth(2);
    handle.setLineCap(gfx::LineCap::Round);
    context.strokePath(handle);

    if (!isCancelButtonVisible())
        return;
    Rect c = cancelButtonRect();
    context.setFillColor(isHighlighted() ? ControlTheme::accent() : iconColor);
    context.fillPath(gfx::Path::oval(c.insetBy(1, 1)));
    gfx::Path cross;
    cross.moveTo({ c.x() + 5, c.y() + 5 });
    cross.lineTo({ c.maxX() - 5, c.maxY() - 5 });
    cross.moveTo({ c.x() + 5, c.maxY() - 5 });
    cross.lineTo({ c.maxX() - 5, c.y() + 5 });
    cross.setLineWidth(1.5);
    cross.setLineCap(gfx::LineCap::Round);
    context.setStrokeColor(ControlTheme::fieldBackground());
    context.strokePath(cross);
}

} // namespace ui
