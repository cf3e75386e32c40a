#pragma once

#include "Geometry.h"
#include "Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vxcore {

// Coverage of a mask (0 uncovered .. 1 covered) per canvas pixel, rows from the top.
//
// Coverage is kept as 16-bit steps of 1/32768 (halves, quarters and the like are exact;
// every step is far below what a render can show) in square tiles. A tile is an immutable
// block shared between buffers: copying a buffer copies only its list of tiles, and a
// writer gets a tile of its own the first time it changes one (copy on write), so a history
// step that follows a brush stroke holds only the tiles the stroke changed. A tile of one
// value throughout is kept as that value alone.
//
// A buffer handed to a render or a history step is never changed again; writers copy a
// shared buffer first (see MaskBuffer::writable).
class MaskBuffer : public base::Object {
public:
    static constexpr int kTileSize = 128;
    static constexpr int kTilePixels = kTileSize * kTileSize;
    // The stored value of full coverage.
    static constexpr uint16_t kFull = 32768;

    struct Tile {
        // kTilePixels values, rows of kTileSize (a tile at the right or bottom edge keeps
        // zeros outside the picture); empty for a tile of one value.
        std::vector<uint16_t> values;
        uint16_t uniform = 0;
        bool isUniform() const { return values.empty(); }
        uint16_t at(int x, int y) const { return values.empty() ? uniform : values[static_cast<size_t>(y) * kTileSize + x]; }
    };
    using TilePointer = std::shared_ptr<const Tile>;

    MaskBuffer(int width, int height, float fill = 0.0f);

    int width() const { return m_width; }
    int height() const { return m_height; }
    int tilesAcross() const { return m_across; }
    int tilesDown() const { return m_down; }
    int tileCount() const { return m_across * m_down; }

    static uint16_t encode(float coverage);
    static float decode(uint16_t value) { return value * (1.0f / kFull); }

    float at(int x, int y) const
    {
        const Tile& t = *m_tiles[static_cast<size_t>(y / kTileSize) * m_across + x / kTileSize];
        return decode(t.at(x % kTileSize, y % kTileSize));
    }
    // Sets one pixel (a tile shared with another buffer is copied first).
    void set(int x, int y, float coverage);
    // Coverage of count pixels of row y from x0, and the same the other way.
    void readRow(int y, int x0, int count, float* out) const;
    void writeRow(int y, int x0, int count, const float* in);
    // Every pixel the same coverage.
    void fill(float coverage);
    // Bilinear coverage at canvas-relative (u, v), v from the top; clamped at the edges.
    float sample(double u, double v) const;
    bool isAllZero() const;

    // Tiles, row by row. A tile from tile() is never changed; writableTile gives the values
    // of a tile this buffer alone holds (made of a shared or uniform one when needed).
    TilePointer tile(int index) const { return m_tiles[static_cast<size_t>(index)]; }
    const Tile& tileAt(int index) const { return *m_tiles[static_cast<size_t>(index)]; }
    void setTile(int index, TilePointer tile);
    uint16_t* writableTile(int index);
    // A tile whose values are all one is kept as that value (after writes that may have
    // made it so).
    void compactTile(int index);
    void compact();
    // Bytes of tile values this buffer holds (shared ones included).
    size_t heldBytes() const;

    // A buffer the caller may change: this one when nobody else holds it, else a copy.
    static std::shared_ptr<MaskBuffer> writable(const std::shared_ptr<MaskBuffer>& buffer);
    // A copy sharing every tile with this buffer.
    std::shared_ptr<MaskBuffer> copy() const;
    bool isEqual(const MaskBuffer& other) const;

private:
    int m_width = 0;
    int m_height = 0;
    int m_across = 0;
    int m_down = 0;
    // Kept as writable tiles so a tile this buffer alone holds can be changed in place;
    // shared ones are copied first.
    std::vector<std::shared_ptr<Tile>> m_tiles;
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
