#pragma once

#include "Color.h"
#include "View.h"

#include <optional>

// Additions to views: pinning to the superview and the colours of the view's layer.
class VXViewAdditions {
public:
    // Makes the view layer-backed and sets its layer's background to color; nothing clears
    // the background.
    static void setColor(ui::View& view, const std::optional<gfx::Color>& color);
    // The layer's background colour; nothing without a layer or when the background is clear
    // (the layer's "no colour" value).
    static std::optional<gfx::Color> color(const ui::View& view);

    // Pins the view to all four edges of its superview with zero spacing ("|-0-[view]-0-|"
    // and "V:|-0-[view]-0-|", added to the superview), turning off the translation of its
    // autoresizing mask. A view without a superview is left as it is.
    static void addSuperviewSizedConstraints(const ui::ViewPtr& view);

    // Makes the view layer-backed with a border of 1 point in color, or no border (width 0,
    // clear colour) for nothing.
    static void setBorderWithColor(ui::View& view, const std::optional<gfx::Color>& color);
    // Has no effect (kept for callers that mark views while debugging their layout).
    static void setDebugBorder(ui::View& view);
};
