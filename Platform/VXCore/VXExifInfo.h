#pragma once

#include "Object.h"
#include "Value.h"

#include <memory>
#include <string>

// What the engine read of a photograph's shooting data. Numbers are 0 when the file
// does not say. `minShutter` and `maxShutter` hold the lens's aperture range as f-numbers.
class VXExifInfo : public base::Object {
public:
    static std::shared_ptr<VXExifInfo> fromMetadata(const base::Value& exif, const base::Value& tiff,
                                                    const std::string& path, bool isRaw);

    double isoSpeed = 0;
    double shutterSpeed = 0; // exposure time in seconds
    double fNumber = 0;
    double focaleLen = 0;
    double minFocalLen = 0;
    double maxFocalLen = 0;
    double minShutter = 0;
    double maxShutter = 0;
    bool isRaw = false;
    std::string extension; // of the file, lower case, without the dot
    std::string cameraMake;
    std::string cameraModel;
    std::string lensModel;
    std::string dateTimeOriginal;

    // Whether the file said anything of how it was shot (a picture without EXIF says nothing).
    bool hasShootingData() const
    {
        for (double v : { isoSpeed, shutterSpeed, fNumber, focaleLen, minFocalLen, maxFocalLen, minShutter, maxShutter })
            if (v != 0)
                return true;
        return isRaw || !cameraMake.empty() || !cameraModel.empty() || !lensModel.empty() || !dateTimeOriginal.empty();
    }
};
