#include "VXCanvasColorProfile.h"

#include "ImageIO/ColorSpace.h"
#include "Log.h"
#include "Pipeline/VXRenderer.h"

#include <cmath>

bool VXCanvasColorProfile::useScreenProfile(const std::vector<uint8_t>& profile)
{
    if (profile.empty()) {
        vxcore::setDisplayColorSpace(nullptr);
        return false;
    }
    auto space = gfx::ColorSpace::createWithICCProfile(profile);
    // A profile that lcms2 reads but that cannot take colours into it is no use either.
    if (space) {
        const auto srgb = gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
        float probe[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
        if (!srgb->convert(probe, 1, *space) || !std::isfinite(probe[0]))
            space = nullptr;
    }
    if (!space) {
        VXLogWarning("the screen's colour profile (", profile.size(), " bytes) cannot be used; the canvas shows sRGB");
        vxcore::setDisplayColorSpace(nullptr);
        return false;
    }
    VXLogInfo("the canvas shows colours for the screen's profile \"", space->name(), "\"");
    vxcore::setDisplayColorSpace(std::move(space));
    return true;
}
