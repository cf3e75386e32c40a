#pragma once

#include "AffineTransform.h"
#include "Color.h"
#include "Geometry.h"
#include "Image.h"
#include "Path.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace gfx {

// How new drawing combines with what is already there. The blend modes use the standard
// formulas; Subtract (bottom minus top) is done by our own code.
enum class CompositeOperator {
    SourceOver,
    Copy,
    Clear,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    Xor,
    PlusLighter,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    HardLight,
    SoftLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Subtract,
};

// Colour stops at locations 0..1, in order.
struct Gradient {
    struct Stop {
        double location;
        gfx::Color color;
    };
    std::vector<Stop> stops;

    Gradient() = default;
    Gradient(gfx::Color start, gfx::Color end) : stops { { 0, start }, { 1, end } } {}
    explicit Gradient(std::vector<Stop> s) : stops(std::move(s)) {}
};

// An image converted once into the form drawing uses, for an image drawn again and again
// (a layer's contents on every frame). Copies share the conversion.
class DrawableImage {
public:
    DrawableImage() = default;
    explicit DrawableImage(const Image& image);
    bool isEmpty() const { return m_image.isEmpty(); }
    const Image& image() const { return m_image; }

private:
    friend class GraphicsContext;
    Image m_image;
    std::shared_ptr<cairo_surface_t> m_surface;
};

// Draws into an Image with cairo. Coordinates are in points, y-up with the origin at the
// bottom left of the image; a flipped context has the origin at the top left and y down.
// The image's backing scale maps points to pixels.
//
// Drawing happens in a working buffer; flush() (and the destructor) write it back into
// the target image, which must outlive the context. Targets in formats other than
// RGBA8Premultiplied are drawn at 8 bits per channel and converted back.
//
// Images and text are always drawn upright on the target, whatever the flip of the
// current coordinate space.
class GraphicsContext {
public:
    explicit GraphicsContext(Image& target, bool flipped = false);
    // A drawing that starts fully transparent whatever the target holds (a new layer image
    // made with Image::uninitialized): the target's pixels are not read, only written, every
    // one of them, when the drawing is flushed.
    struct Blank {};
    GraphicsContext(Image& target, Blank, bool flipped = false);
    // Draws straight into a cairo image surface that the caller keeps (a window's drawing
    // surface kept from frame to frame); flush() only finishes the drawing.
    GraphicsContext(cairo_surface_t* surface, double backingScale, bool flipped);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    void flush();

    bool isFlipped() const { return m_flipped; }
    double backingScale() const { return m_scale; }
    Size size() const; // in points

    // State: transform, clip, colours, line settings, operator, alpha, shadow, antialiasing.
    void saveGState();
    void restoreGState();

    // The transform from user space to the context's base space (points).
    AffineTransform ctm() const;
    void concatCTM(const AffineTransform& transform);
    void translate(double tx, double ty);
    void scale(double sx, double sy);
    void rotate(double radians);

    void clipToRect(const Rect& rect);
    void clipToPath(const Path& path); // uses the path's winding rule
    Rect clipBoundingBox() const;      // in user space

    void setFillColor(const Color& color);
    void setStrokeColor(const Color& color);
    void setCompositeOperator(CompositeOperator op);
    CompositeOperator compositeOperator() const;
    void setAlpha(double alpha); // multiplies everything drawn
    void setAntialiasing(bool enabled);
    void setInterpolationQuality(Interpolation quality); // default for drawImage
    // Offset and blur radius in points of the base space (not affected by the CTM).
    void setShadow(Size offset, double blurRadius, const Color& color);
    void clearShadow();

    // The shadow that filling rect would cast with the current shadow settings, drawn only
    // outside rect (what fillRect would leave after clearing rect again). While the
    // rectangle stays upright on the target it is painted from one blurred edge profile
    // per axis, touching only the band of pixels the shadow reaches inside the clip, and
    // nothing at all where rect covers the clip; returns false when the transform turns
    // the rectangle at an angle (nothing is drawn then).
    bool drawShadowOutsideRect(const Rect& rect);

    void fillPath(const Path& path);   // uses the path's winding rule
    void strokePath(const Path& path); // uses the path's line width, dashes, cap and join
    void fillRect(const Rect& rect);
    // Sets the rect to transparent, ignoring operator, alpha and shadow.
    void clearRect(const Rect& rect);

    // Fill the current clip with a gradient; `extend` continues the end colours beyond
    // the gradient's ends.
    void drawLinearGradient(const Gradient& gradient, Point start, Point end, bool extend = true);
    void drawRadialGradient(const Gradient& gradient, Point startCenter, double startRadius, Point endCenter,
                            double endRadius, bool extend = true);

    // Draws the image (or the part of it in sourcePixels, top-left based pixel space)
    // stretched into rect.
    void drawImage(const Image& image, const Rect& rect, double opacity = 1.0,
                   std::optional<Interpolation> quality = std::nullopt,
                   std::optional<IntRect> sourcePixels = std::nullopt);
    void drawImage(const DrawableImage& image, const Rect& rect, double opacity = 1.0,
                   std::optional<Interpolation> quality = std::nullopt);

    // Transparency layers: what is drawn between begin and end is composited as one
    // picture, with the given opacity; the masked form keeps only the parts that
    // drawMask covers (by its alpha). Layers nest.
    void beginTransparencyLayer();
    void endTransparencyLayer(double opacity = 1.0);
    void endTransparencyLayerMasked(const std::function<void()>& drawMask, double opacity = 1.0);

    // For drawing code inside the graphics layer (text): the cairo context underneath.
    cairo_t* cairoContext() const { return m_cr; }
    // Runs draw with the current operator, alpha and shadow applied to what it paints.
    // draw paints with plain source-over onto the cairo context.
    void drawWithEffects(const std::function<void()>& draw);

private:
    GraphicsContext(Image& target, bool flipped, bool blank);
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        CompositeOperator op = CompositeOperator::SourceOver;
        double alpha = 1.0;
        Interpolation interpolation = Interpolation::High;
        bool hasShadow = false;
        Size shadowOffset;
        double shadowBlur = 0;
        Color shadowColor;
    };

    void applyPath(const Path& path);
    void paintSurface(cairo_surface_t* surface, int pixelWidth, int pixelHeight, const Rect& rect, double opacity,
                      Interpolation quality);
    void paintShadow(cairo_surface_t* group, double groupX, double groupY);
    void subtractOnto(cairo_surface_t* group, double groupX, double groupY, double alpha);

    Image* m_target = nullptr; // null when drawing into a caller's surface
    bool m_flipped;
    double m_scale;
    int m_width;
    int m_height;
    cairo_surface_t* m_surface = nullptr;
    cairo_t* m_cr = nullptr;
    std::vector<State> m_states;
};

} // namespace gfx
