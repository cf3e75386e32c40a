#pragma once

#include "Color.h"
#include "Path.h"
#include "Text.h"
#include "UIGeometry.h"

#include <string>

namespace gfx {
class GraphicsContext;
}

namespace ui {

// The one look every control shares: dark grey surfaces, light text and an orange accent
// for what is active or highlighted. Also the small drawing steps the controls repeat.
namespace ControlTheme {

gfx::Color windowBackground();   // panels behind the controls
gfx::Color controlFill();        // buttons, tracks, segments
gfx::Color controlFillPressed();
gfx::Color controlBorder();
gfx::Color fieldBackground();    // text fields
gfx::Color text();
gfx::Color secondaryText();      // placeholders, tick marks
gfx::Color disabledText();
gfx::Color accent();             // (255, 137, 24)
gfx::Color selection();          // selected text
gfx::Font controlFont();         // 12 pt
// Text and disabled text for a light surface (dialogs and panels drawn light).
gfx::Color textOnLight();
gfx::Color disabledTextOnLight();

// Whether what is already drawn under rect (user space of the context) is light: labels that
// choose no colour of their own then draw dark text, so they stay readable on light dialogs
// as well as on the dark panels. Unknown (nothing opaque drawn there yet) counts as dark.
bool isLightSurface(gfx::GraphicsContext& context, Rect rect);
// The default text colour for a label drawn over rect: light text on dark surfaces, dark
// text on light ones.
gfx::Color defaultText(gfx::GraphicsContext& context, Rect rect, bool enabled);

// A rounded rectangle filled and outlined (a bezel), half-pixel aligned for crisp edges.
void drawBezel(gfx::GraphicsContext& context, Rect rect, double radius, const gfx::Color& fill,
               const gfx::Color& border);
// The accent outline around a control that has keyboard focus.
void drawFocusRing(gfx::GraphicsContext& context, Rect rect, double radius);
// One line of text centred vertically in rect.
void drawLabel(gfx::GraphicsContext& context, const std::string& text, Rect rect, const gfx::Font& font,
               const gfx::Color& color, gfx::TextAlignment alignment = gfx::TextAlignment::Center);

} // namespace ControlTheme

} // namespace ui
