#pragma once

#include "Image.h"
#include "Object.h"

#include <cstdint>

// The bounds and default of one adjustable brush value.
struct VXSettingsRange {
    std::int64_t min = 0;
    std::int64_t max = 0;
    std::int64_t def = 0;
};

// Size (as a radius), opacity and softness of a brush with their ranges. Setting a value
// equal to the current one does nothing; any other value is clamped to its range. No
// announcements at this level.
class VXBaseSettings : public base::Object {
public:
    VXBaseSettings();

    const VXSettingsRange& sizeValues() const { return m_sizeValues; }
    void setSizeValues(const VXSettingsRange& range) { m_sizeValues = range; }
    const VXSettingsRange& opacityValues() const { return m_opacityValues; }
    void setOpacityValues(const VXSettingsRange& range) { m_opacityValues = range; }
    const VXSettingsRange& softnessValues() const { return m_softnessValues; }
    void setSoftnessValues(const VXSettingsRange& range) { m_softnessValues = range; }

    double brushRadius() const { return m_brushRadius; }
    virtual void setBrushRadius(double radius);
    double opacity() const { return m_opacity; }
    virtual void setOpacity(double opacity);
    double softness() const { return m_softness; }
    virtual void setSoftness(double softness);

    // Whether tablet pen pressure modulates the radius or the opacity.
    bool penAdjustRadius() const { return m_penAdjustRadius; }
    void setPenAdjustRadius(bool flag) { m_penAdjustRadius = flag; }
    bool penAdjustOpacity() const { return m_penAdjustOpacity; }
    void setPenAdjustOpacity(bool flag) { m_penAdjustOpacity = flag; }

    // A 20 × 20 point picture (100 × 100 pixels) of the brush: a soft disc whose size,
    // hard core and alpha follow radius, softness and opacity; orange when pushed, white
    // otherwise.
    gfx::Image brushImagePushed(bool pushed) const;

private:
    VXSettingsRange m_sizeValues { 5, 200, 50 };
    VXSettingsRange m_opacityValues { 0, 100, 50 };
    VXSettingsRange m_softnessValues { 0, 100, 100 };
    double m_brushRadius;
    double m_opacity;
    double m_softness;
    bool m_penAdjustRadius = false;
    bool m_penAdjustOpacity = false;
};
