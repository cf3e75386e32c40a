#pragma once

#include "Image.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// An RGB colour space backed by an ICC profile (lcms2). The named spaces are built from
// their primaries, white point and tone curve; "Linear sRGB" has the sRGB primaries and
// white point with a linear tone curve and serves as the working space.
//
// Conversions work on straight-alpha float RGBA (alpha is carried over unchanged) and are
// unbounded for the named spaces: values outside 0..1 survive. Large buffers are split
// into bands converted on several threads.
//
// A profile whose tone curves are sampled tables (as camera and scanner profiles often
// store them) has those curves evaluated here, between the stored entries in floating point
// and inverted the same way; lcms would take them through 16-bit values, which flattens the
// darkest steps. The matrix part is still lcms's.
class ColorSpace {
public:
    enum class Name { SRGB, AdobeRGB1998, ProPhotoRGB, DisplayP3, LinearSRGB };

    // Built once and shared; never null.
    static std::shared_ptr<const ColorSpace> named(Name name);
    static std::shared_ptr<const ColorSpace> workingSpace() { return named(Name::LinearSRGB); }
    // From an embedded profile; null when it is unreadable or not an RGB profile.
    static std::shared_ptr<const ColorSpace> createWithICCProfile(std::span<const uint8_t> profile);
    // The profile's description text; empty when unreadable.
    static std::string profileDescription(std::span<const uint8_t> profile);

    ~ColorSpace();
    ColorSpace(const ColorSpace&) = delete;
    ColorSpace& operator=(const ColorSpace&) = delete;

    const std::string& name() const { return m_name; }
    // The ICC profile to embed in a file.
    const std::vector<uint8_t>& iccProfileData() const { return m_iccData; }
    bool isLinear() const { return m_linear; }

    // Converts pixelCount RGBA float pixels in place from this space to `to`.
    bool convert(float* rgba, size_t pixelCount, const ColorSpace& to) const;
    // The image (any format) converted to `to`, as RGBAFloat32; empty on failure.
    Image convert(const Image& image, const ColorSpace& to) const;
    // Whether converting into `other` leaves every colour as it is (within a 16-bit step):
    // the same primaries, white and tone curve, whatever the profiles' bytes and names.
    bool isEquivalentTo(const ColorSpace& other) const;
    // The same primaries and white with the sRGB tone curve, so that values encoded in it
    // become linear light through that curve; null for a profile that is not a matrix with
    // tone curves. Named as this space is.
    std::shared_ptr<const ColorSpace> withSRGBToneCurve() const;

private:
    struct TableCurves;

    ColorSpace(void* profile, std::string name, bool linear);
    void* transformTo(const ColorSpace& to) const;
    // The profile conversions start or end at: with table curves, the same primaries and
    // white under linear curves, the tables being applied around the transform.
    void* matrixProfile() const;

    void* m_profile = nullptr; // cmsHPROFILE
    std::unique_ptr<const TableCurves> m_tables;
    std::string m_name;
    bool m_linear = false;
    uint64_t m_id = 0;
    std::vector<uint8_t> m_iccData;
    mutable std::mutex m_mutex;
    mutable std::map<uint64_t, void*> m_transforms; // by destination id
};

} // namespace gfx
