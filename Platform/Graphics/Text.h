#pragma once

#include "Color.h"
#include "Geometry.h"

#include <string>

namespace gfx {

class GraphicsContext;

enum class FontWeight { Thin = 100, Light = 300, Regular = 400, Medium = 500, Semibold = 600, Bold = 700, Heavy = 800 };

// A font by family name; size in points.
struct Font {
    std::string family = "DejaVu Sans";
    double size = 13;
    FontWeight weight = FontWeight::Regular;
    bool italic = false;

    static Font systemFont(double size, FontWeight weight = FontWeight::Regular);
    bool operator==(const Font&) const = default;
};

// Justified stretches the blanks of every wrapped line but the last to the full width; it
// needs a width to fill (wrapping text), and otherwise reads as Left.
enum class TextAlignment { Left, Center, Right, Justified };
enum class TextVerticalAlignment { Top, Center, Bottom };
// Where an ellipsis replaces text that does not fit the width.
enum class TextTruncation { None, Head, Middle, Tail };

struct TextStyle {
    Font font;
    gfx::Color color = gfx::Color::black();
    TextAlignment alignment = TextAlignment::Left;
    TextVerticalAlignment verticalAlignment = TextVerticalAlignment::Top;
    TextTruncation truncation = TextTruncation::None;
    bool wraps = false; // break lines at the rect's width
};

// Text layout and drawing with pango. Text is UTF-8; sizes are in points and do not depend
// on the backing scale (metrics are not hinted).
class Text {
public:
    // Size of the laid-out text; maxWidth > 0 wraps lines at that width.
    static Size measure(const std::string& text, const Font& font, double maxWidth = 0);
    // Draws the text inside rect (clipped to it), upright on the target.
    static void draw(GraphicsContext& context, const std::string& text, const Rect& rect, const TextStyle& style);
    // Loads the font configuration and the list of installed fonts, which the first text laid
    // out would otherwise wait for. Safe on any thread; what it loads is shared by all.
    static void prepareFonts();
};

} // namespace gfx
