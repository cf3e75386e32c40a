#pragma once

#include "Geometry.h"
#include "Object.h"

#include <memory>
#include <string>

class VXImageEffectProtocol;

extern const std::string kVXPipetModeOffNotification;
extern const std::string kVXPipetModeOnNotification;
extern const std::string kVXPipetHotSpotNotification;

// The colour picker of the white-balance and colour panels: the effect whose picker is on
// (held weakly), the picked point and the canvas mode to go back to.
class VXPipetSettings : public base::Object {
public:
    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect.lock(); }
    // Announces the picker off for the previous effect and on for the new one, always.
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    gfx::Point hotSpot() const { return m_hotSpot; }
    // Stores and announces the point for the current effect.
    void setHotSpot(const gfx::Point& point);
    unsigned imageViewLastMode() const { return m_imageViewLastMode; }
    void setImageViewLastMode(unsigned mode) { m_imageViewLastMode = mode; }

private:
    std::weak_ptr<VXImageEffectProtocol> m_effect;
    gfx::Point m_hotSpot;
    unsigned m_imageViewLastMode = 0;
};
