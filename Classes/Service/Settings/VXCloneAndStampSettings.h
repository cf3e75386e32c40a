#pragma once

#include "Service/Settings/VXBaseSettings.h"

#include <cstdint>
#include <string>

extern const std::string kVXCloneAndStampEraseModeDidChange;
extern const std::string kVXCloneAndStampHandModeDidChange;
// The name doubles "Mode"; the text is "VXCloneAndStampAdjustModeDidChange".
extern const std::string kVXCloneAndStampAdjustModeModeDidChange;
extern const std::string kVXCloneAndStampBrushRadiusDidChange;
extern const std::string kVXCloneAndStampSoftnessDidChange;
extern const std::string kVXCloneAndStampOpacityDidChange;
extern const std::string kVXCloneAndStampDidApply;

// The clone-and-stamp brush (mode 3). Opacity ranges 0..100 and starts at 100. Every
// change is announced with the settings as object.
class VXCloneAndStampSettings : public VXBaseSettings {
public:
    VXCloneAndStampSettings();

    void setBrushRadius(double radius) override;
    void setOpacity(double opacity) override;
    void setSoftness(double softness) override;

    bool eraseMode() const { return m_eraseMode; }
    void setEraseMode(bool eraseMode);
    bool handMode() const { return m_handMode; }
    // Announces the hand mode, then the erase mode.
    void setHandMode(bool handMode);
    bool adjustMode() const { return m_adjustMode; }
    void setAdjustMode(bool adjustMode);
    // The hand while a key is held: turning it on remembers the hand mode to return to
    // (unless the hand mode is already on); turning it off returns to it.
    bool temporaryHandMode() const { return m_temporaryHandMode; }
    void setTemporaryHandMode(bool temporary);
    bool permanentHandMode() const { return m_permanentHandMode; }
    void setPermanentHandMode(bool permanent) { m_permanentHandMode = permanent; }

    // Asks the canvas to stamp.
    void apply();

    bool isCloneSoftnessMin() const;
    bool isCloneSoftnessMax() const;
    // Whether the radius is at the size range's bound (the step operations stop there).
    bool isCloneBrushRadiusMin() const;
    bool isCloneBrushRadiusMax() const;
    // 6 points of radius and 10 of softness per step.
    void changeCloneBrushRadiusWithStep(std::int64_t step);
    void changeCloneSoftnessWithStep(std::int64_t step);

private:
    void post(const std::string& name);

    bool m_eraseMode = false;
    bool m_handMode = false;
    bool m_adjustMode = false;
    bool m_temporaryHandMode = false;
    bool m_permanentHandMode = false;
};
