#pragma once

#include "VXPixelBuffer.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vxcore {

// What a kernel knows of one effect: its parameters' values, by identifier and in order,
// and the optional data lists (curves) and strings (texture paths).
struct EffectSettings {
    std::string identifier;
    std::map<std::string, double> values;
    std::vector<double> ordered;
    std::map<std::string, std::vector<double>> lists;
    std::map<std::string, std::string> strings;

    double value(const std::string& key, double fallback = 0.0) const;
    const std::vector<double>* list(const std::string& key) const;
};

// Where a tile sits: tile pixel (x, y) has the relative position (u, v) in the cropped
// image (0..1 from the top-left), u = u0 + x * du + y * dudy and likewise v, and the
// relative position in the uncropped canvas by the second set.
struct TileGeometry {
    double u0 = 0, du = 0, dudy = 0;
    double v0 = 0, dv = 0, dvdx = 0;
    double cu0 = 0, cdu = 0, cdudy = 0;
    double cv0 = 0, cdv = 0, cdvdx = 0;
    // Relative position in the stored picture (top-down) of the tile's pixels, for masks.
    double su0 = 0, sdu = 0, sdudy = 0;
    double sv0 = 0, sdv = 0, sdvdx = 0;
    double scale = 1.0;  // output pixels per full-resolution canvas pixel
    double aspect = 1.0; // cropped image width / height
    double canvasAspect = 1.0;
    bool isRaw = false;
};

// A pixel-by-pixel effect's work on part of one tile row: count pixels from tile pixel (x, y).
using EffectRowFunction = std::function<void(float* pixels, int count, int x, int y)>;
// The same work over a row split into planes (red, green, blue, alpha; pixel x at index x).
using EffectPlanesFunction = std::function<void(float* const planes[4], int count, int y)>;

// One effect's pixel work over a tile; may read neighbours up to margin() pixels away.
struct EffectKernel {
    void (*process)(const EffectSettings&, PixelBuffer& tile, const TileGeometry&) = nullptr;
    // Pixels of context needed on each side at a render scale.
    int (*margin)(const EffectSettings&, double scale) = nullptr;
    // True when the settings leave every pixel unchanged.
    bool (*isNeutral)(const EffectSettings&) = nullptr;
    // For effects that change each pixel on its own: the work prepared once for a tile,
    // then run row by row, so a row passes through several such effects while in cache.
    // What it returns may use per-thread tables of the kernel: run it before this kernel
    // prepares or processes anything else on the same thread.
    EffectRowFunction (*rows)(const EffectSettings&, const TileGeometry&) = nullptr;
    // Where an effect also works over planes: the same as rows, bit for bit, for a run of
    // such effects that splits each row once instead of once per effect. Empty when the
    // settings and geometry have no planes version (rows then serves).
    EffectPlanesFunction (*planes)(const EffectSettings&, const TileGeometry&) = nullptr;
    // For effects that only multiply each colour by a constant: the three gains, so that a
    // run can apply them while it splits or joins a row instead of in a pass of their own.
    void (*gains)(const EffectSettings&, float gains[3]) = nullptr;
    // For effects that adapt to the whole picture (the noise reduction, to its noise): what
    // they take from samples of their input spread over the whole picture at the render's
    // scale, each with its geometry, written into the settings every tile then gets, so
    // that the result does not depend on how the render is cut into tiles.
    void (*measure)(EffectSettings&, const PixelBuffer* samples, const TileGeometry* geometry, size_t count) = nullptr;
};

// Forgets the decoded textures of the texture overlay (they are read again when needed).
void clearTextureCache();
// How many decoded textures are kept.
size_t textureCacheSize();

// The kernel for an effect identifier (raw variants included), or nullptr.
const EffectKernel* kernelForEffect(const std::string& identifier);

// Whether the noise reduction runs its copy built for AVX2 and fused multiply-add (where the
// processor has them); its output differs from the plain copy's only by rounding. Tests may
// choose one (nullopt: the processor's best).
bool noiseReductionUsesWideUnits();
void setNoiseReductionWideUnitsForTesting(std::optional<bool> use);
// The full-resolution luminance noise (a standard deviation) the noise reduction's measure
// read into the settings, on its luminance plane: (R' + G' + B') / √3 of the encoded
// channels (0 to 1 each). Below nought when the settings hold no measure.
float noiseReductionMeasuredFineNoise(const EffectSettings& s);

// White balance: RGB multipliers (green-weighted to keep luminance) that correct for a
// light of the given colour temperature (kelvin) and tint (-100..100) to daylight.
void whiteBalanceMultipliers(double kelvin, double tint, float out[3]);
// Slider scale -100..100 to kelvin (2000 K at -100, 6500 K at 0, 25000 K at 100) and back.
double temperatureSliderToKelvin(double slider);
double kelvinToTemperatureSlider(double kelvin);
// Linear sRGB of the white of a black body / daylight at kelvin, with Y = 1.
void kelvinToLinearRGB(double kelvin, double rgb[3]);

} // namespace vxcore
