#pragma once

#include "DuvoVuzodaServer.h"

#include <optional>

// Where the twin cursor goes on an X screen. The editor speaks in screen points with the
// origin at the bottom left and y growing upwards; X places windows in pixels from the
// top left. One point is `scale` pixels, as the editor's display sets it.
namespace duvovuzoda {

struct PixelPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PixelPoint&) const = default;
};

struct ScreenGeometry {
    int width = 0;  // the whole X screen, pixels
    int height = 0; // pixels
    double scale = 1;
    // How far down from the top the editor's y = 0 lies, in pixels: the height of the
    // first (primary) monitor, which the editor takes as its screen. 0: the screen's height.
    int baseline = 0;
};

// The pixel the twin cursor's centre sits on: the pointer plus the offset, or the frozen
// position. Nothing before the application named itself, while it is hidden, or when that place is more than `margin` pixels
// off the screen (a huge offset shows nothing rather than a window X cannot place).
std::optional<PixelPoint> twinCursorCentre(const TwinCursorState& state, PixelPoint pointer, const ScreenGeometry& screen,
                                           int margin);

// Points to pixels, 1 or 2, as the editor's display decides it: the desktop's Xft.dpi
// when set, else the monitor's own density (dots per inch, 0 when unknown); two pixels a
// point from 1.5 times the usual 96 on.
double scaleForDotsPerInch(double resourceDPI, double monitorDPI);

} // namespace duvovuzoda
