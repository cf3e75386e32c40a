#pragma once

#include "Geometry.h"
#include "Object.h"

#include <memory>
#include <string>

class VXNCropDescription;

extern const std::string kVXCropModeSettingsCropDescriptionDidChange;

// The crop tool (mode 7): the crop it started from and the crop being edited.
class VXCropModeSettings : public base::Object {
public:
    std::shared_ptr<VXNCropDescription> initialCropDescription() const { return m_initialCropDescription; }
    void setInitialCropDescription(const std::shared_ptr<VXNCropDescription>& description)
    {
        m_initialCropDescription = description;
    }
    std::shared_ptr<VXNCropDescription> cropDescription() const { return m_cropDescription; }
    // A different object is stored and announced (object: the settings).
    void setCropDescription(const std::shared_ptr<VXNCropDescription>& description);

    // A crop of at least 50 × 50.
    static bool isValidCropDescription(const std::shared_ptr<VXNCropDescription>& description);
    // False only when the initial and the current crop are equal.
    bool cropDescriptionHasChanges() const;
    // Installs a crop covering the whole image of the size, keeping the current guides.
    void resetCropDescriptionToOriginalImageSize(const gfx::Size& size);

private:
    std::shared_ptr<VXNCropDescription> m_initialCropDescription;
    std::shared_ptr<VXNCropDescription> m_cropDescription;
};
