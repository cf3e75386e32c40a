#include "TabBarView.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "Image.h"
#include "Path.h"
#include "Window.h"
#include "WindowTabGroup.h"

#include <algorithm>
#include <cmath>

namespace ui {

namespace {

constexpr double kCloseInset = 7;
constexpr double kTitleGap = 4;
constexpr double kMarkHeight = 2;
constexpr double kEditedDot = 7;

gfx::Color barBackground()
{
    return gfx::Color(0.19, 0.19, 0.2, 1);
}

// Over the tabs of the windows waiting behind: the shown tab is the bar's own background.
gfx::Color waitingTabShade()
{
    return gfx::Color(0, 0, 0, 0.3);
}

gfx::Color separatorColor()
{
    return gfx::Color(0.30, 0.30, 0.31, 1);
}

// An "x" or a "+" of two strokes in rect.
void drawCross(gfx::GraphicsContext& context, Rect rect, bool diagonal, const gfx::Color& color)
{
    const double inset = rect.width() * 0.28;
    Rect r = rect.insetBy(inset, inset);
    gfx::Path path;
    if (diagonal) {
        path.moveTo({ r.minX(), r.minY() });
        path.lineTo({ r.maxX(), r.maxY() });
        path.moveTo({ r.minX(), r.maxY() });
        path.lineTo({ r.maxX(), r.minY() });
    } else {
        path.moveTo({ r.midX(), r.minY() });
        path.lineTo({ r.midX(), r.maxY() });
        path.moveTo({ r.minX(), r.midY() });
        path.lineTo({ r.maxX(), r.midY() });
    }
    path.setLineWidth(1.5);
    context.setStrokeColor(color);
    context.strokePath(path);
}

} // namespace

TabBarView::TabBarView()
    : View(Rect(0, 0, 100, kHeight))
{
    setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::MinYMargin);
}

bool TabBarView::offersNewTab() const
{
    auto w = window();
    return w && w->respondsToMenuAction("newWindowForTab:");
}

std::vector<Rect> TabBarView::tabRects() const
{
    std::vector<Rect> rects;
    auto w = window();
    auto group = w ? w->tabGroup() : nullptr;
    const size_t count = group ? group->count() : 0;
    if (count == 0)
        return rects;
    const Rect b = bounds();
    const double available = std::max(0.0, b.width() - (offersNewTab() ? kPlusButtonWidth : 0));
    const double width = std::floor(available / double(count));
    for (size_t i = 0; i < count; ++i) {
        const double x = b.minX() + width * double(i);
        // The last tab takes what rounding left over.
        const double w = i + 1 == count ? b.minX() + available - x : width;
        rects.push_back(Rect(x, b.minY(), std::max(0.0, w), b.height()));
    }
    return rects;
}

Rect TabBarView::closeButtonRect(size_t tab) const
{
    auto rects = tabRects();
    if (tab >= rects.size())
        return {};
    const Rect r = rects[tab];
    return Rect(r.minX() + kCloseInset, r.midY() - kCloseButtonSize / 2, kCloseButtonSize, kCloseButtonSize);
}

Rect TabBarView::editedMarkRect(size_t tab) const
{
    auto rects = tabRects();
    if (tab >= rects.size())
        return {};
    const Rect r = rects[tab];
    return Rect(r.maxX() - kCloseInset - kCloseButtonSize, r.midY() - kCloseButtonSize / 2, kCloseButtonSize,
                kCloseButtonSize);
}

Rect TabBarView::plusButtonRect() const
{
    if (!offersNewTab())
        return {};
    const Rect b = bounds();
    return Rect(b.maxX() - kPlusButtonWidth, b.minY(), kPlusButtonWidth, b.height());
}

std::optional<TabBarView::Hit> TabBarView::hitAt(Point p) const
{
    const Rect plus = plusButtonRect();
    if (!plus.isEmpty() && plus.contains(p))
        return Hit { Part::Plus };
    const auto rects = tabRects();
    for (size_t i = 0; i < rects.size(); ++i) {
        if (!rects[i].contains(p))
            continue;
        if (closeButtonRect(i).insetBy(-2, -2).contains(p))
            return Hit { Part::Close, i };
        return Hit { Part::Tab, i };
    }
    return std::nullopt;
}

void TabBarView::draw(const Rect&, gfx::GraphicsContext& context)
{
    auto w = window();
    auto group = w ? w->tabGroup() : nullptr;
    const Rect b = bounds();

    // The background: the window's title-bar pattern across the bar, else a plain dark strip.
    gfx::Image pattern;
    if (w && !w->titlebarPatternImageName().empty())
        pattern = gfx::Image::named(w->titlebarPatternImageName(), backingScaleFactor());
    if (!pattern.isEmpty() && pattern.size().width > 0) {
        const double step = pattern.size().width;
        for (double x = b.minX(); x < b.maxX(); x += step)
            context.drawImage(pattern, Rect(x, b.minY(), step, b.height()));
    } else {
        context.setFillColor(barBackground());
        context.fillRect(b);
    }
    if (!group)
        return;

    const auto windows = group->windows();
    const auto rects = tabRects();
    const auto selected = group->selectedWindow();
    const gfx::Font font = ControlTheme::controlFont();
    for (size_t i = 0; i < rects.size() && i < windows.size(); ++i) {
        const Rect r = rects[i];
        const bool current = windows[i] == selected;
        if (current) {
            context.setFillColor(ControlTheme::accent());
            context.fillRect(Rect(r.minX(), r.minY(), r.width(), kMarkHeight));
        } else {
            context.setFillColor(waitingTabShade());
            context.fillRect(r);
        }
        if (i + 1 < rects.size()) {
            context.setFillColor(separatorColor());
            context.fillRect(Rect(r.maxX() - 1, r.minY() + 5, 1, r.height() - 10));
        }
        const Rect close = closeButtonRect(i);
        const bool closePressed = m_pressed && m_pressedInside && *m_pressed == Hit { Part::Close, i };
        if (closePressed) {
            context.setFillColor(gfx::Color(1, 1, 1, 0.18));
            context.fillPath(gfx::Path::oval(close));
        }
        drawCross(context, close, true, current ? ControlTheme::text() : ControlTheme::secondaryText());
        if (windows[i]->isDocumentEdited()) {
            const Rect mark = editedMarkRect(i);
            context.setFillColor(current ? ControlTheme::text() : ControlTheme::secondaryText());
            context.fillPath(
                gfx::Path::oval(Rect(mark.midX() - kEditedDot / 2, mark.midY() - kEditedDot / 2, kEditedDot, kEditedDot)));
        }
        const double side = kCloseInset + kCloseButtonSize + kTitleGap;
        const Rect title(r.minX() + side, r.minY(), std::max(0.0, r.width() - 2 * side), r.height());
        ControlTheme::drawLabel(context, windows[i]->title(), title, font,
                                current ? ControlTheme::text() : ControlTheme::secondaryText());
    }

    const Rect plus = plusButtonRect();
    if (!plus.isEmpty()) {
        context.setFillColor(separatorColor());
        context.fillRect(Rect(plus.minX(), plus.minY() + 5, 1, plus.height() - 10));
        if (m_pressed && m_pressedInside && m_pressed->part == Part::Plus) {
            context.setFillColor(gfx::Color(1, 1, 1, 0.12));
            context.fillRect(plus);
        }
        const Rect glyph(plus.midX() - kCloseButtonSize / 2, plus.midY() - kCloseButtonSize / 2, kCloseButtonSize,
                         kCloseButtonSize);
        drawCross(context, glyph, false, ControlTheme::text());
    }
}

void TabBarView::mouseDown(const Event& event)
{
    m_pressed = hitAt(convertPointFromView(event.locationInWindow(), nullptr));
    m_pressedInside = m_pressed.has_value();
    setNeedsDisplay(true);
}

void TabBarView::mouseDragged(const Event& event)
{
    if (!m_pressed)
        return;
    const bool inside = hitAt(convertPointFromView(event.locationInWindow(), nullptr)) == m_pressed;
    if (inside != m_pressedInside) {
        m_pressedInside = inside;
        setNeedsDisplay(true);
    }
}

void TabBarView::mouseUp(const Event& event)
{
    auto pressed = m_pressed;
    m_pressed.reset();
    m_pressedInside = false;
    setNeedsDisplay(true);
    if (!pressed || hitAt(convertPointFromView(event.locationInWindow(), nullptr)) != pressed)
        return;
    auto w = window();
    auto group = w ? w->tabGroup() : nullptr;
    if (!group)
        return;
    if (pressed->part == Part::Plus) {
        w->newWindowForTab(self());
        return;
    }
    const auto windows = group->windows();
    if (pressed->tab >= windows.size())
        return;
    auto tab = windows[pressed->tab];
    // A tab closes in front, where the question about its unsaved changes can show.
    group->setSelectedWindow(tab);
    if (pressed->part == Part::Close)
        tab->performClose();
}

} // namespace ui
