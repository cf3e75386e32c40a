#include "ProgressIndicator.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace ui {

ProgressIndicator::ProgressIndicator(Rect frame, ProgressStyle style)
    : Control(frame)
    , m_style(style)
{
    setRefusesFirstResponder(true);
    Control::setObjectValue(0.0);
}

ProgressIndicator::~ProgressIndicator()
{
    if (m_timer)
        m_timer->invalidate();
}

void ProgressIndicator::setStyle(ProgressStyle style)
{
    m_style = style;
    setNeedsDisplay(true);
}

void ProgressIndicator::setIndeterminate(bool indeterminate)
{
    m_indeterminate = indeterminate;
    setNeedsDisplay(true);
}

void ProgressIndicator::setMinValue(double value)
{
    m_min = value;
    setNeedsDisplay(true);
}

void ProgressIndicator::setMaxValue(double value)
{
    m_max = value;
    setNeedsDisplay(true);
}

void ProgressIndicator::incrementBy(double delta)
{
    setDoubleValue(doubleValue() + delta);
}

double ProgressIndicator::fraction() const
{
    if (m_max <= m_min)
        return 0;
    return std::clamp((doubleValue() - m_min) / (m_max - m_min), 0.0, 1.0);
}

void ProgressIndicator::setDisplayedWhenStopped(bool displayed)
{
    m_displayedWhenStopped = displayed;
    setNeedsDisplay(true);
}

void ProgressIndicator::startAnimation()
{
    if (m_timer)
        return;
    std::weak_ptr<ProgressIndicator> weak = self<ProgressIndicator>();
    m_timer = base::Timer::scheduled(FrameInterval, true, [weak](base::Timer& timer) {
        auto indicator = weak.lock();
        if (!indicator) {
            timer.invalidate();
            return;
        }
        indicator->m_phase = std::fmod(indicator->m_phase + FrameInterval, 1.0);
        indicator->setNeedsDisplay(true);
    });
    setNeedsDisplay(true);
}

void ProgressIndicator::stopAnimation()
{
    if (!m_timer)
        return;
    m_timer->invalidate();
    m_timer = nullptr;
    setNeedsDisplay(true);
}

void ProgressIndicator::valueDidChange()
{
    setNeedsDisplay(true);
}

void ProgressIndicator::draw(const Rect&, gfx::GraphicsContext& context)
{
    if (!m_displayedWhenStopped && !isAnimating() && m_indeterminate)
        return;
    if (m_style == ProgressStyle::Bar)
        drawBar(context, bounds());
    else
        drawSpinner(context, bounds());
}

void ProgressIndicator::drawBar(gfx::GraphicsContext& context, Rect rect)
{
    double h = std::min(rect.height(), 6.0);
    Rect track(rect.x(), rect.midY() - h / 2, rect.width(), h);
    gfx::Path trackPath = gfx::Path::roundedRect(track, h / 2, h / 2);
    context.setFillColor(ControlTheme::fieldBackground());
    context.fillPath(trackPath);
    context.saveGState();
    context.clipToPath(trackPath);
    context.setFillColor(ControlTheme::accent());
    if (m_indeterminate) {
        // A stripe a third of the track long, sliding across with the phase.
        double w = track.width() / 3;
        double x = track.x() - w + m_phase * (track.width() + w);
        context.fillRect(Rect(x, track.y(), w, h));
    } else {
        context.fillRect(Rect(track.x(), track.y(), track.width() * fraction(), h));
    }
    context.restoreGState();
}

void ProgressIndicator::drawSpinner(gfx::GraphicsContext& context, Rect rect)
{
    double side = std::min(rect.width(), rect.height());
    Point c = rect.center();
    double radius = side / 2 - 1;
    if (radius <= 2)
        return;
    if (!m_indeterminate) {
        gfx::Path ring = gfx::Path::oval(Rect(c.x - radius, c.y - radius, 2 * radius, 2 * radius));
        ring.setLineWidth(1.5);
        context.setStrokeColor(ControlTheme::controlBorder());
        context.strokePath(ring);
        double f = fraction();
        if (f > 0) {
            gfx::Path pie;
            pie.moveTo(c);
            pie.arc(c, radius - 2, M_PI / 2, M_PI / 2 - f * 2 * M_PI, true);
            pie.close();
            context.setFillColor(ControlTheme::accent());
            context.fillPath(pie);
        }
        return;
    }
    const int spokes = 12;
    int lead = int(m_phase * spokes) % spokes;
    for (int i = 0; i < spokes; ++i) {
        double angle = M_PI / 2 - i * 2 * M_PI / spokes;
        int age = (lead - i + spokes) % spokes; // 0 for the leading spoke
        gfx::Path spoke;
        spoke.moveTo({ c.x + std::cos(angle) * radius * 0.45, c.y + std::sin(angle) * radius * 0.45 });
        spoke.lineTo({ c.x + std::cos(angle) * radius, c.y + std::sin(angle) * radius });
        spoke.setLineWidth(std::max(side / 12, 1.5));
        spoke.setLineCap(gfx::LineCap::Round);
        gfx::Color color = isAnimating() ? ControlTheme::accent() : ControlTheme::secondaryText();
        context.setStrokeColor(color.withAlpha(1.0 - 0.07 * age));
        context.strokePath(spoke);
    }
}

} // namespace ui
