#pragma once

#include "Geometry.h"
#include "Object.h"

#include <cstdint>
#include <memory>
#include <string>

class VXImageEffectProtocol;

extern const std::string kVXWillChangeActiveVingetteNotification;
extern const std::string kVXVignetteOffsetNotification;

// The vignette centre mode (1001): the vignette being placed (held weakly) and the centre
// offset the user picked.
class VXVignetteSettings : public base::Object {
public:
    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect.lock(); }
    // A different effect: announces the change for the previous one, then stores it.
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    gfx::Point offset() const { return m_offset; }
    // Stores and announces the offset for the current effect. The canvas calls it with the
    // click it takes in the vignette-centre mode, in the -100...100 units of the vignette's
    // "Offset X" and "Offset Y" parameters across the picture, y up; the vignette panel
    // hears the announcement and writes the centre.
    void setOffset(const gfx::Point& offset);
    // The effect's "CropMode" value as an integer; INT64_MAX when there is none.
    std::int64_t cropMode() const;

private:
    std::weak_ptr<VXImageEffectProtocol> m_effect;
    gfx::Point m_offset;
};
