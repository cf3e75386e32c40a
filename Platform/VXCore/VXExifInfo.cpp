#include "VXExifInfo.h"

#include <algorithm>
#include <cctype>

namespace {

double firstNumber(const base::Value& v)
{
    if (v.isArray())
        return v.count() > 0 ? v.at(0).asDouble() : 0.0;
    if (v.isString()) {
        // Rationals may arrive as text "a/b".
        const std::string s = v.asString();
        auto slash = s.find('/');
        try {
            if (slash == std::string::npos)
                return std::stod(s);
            double d = std::stod(s.substr(slash + 1));
            return d != 0 ? std::stod(s.substr(0, slash)) / d : 0.0;
        } catch (...) {
            return 0.0;
        }
    }
    return v.asDouble();
}

} // namespace

std::shared_ptr<VXExifInfo> VXExifInfo::fromMetadata(const base::Value& exif, const base::Value& tiff,
                                                     const std::string& path, bool isRaw)
{
    auto info = std::make_shared<VXExifInfo>();
    info->isoSpeed = firstNumber(exif["ISOSpeedRatings"]);
    if (info->isoSpeed == 0)
        info->isoSpeed = firstNumber(exif["PhotographicSensitivity"]);
    info->shutterSpeed = firstNumber(exif["ExposureTime"]);
    info->fNumber = firstNumber(exif["FNumber"]);
    info->focaleLen = firstNumber(exif["FocalLength"]);
    const base::Value& lens = exif["LensSpecification"];
    if (lens.isArray() && lens.count() >= 4) {
        info->minFocalLen = lens.at(0).asDouble();
        info->maxFocalLen = lens.at(1).asDouble();
        info->minShutter = lens.at(2).asDouble();
        info->maxShutter = lens.at(3).asDouble();
    }
    info->isRaw = isRaw;
    auto dot = path.find_last_of('.');
    auto slash = path.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        info->extension = path.substr(dot + 1);
        std::transform(info->extension.begin(), info->extension.end(), info->extension.begin(),
                       [](unsigned char c) { return std::tolower(c); });
    }
    info->cameraMake = tiff["Make"].asString();
    info->cameraModel = tiff["Model"].asString();
    info->lensModel = exif["LensModel"].asString();
    info->dateTimeOriginal = exif["DateTimeOriginal"].asString();
    return info;
}
