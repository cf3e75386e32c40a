#pragma once

#include "Geometry.h"
#include "Object.h"

#include <memory>
#include <vector>

namespace vxcore {

// Coverage of a mask: one float (0 uncovered .. 1 covered) per canvas pixel, rows from the
// top. A buffer handed to a render or a history step is never changed again; writers copy
// a shared buffer first (see MaskBuffer::writable).
class MaskBuffer : public base::Object {
public:
    MaskBuffer(int width, int height, float fill = 0.0f);

    int width() const { return m_width; }
    int height() const { return m_height; }
    const float* data() const { return m_data.data(); }
    float* data() { return m_data.data(); }
    float at(int x, int y) const { return m_data[static_cast<size_t>(y) * m_width + x]; }
    // Bilinear coverage at canvas-relative (u, v), v from the top; clamped at the edges.
    float sample(double u, double v) const;
    bool isAllZero() const;
    // A buffer the caller may change: this one when nobody else holds it, else a copy.
    static std::shared_ptr<MaskBuffer> writable(const std::shared_ptr<MaskBuffer>& buffer);
    std::shared_ptr<MaskBuffer> copy() const;
    bool isEqual(const MaskBuffer& other) const;

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<float> m_data;
};

// The brush: the coverage one dab of the given radius (pixels), opacity (0..1) and
// softness (0..100) lays at distance d from its centre. Softness 0 is a hard disc with a
// one-pixel anti-aliased rim; softness s lets the edge fall off smoothly over the outer
// s percent of the radius.
float dabCoverage(double distance, double radius, double softness);

// Lays one dab centred at (cx, cy) (pixels, from the top-left) on buffer: painting raises
// coverage towards 1 by the dab's coverage, erasing lowers it towards 0. Returns the
// changed rectangle (pixels, from the top).
gfx::Rect applyDab(MaskBuffer& buffer, double cx, double cy, double radius, double opacity, double softness,
                   bool erase);

// Spacing between dabs along a stroke: a quarter of the radius, at least half a pixel.
double dabSpacing(double radius);

// Separable blur (three box passes, close to a Gaussian of the given radius in pixels).
void blurMask(MaskBuffer& buffer, double radius);

// Fills polygon coverage (points in pixels, y from the top) into a new buffer of the size.
std::shared_ptr<MaskBuffer> rasterizePolygon(const std::vector<gfx::Point>& points, int width, int height);

} // namespace vxcore
