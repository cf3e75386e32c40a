#include "Text.h"

#include "GraphicsContext.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <memory>

namespace gfx {

namespace {

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// Unhinted metrics and outlines, so text has the same size at every scale and machine.
void configure(PangoContext* context)
{
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
}

void setText(PangoLayout* layout, const std::string& text, const Font& font)
{
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_absolute_size(description, font.size * PANGO_SCALE);
    pango_font_description_set_weight(description, static_cast<PangoWeight>(static_cast<int>(font.weight)));
    pango_font_description_set_style(description, font.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
}

Size logicalSize(PangoLayout* layout)
{
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return { logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE) };
}

} // namespace

Font Font::systemFont(double size, FontWeight weight)
{
    Font font;
    font.size = size;
    font.weight = weight;
    return font;
}

void Text::prepareFonts()
{
    FcInit();
}

Size Text::measure(const std::string& text, const Font& font, double maxWidth)
{
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoContext* context = pango_font_map_create_context(map);
    configure(context);
    LayoutPtr layout(pango_layout_new(context));
    g_object_unref(context);
    setText(layout.get(), text, font);
    if (maxWidth > 0) {
        pango_layout_set_width(layout.get(), static_cast<int>(maxWidth * PANGO_SCALE));
        pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    }
    return logicalSize(layout.get());
}

void Text::draw(GraphicsContext& context, const std::string& text, const Rect& r, const TextStyle& style)
{
    const Rect rect = r.standardized();
    if (text.empty() || rect.isEmpty()) return;
    cairo_t* cr = context.cairoContext();
    context.drawWithEffects([&] {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, rect.minX(), rect.minY(), rect.width(), rect.height());
        cairo_clip(cr);
        // Lay out in a y-down box whose origin is the rect's top-left corner on the target.
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        const bool yUp = m.xx * m.yy - m.xy * m.yx < 0;
        cairo_translate(cr, rect.minX(), yUp ? rect.maxY() : rect.minY());
        if (yUp) cairo_scale(cr, 1, -1);

        LayoutPtr layout(pango_cairo_create_layout(cr));
        configure(pango_layout_get_context(layout.get()));
        pango_layout_context_changed(layout.get());
        setText(layout.get(), text, style.font);
        const bool constrained = style.wraps || style.truncation != TextTruncation::None;
        if (constrained) {
            pango_layout_set_width(layout.get(), static_cast<int>(rect.width() * PANGO_SCALE));
            pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
            if (!style.wraps) pango_layout_set_height(layout.get(), 0); // one line
            else if (style.truncation != TextTruncation::None)
                pango_layout_set_height(layout.get(), static_cast<int>(rect.height() * PANGO_SCALE));
            pango_layout_set_ellipsize(layout.get(), style.truncation == TextTruncation::Head     ? PANGO_ELLIPSIZE_START
                                                         : style.truncation == TextTruncation::Middle ? PANGO_ELLIPSIZE_MIDDLE
                                                         : style.truncation == TextTruncation::Tail   ? PANGO_ELLIPSIZE_END
                                                                                                      : PANGO_ELLIPSIZE_NONE);
            pango_layout_set_alignment(layout.get(), style.alignment == TextAlignment::Center ? PANGO_ALIGN_CENTER
                                                         : style.alignment == TextAlignment::Right ? PANGO_ALIGN_RIGHT
                                                                                                   : PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout.get(), style.alignment == TextAlignment::Justified);
        }
        const Size size = logicalSize(layout.get());
        double x = 0;
        if (!constrained) {
            if (style.alignment == TextAlignment::Center) x = (rect.width() - size.width) / 2;
            if (style.alignment == TextAlignment::Right) x = rect.width() - size.width;
        }
        double y = 0;
        if (style.verticalAlignment == TextVerticalAlignment::Center) y = (rect.height() - size.height) / 2;
        if (style.verticalAlignment == TextVerticalAlignment::Bottom) y = rect.height() - size.height;
        cairo_move_to(cr, x, y);
        cairo_set_source_rgba(cr, style.color.red(), style.color.green(), style.color.blue(), style.color.alpha());
        pango_cairo_show_layout(cr, layout.get());
        cairo_restore(cr);
    });
}

} // namespace gfx
