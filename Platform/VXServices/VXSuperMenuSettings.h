#pragma once

#include "Color.h"
#include "Geometry.h"
#include "Object.h"

#include <memory>

class VXSuperMenuItemSettings;

// The shadow record of the styled popovers: offset and blur radius, in points.
struct VXSShadowSettings {
    double offsetX = 0;
    double offsetY = -3;
    double blurRadius = 6;

    bool operator==(const VXSShadowSettings&) const = default;
};

// The look of a styled popover or popover menu. Fresh objects come from defaultSettings().
class VXSuperMenuSettings : public base::Object {
public:
    static std::shared_ptr<VXSuperMenuSettings> defaultSettings();

    double cornerRadius = 4;
    gfx::Size arrowSize { 20, 7 };
    gfx::Color color = gfx::Color::white(0.87);
    gfx::Color borderColor = gfx::Color::clear();
    double borderWidth = 0;
    VXSShadowSettings shadowSettings;
    bool blurBackground = false;
    gfx::EdgeInsets contentEdgeInsets;
    // Distance kept between the popover and the rectangle it points at, per edge.
    gfx::EdgeInsets popoverOffsetsFromPositionView;
    gfx::Point popoverOffset;
    // Room above the first and below the last item of a menu.
    double topMargin = 0;
    double bottomMargin = 0;
    std::shared_ptr<VXSuperMenuItemSettings> menuItemSettings;
};
