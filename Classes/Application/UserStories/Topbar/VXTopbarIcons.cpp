#include "Application/UserStories/Topbar/VXTopbarIcons.h"

#include "GraphicsContext.h"
#include "Path.h"

#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace VXTopbarIcons {

gfx::Color normalColor() { return gfx::Color(0.80, 0.81, 0.84, 1.0); }
gfx::Color pushedColor() { return gfx::Color(0.27, 0.62, 1.0, 1.0); }
gfx::Color disabledColor() { return gfx::Color(0.38, 0.39, 0.42, 1.0); }

namespace {

using gfx::Path;
using gfx::Point;
using gfx::Rect;

// Every picture is drawn on an 18 by 18 grid, y up, and scaled to the asked size.
struct Pen {
    gfx::GraphicsContext& context;
    gfx::Color color;

    void stroke(Path path, double width = 1.5)
    {
        path.setLineWidth(width);
        path.setLineCap(gfx::LineCap::Round);
        path.setLineJoin(gfx::LineJoin::Round);
        context.setStrokeColor(color);
        context.strokePath(path);
    }
    void fill(const Path& path)
    {
        context.setFillColor(color);
        context.fillPath(path);
    }
    void line(Point a, Point b, double width = 1.5)
    {
        Path p;
        p.moveTo(a);
        p.lineTo(b);
        stroke(p, width);
    }
    void polyline(std::initializer_list<Point> points, bool closed = false, double width = 1.5)
    {
        Path p;
        bool first = true;
        for (Point q : points) {
            if (first)
                p.moveTo(q);
            else
                p.lineTo(q);
            first = false;
        }
        if (closed)
            p.close();
        stroke(p, width);
    }
};

constexpr double kPi = std::numbers::pi;

void magnifier(Pen& pen)
{
    pen.stroke(Path::oval(Rect(2.5, 6.5, 9, 9)));
    pen.line({ 10.2, 7.8 }, { 15.5, 2.5 }, 2.0);
}

void arrowArc(Pen& pen, bool clockwise)
{
    // A half turn over the top with an arrow head at its left (undo) or right (redo) end.
    const double cx = 9, cy = 7.5, r = 5.5;
    Path arc;
    arc.arc({ cx, cy }, r, kPi, 0, true);
    if (!clockwise)
        arc.transform(gfx::AffineTransform::translation(18, 0).scaledBy(-1, 1));
    pen.stroke(arc);
    const double tipX = clockwise ? cx - r : 18 - (cx - r);
    const double d = clockwise ? 1 : -1;
    pen.polyline({ { tipX - 2.5 * d, cy + 2.2 }, { tipX, cy - 0.6 }, { tipX + 2.6 * d, cy + 2.0 } });
}

const std::map<std::string, std::function<void(Pen&)>>& drawings()
{
    static const std::map<std::string, std::function<void(Pen&)>> table {
        { "open",
          [](Pen& pen) {
              pen.polyline({ { 2, 3.5 }, { 2, 14 }, { 7, 14 }, { 8.5, 12.2 }, { 16, 12.2 }, { 16, 3.5 } }, true);
              pen.line({ 2, 9.5 }, { 16, 9.5 }, 1.2);
          } },
        { "batch",
          [](Pen& pen) {
              pen.stroke(Path::roundedRect(Rect(2, 2, 10, 9), 1.5, 1.5));
              pen.polyline({ { 5, 13.5 }, { 14.5, 13.5 }, { 14.5, 5 } });
              pen.polyline({ { 8, 16 }, { 16.5, 16 }, { 16.5, 8 } }, false, 1.2);
          } },
        { "zoomIn",
          [](Pen& pen) {
              magnifier(pen);
              pen.line({ 4.8, 11 }, { 9.2, 11 });
              pen.line({ 7, 8.8 }, { 7, 13.2 });
          } },
        { "zoomOut",
          [](Pen& pen) {
              magnifier(pen);
              pen.line({ 4.8, 11 }, { 9.2, 11 });
          } },
        { "fit",
          [](Pen& pen) {
              pen.polyline({ { 2, 6.5 }, { 2, 2 }, { 6.5, 2 } });
              pen.polyline({ { 11.5, 2 }, { 16, 2 }, { 16, 6.5 } });
              pen.polyline({ { 16, 11.5 }, { 16, 16 }, { 11.5, 16 } });
              pen.polyline({ { 6.5, 16 }, { 2, 16 }, { 2, 11.5 } });
              pen.stroke(Path::rect(Rect(6, 6, 6, 6)), 1.2);
          } },
        { "originalSize",
          [](Pen& pen) {
              // "1:1" drawn as strokes.
              pen.polyline({ { 2.5, 12 }, { 5, 14.5 }, { 5, 3.5 } });
              pen.fill(Path::oval(Rect(8.1, 10.1, 1.8, 1.8)));
              pen.fill(Path::oval(Rect(8.1, 5.1, 1.8, 1.8)));
              pen.polyline({ { 12.5, 12 }, { 15, 14.5 }, { 15, 3.5 } });
          } },
        { "compare",
          [](Pen& pen) {
              pen.stroke(Path::roundedRect(Rect(2, 3, 14, 12), 1.5, 1.5));
              Path half;
              half.appendRect(Rect(9, 3, 7, 12));
              pen.fill(half);
              pen.line({ 9, 1.2 }, { 9, 16.8 }, 1.2);
          } },
        { "quickCompare",
          [](Pen& pen) {
              Path eye;
              eye.moveTo({ 1.5, 9 });
              eye.curveTo({ 16.5, 9 }, { 5, 15 }, { 13, 15 });
              eye.curveTo({ 1.5, 9 }, { 13, 3 }, { 5, 3 });
              eye.close();
              pen.stroke(eye);
              pen.fill(Path::oval(Rect(6.5, 6.5, 5, 5)));
          } },
        { "presets",
          [](Pen& pen) {
              for (int i = 0; i < 3; ++i)
                  pen.stroke(Path::roundedRect(Rect(1.5 + i * 5.3, 5.5, 4.2, 7), 1, 1), 1.2);
              pen.line({ 1.5, 2.5 }, { 16.5, 2.5 }, 1.2);
          } },
        { "adjusters",
          [](Pen& pen) {
              const double knobs[3] = { 11, 5.5, 9 };
              for (int i = 0; i < 3; ++i) {
                  double y = 14 - i * 5;
                  pen.line({ 2, y }, { 16, y }, 1.2);
                  pen.fill(Path::oval(Rect(knobs[i] - 2, y - 2, 4, 4)));
              }
          } },
        { "histogram",
          [](Pen& pen) {
              Path hill;
              hill.moveTo({ 1.5, 2.5 });
              hill.curveTo({ 7, 12 }, { 3, 2.5 }, { 4, 12 });
              hill.curveTo({ 11, 6 }, { 9, 12 }, { 9.5, 6 });
              hill.curveTo({ 16.5, 14 }, { 13, 6 }, { 14, 14 });
              hill.lineTo({ 16.5, 2.5 });
              hill.close();
              pen.fill(hill);
              pen.line({ 1, 2 }, { 17, 2 }, 1.0);
          } },
        { "layers",
          [](Pen& pen) {
              pen.polyline({ { 9, 15.5 }, { 16, 12 }, { 9, 8.5 }, { 2, 12 } }, true);
              pen.polyline({ { 3.2, 8.6 }, { 2, 8 }, { 9, 4.5 }, { 16, 8 }, { 14.8, 8.6 } });
              pen.polyline({ { 3.2, 4.6 }, { 2, 4 }, { 9, 0.5 }, { 16, 4 }, { 14.8, 4.6 } });
          } },
        { "undo", [](Pen& pen) { arrowArc(pen, true); } },
        { "redo", [](Pen& pen) { arrowArc(pen, false); } },
        { "history",
          [](Pen& pen) {
              pen.stroke(Path::oval(Rect(2, 2, 14, 14)));
              pen.polyline({ { 9, 13 }, { 9, 9 }, { 12, 7 } });
          } },
        { "share",
          [](Pen& pen) {
              pen.polyline({ { 6, 10.5 }, { 3, 10.5 }, { 3, 1.5 }, { 15, 1.5 }, { 15, 10.5 }, { 12, 10.5 } });
              pen.line({ 9, 5 }, { 9, 16 });
              pen.polyline({ { 5.8, 13 }, { 9, 16.3 }, { 12.2, 13 } });
          } },
        { "file",
          [](Pen& pen) {
              pen.polyline({ { 3.5, 1.5 }, { 3.5, 16.5 }, { 10.5, 16.5 }, { 14.5, 12.5 }, { 14.5, 1.5 } }, true, 1.2);
              pen.polyline({ { 10.5, 16.5 }, { 10.5, 12.5 }, { 14.5, 12.5 } }, false, 1.2);
              pen.polyline({ { 5.5, 4 }, { 8, 8 }, { 9.8, 5.8 }, { 11, 7.2 }, { 12.5, 4 } }, true, 1.0);
          } },
        { "logo",
          [](Pen& pen) {
              // Three overlapping petals round a centre: the application's mark.
              for (int i = 0; i < 3; ++i) {
                  double a = kPi / 2 + i * 2 * kPi / 3;
                  double cx = 9 + 3.2 * std::cos(a), cy = 9 + 3.2 * std::sin(a);
                  pen.stroke(Path::oval(Rect(cx - 4.6, cy - 4.6, 9.2, 9.2)), 1.3);
              }
          } },
    };
    return table;
}

} // namespace

gfx::Image icon(const std::string& name, const gfx::Color& color, double pointSize)
{
    const auto& table = drawings();
    auto found = table.find(name);
    if (found == table.end() || pointSize <= 0)
        return {};
    const double scale = 2.0;
    const int pixels = static_cast<int>(std::lround(pointSize * scale));
    gfx::Image image(pixels, pixels, gfx::PixelFormat::RGBA8Premultiplied, scale);
    {
        gfx::GraphicsContext context(image);
        context.scale(pointSize / 18.0, pointSize / 18.0);
        Pen pen { context, color };
        found->second(pen);
    }
    return image;
}

} // namespace VXTopbarIcons
