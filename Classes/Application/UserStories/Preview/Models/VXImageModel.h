#pragma once

#include "Geometry.h"

#include <string>
#include <vector>

// Limits the pixel count of a working picture on machines whose only graphics are a weak
// integrated Intel family (HD Graphics 3000 to 3900): over 4,000,000 pixels the size is
// scaled down to about that count, keeping its shape. The machine is looked at once per
// process; the answer is kept.
class VXImageModel {
public:
    VXImageModel() = delete;

    static constexpr double kMaximumPixels = 4000000;

    // The size capped for this machine. Safe from any thread.
    static gfx::Size fittingSizeForSize(gfx::Size size);
    // The size capped as a machine with those graphics models would cap it.
    static gfx::Size fittingSizeForSize(gfx::Size size, bool shouldFitSize);
    // Whether graphics of these model names call for the cap: true unless a model names
    // none of the weak family (no models at all: true).
    static bool shouldFitSizeForModels(const std::vector<std::string>& models);
    // The model names of this machine's display devices, from the PCI devices the kernel
    // lists (the weak family by its device numbers; any other display device by its
    // vendor and device numbers).
    static std::vector<std::string> graphicsModels();
};
