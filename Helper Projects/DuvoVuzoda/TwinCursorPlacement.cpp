#include "TwinCursorPlacement.h"

#include <cmath>

namespace duvovuzoda {

std::optional<PixelPoint> twinCursorCentre(const TwinCursorState& state, PixelPoint pointer, const ScreenGeometry& screen,
                                           int margin)
{
    if (!state.parentPid || state.hidden || screen.width <= 0 || screen.height <= 0 || !(screen.scale > 0) || margin < 0)
        return std::nullopt;
    double x, y;
    if (state.frozen) {
        x = state.frozenPosition.x * screen.scale;
        y = (screen.baseline > 0 ? screen.baseline : screen.height) - state.frozenPosition.y * screen.scale;
    } else {
        x = pointer.x + state.offset.x * screen.scale;
        y = pointer.y - state.offset.y * screen.scale;
    }
    if (!std::isfinite(x) || !std::isfinite(y) || x < -margin || y < -margin || x > screen.width + margin
        || y > screen.height + margin)
        return std::nullopt;
    return PixelPoint { static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)) };
}

double scaleForDotsPerInch(double resourceDPI, double monitorDPI)
{
    const double dpi = resourceDPI > 0 && resourceDPI < 10000 ? resourceDPI : monitorDPI;
    return std::isfinite(dpi) && dpi / 96.0 >= 1.5 ? 2.0 : 1.0;
}

} // namespace duvovuzoda
