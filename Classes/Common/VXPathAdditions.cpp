#include "VXPathAdditions.h"

#include <vector>

namespace {

using Element = gfx::Path::Element;
using Verb = gfx::Path::Verb;

void append(gfx::Path& path, const Element& element)
{
    switch (element.verb) {
    case Verb::Move:
        path.moveTo(element.points[0]);
        break;
    case Verb::Line:
        path.lineTo(element.points[0]);
        break;
    case Verb::Curve:
        path.curveTo(element.points[2], element.points[0], element.points[1]);
        break;
    case Verb::Close:
        path.close();
        break;
    }
}

} // namespace

gfx::Path emptiedPath(const gfx::Path& path)
{
    gfx::Path result;
    result.setLineWidth(path.lineWidth());
    result.setLineCap(path.lineCap());
    result.setLineJoin(path.lineJoin());
    result.setMiterLimit(path.miterLimit());
    result.setDashPattern(path.dashPattern(), path.dashPhase());
    result.setWindingRule(path.windingRule());
    return result;
}

std::optional<gfx::Path> quartzPath(const gfx::Path& path)
{
    if (path.isEmpty())
        return std::nullopt;
    gfx::Path result;
    for (const auto& element : path.elements())
        append(result, element);
    return result;
}

void removeLastPoint(gfx::Path& path)
{
    const std::vector<Element>& elements = path.elements();
    if (elements.size() < 2) {
        path = emptiedPath(path);
        return;
    }
    gfx::Path result = emptiedPath(path);
    for (size_t i = 0; i + 1 < elements.size(); ++i)
        append(result, elements[i]);
    // The point the element before the last ends at (a close ends at its subpath's start).
    const gfx::Point previous = result.currentPoint();
    Element last = elements.back();
    for (auto& point : last.points)
        point = previous;
    append(result, last);
    path = std::move(result);
}
