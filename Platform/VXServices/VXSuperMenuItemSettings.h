#pragma once

#include "Color.h"
#include "Object.h"

#include <memory>

// The look of the items of a popover menu. Fresh objects come from defaultSettings().
class VXSuperMenuItemSettings : public base::Object {
public:
    static std::shared_ptr<VXSuperMenuItemSettings> defaultSettings();

    gfx::Color onStateColor = gfx::Color::from255(226, 111, 0);
    gfx::Color offStateColor = gfx::Color::white(28.0 / 255);
    gfx::Color highlightStateColor = gfx::Color::white(225.0 / 255);
    gfx::Color selectionColor = gfx::Color::from255(89, 129, 182);
    double disabledStateAlpha = 0.6;
    gfx::Color separatorColor = gfx::Color::white(195.0 / 255);
    double separatorLineWidth = 1;
    double separatorHeight = 4;
    double leftMargin = 21;
    double rightMargin = 33;
    double itemHeight = 22;
};
