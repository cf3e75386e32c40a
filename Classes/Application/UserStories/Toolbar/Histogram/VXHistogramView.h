#pragma once

#include "Image.h"
#include "View.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class VXImageProtocol;

// Counts of one picture: 256 bins for luminance (0), red (1), green (2) and blue (3).
struct VXHistogramCounts {
    std::array<std::array<std::int32_t, 256>, 4> counters {};
};

// A bar histogram of an engine image (the document's processed thumbnail), rendered into
// a bitmap at the window's pixel density and drawn stretched into the bounds. A click
// cycles the display type. Renderings are coalesced: a burst of image or type changes
// renders once, 0.1 s after the last change.
class VXHistogramView : public ui::View {
public:
    // Display types; a click steps through them in this order.
    enum Type : std::int8_t { RGB = 0, Red = 1, Green = 2, Blue = 3, Luminance = 4 };

    explicit VXHistogramView(ui::Rect frame = {});
    ~VXHistogramView() override;

    std::shared_ptr<VXImageProtocol> image() const { return m_image; }
    // Re-renders (later) only when the image is another object.
    void setImage(const std::shared_ptr<VXImageProtocol>& image);
    std::int8_t type() const { return m_type; }
    void setType(std::int8_t type);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled) { m_enabled = enabled; }
    // The curves panel's style: single-channel and luminance bars in one grey. Read when
    // the next rendering runs.
    bool curveHistogram() const { return m_curveHistogram; }
    void setCurveHistogram(bool curveHistogram) { m_curveHistogram = curveHistogram; }

    const std::optional<gfx::Image>& histogramImage() const { return m_histogramImage; }
    void setHistogramImage(std::optional<gfx::Image> image);

    void scheduleUpdatingHistogram();
    void doUpdateHistogramImage();
    // The bitmap for the image and type at the bounds' size times the backing scale;
    // nothing when there is no image, no bitmap or no room.
    std::optional<gfx::Image> newHistogramImageFromImage(const std::shared_ptr<VXImageProtocol>& image, std::int8_t type) const;

    // Counting: every pixel's luminance and colour levels (alpha premultiplied, as float),
    // a level below 0 in bin 0, others at trunc(min(level, 1) x 255). False for no pixels.
    static bool countHistogram(const gfx::Image& bitmap, VXHistogramCounts& counts);
    // Drawing: bars of width x height pixels, each channel scaled to its largest bin but
    // no further than cap (a bin above the cap fills its column).
    static gfx::Image renderHistogram(const VXHistogramCounts& counts, std::int64_t cap, std::int8_t type,
                                      bool curveStyle, int width, int height, double backingScale = 1.0);

    void mouseUp(const ui::Event& event) override;
    void mouseDown(const ui::Event&) override { }
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
    void viewDidChangeBackingProperties() override { setNeedsDisplay(true); }

private:
    std::shared_ptr<VXImageProtocol> m_image;
    std::int8_t m_type = RGB;
    bool m_enabled = true;
    bool m_curveHistogram = false;
    std::optional<gfx::Image> m_histogramImage;
};
