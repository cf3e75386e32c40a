#include "ColorPanel.h"

#include "ColorWell.h"
#include "ControlTheme.h"
#include "GraphicsContext.h"
#include "TextField.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace ui {

namespace {

// The swatch beside the hex field.
class Swatch : public View {
public:
    explicit Swatch(Rect frame) : View(frame) {}
    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        ControlTheme::drawBezel(context, bounds(), 4, color, ControlTheme::controlBorder());
    }
    gfx::Color color;
};

} // namespace

// --- HSB

HSB ColorPanel::hsbFromColor(const gfx::Color& color)
{
    double r = color.red(), g = color.green(), b = color.blue();
    double mx = std::max({ r, g, b }), mn = std::min({ r, g, b });
    double d = mx - mn;
    HSB out;
    out.brightness = mx;
    out.saturation = mx > 0 ? d / mx : 0;
    if (d > 0) {
        double h;
        if (mx == r)
            h = std::fmod((g - b) / d, 6.0);
        else if (mx == g)
            h = (b - r) / d + 2;
        else
            h = (r - g) / d + 4;
        h /= 6;
        out.hue = h < 0 ? h + 1 : h;
    }
    return out;
}

gfx::Color ColorPanel::colorFromHSB(HSB hsb, double alpha)
{
    double h = std::fmod(std::clamp(hsb.hue, 0.0, 1.0), 1.0) * 6;
    double s = std::clamp(hsb.saturation, 0.0, 1.0), v = std::clamp(hsb.brightness, 0.0, 1.0);
    double c = v * s;
    double x = c * (1 - std::abs(std::fmod(h, 2.0) - 1));
    double m = v - c;
    double r = 0, g = 0, b = 0;
    switch (int(h)) {
    case 0: r = c; g = x; break;
    case 1: r = x; g = c; break;
    case 2: g = c; b = x; break;
    case 3: g = x; b = c; break;
    case 4: r = x; b = c; break;
    default: r = c; b = x; break;
    }
    return gfx::Color(r + m, g + m, b + m, alpha);
}

std::string ColorPanel::hexString(const gfx::Color& color)
{
    auto byte = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", byte(color.red()), byte(color.green()), byte(color.blue()));
    return buffer;
}

// --- ColorPicker

ColorPicker::ColorPicker(Rect frame)
    : Control(frame)
{
    setContinuous(true);
    setRefusesFirstResponder(true);
}

void ColorPicker::setHSB(HSB hsb)
{
    m_hsb = hsb;
    setNeedsDisplay(true);
}

Rect ColorPicker::squareRect() const
{
    Rect b = bounds();
    return Rect(b.x(), b.y(), std::max(b.width() - 30, 0.0), b.height());
}

Rect ColorPicker::hueRect() const
{
    Rect b = bounds();
    return Rect(b.maxX() - 20, b.y(), 20, b.height());
}

void ColorPicker::track(Point p)
{
    if (m_region == Region::Square) {
        Rect s = squareRect();
        m_hsb.saturation = s.width() > 0 ? std::clamp((p.x - s.x()) / s.width(), 0.0, 1.0) : 0;
        m_hsb.brightness = s.height() > 0 ? std::clamp((p.y - s.y()) / s.height(), 0.0, 1.0) : 0;
    } else if (m_region == Region::Hue) {
        Rect h = hueRect();
        // Hue 0 at the top, running down to 1 at the bottom.
        m_hsb.hue = h.height() > 0 ? std::clamp((h.maxY() - p.y) / h.height(), 0.0, 1.0) : 0;
        if (m_hsb.hue >= 1)
            m_hsb.hue = 0.999999;
    } else {
        return;
    }
    setNeedsDisplay(true);
    sendAction();
}

void ColorPicker::mouseDown(const Event& event)
{
    if (!isEnabled())
        return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    m_region = squareRect().contains(p) ? Region::Square : hueRect().contains(p) ? Region::Hue : Region::None;
    track(p);
}

void ColorPicker::mouseDragged(const Event& event)
{
    track(convertPointFromView(event.locationInWindow(), nullptr));
}

void ColorPicker::mouseUp(const Event& event)
{
    track(convertPointFromView(event.locationInWindow(), nullptr));
    m_region = Region::None;
}

void ColorPicker::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect s = squareRect();
    context.saveGState();
    context.clipToRect(s);
    context.setFillColor(ColorPanel::colorFromHSB({ m_hsb.hue, 1, 1 }));
    context.fillRect(s);
    context.drawLinearGradient(gfx::Gradient(gfx::Color::whiteColor(), gfx::Color::whiteColor().withAlpha(0)), { s.minX(), 0 },
                               { s.maxX(), 0 });
    context.drawLinearGradient(gfx::Gradient(gfx::Color::black(), gfx::Color::black().withAlpha(0)), { 0, s.minY() },
                               { 0, s.maxY() });
    context.restoreGState();

    Rect h = hueRect();
    std::vector<gfx::Gradient::Stop> stops;
    for (int i = 0; i <= 6; ++i)
        stops.push_back({ i / 6.0, ColorPanel::colorFromHSB({ (6 - i) / 6.0 * 0.999999, 1, 1 }) });
    context.saveGState();
    context.clipToRect(h);
    context.drawLinearGradient(gfx::Gradient(stops), { 0, h.minY() }, { 0, h.maxY() });
    context.restoreGState();

    // Markers: a ring at the saturation and brightness, a bar at the hue.
    Point m(s.x() + m_hsb.saturation * s.width(), s.y() + m_hsb.brightness * s.height());
    gfx::Path ring = gfx::Path::oval(Rect(m.x - 5, m.y - 5, 10, 10));
    ring.setLineWidth(2);
    context.setStrokeColor(m_hsb.brightness > 0.5 ? gfx::Color::black() : gfx::Color::whiteColor());
    context.strokePath(ring);
    double y = h.maxY() - m_hsb.hue * h.height();
    gfx::Path bar = gfx::Path::rect(Rect(h.x() - 1.5, y - 2, h.width() + 3, 4));
    bar.setLineWidth(1.5);
    context.setStrokeColor(gfx::Color::whiteColor());
    context.strokePath(bar);
}

// --- ColorPanel

ColorPanel::ColorPanel()
    : Window(Rect(600, 400, 230, 210), WindowStyle::Titled | WindowStyle::Closable)
{
    setTitle("Colours");
    setBackgroundColor(ControlTheme::windowBackground());
}

std::shared_ptr<ColorPanel> ColorPanel::shared()
{
    static std::shared_ptr<ColorPanel> panel;
    if (!panel) {
        panel = std::make_shared<ColorPanel>();
        panel->build();
    }
    return panel;
}

void ColorPanel::build()
{
    auto content = contentView();
    m_picker = std::make_shared<ColorPicker>(Rect(10, 44, 210, 156));
    m_hexField = std::make_shared<TextField>(Rect(10, 10, 100, 24));
    m_hexField->setSendsActionOnEndEditing(true);
    auto swatch = std::make_shared<Swatch>(Rect(120, 10, 100, 24));
    m_swatch = swatch;
    content->addSubview(m_picker);
    content->addSubview(m_hexField);
    content->addSubview(swatch);

    std::weak_ptr<ColorPanel> weak = self<ColorPanel>();
    m_picker->onAction = [weak](Control&) {
        if (auto panel = weak.lock())
            panel->userChose(colorFromHSB(panel->m_picker->hsb(), panel->m_color.alpha()));
    };
    m_hexField->onAction = [weak](Control& field) {
        auto panel = weak.lock();
        if (!panel)
            return;
        auto parsed = gfx::Color::fromHexString(field.stringValue());
        if (parsed)
            panel->userChose(parsed->withAlpha(panel->m_color.alpha()));
        else
            field.setStringValue(hexString(panel->m_color));
    };
    setColor(m_color);
}

void ColorPanel::setColor(const gfx::Color& color)
{
    m_color = color;
    if (m_picker) {
        HSB hsb = hsbFromColor(color);
        // A grey has no hue of its own: keep the picker's.
        if (hsb.saturation == 0 || hsb.brightness == 0)
            hsb.hue = m_picker->hsb().hue;
        m_picker->setHSB(hsb);
    }
    if (m_hexField)
        m_hexField->setStringValue(hexString(color));
    if (auto swatch = std::dynamic_pointer_cast<Swatch>(m_swatch)) {
        swatch->color = color;
        swatch->setNeedsDisplay(true);
    }
}

void ColorPanel::userChose(const gfx::Color& color)
{
    auto keep = self<ColorPanel>();
    setColor(color);
    if (auto well = attachedWell())
        well->takeColorFromPanel(color);
}

void ColorPanel::attachWell(const std::shared_ptr<ColorWell>& well)
{
    m_well = well;
}

void ColorPanel::detachWell(const ColorWell* well)
{
    if (m_well.lock().get() == well)
        m_well.reset();
}

} // namespace ui
