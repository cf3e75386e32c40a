#pragma once

#include "VXFilterRecord.h"

#include "Image.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The host's image in the plug-in: the filter rectangle's pixels, interleaved, in the
// host's sample size and byte order. Pixels outside the selection are 0.
struct VXHostImage {
    int width = 0;
    int height = 0;
    int bytesPerSample = 1;       // 1, 2 or 4
    int planes = 3;
    bool skipLastPlane = false;   // a fourth plane that is carried but not shown
    std::vector<uint8_t> pixels;  // width x height x planes samples
    std::vector<uint8_t> iccProfile; // the host's profile when it gave a usable one

    // The picture as a straight-alpha image (RGBA8, RGBA16 or float) for the hand-over.
    gfx::Image toImage() const;
};

// The edited image rendered for the write-back: four components per pixel, in the order
// alpha, red, green, blue for 1-byte components, red, green, blue, alpha for 2-byte and
// float components (floats clamped to 0..1).
struct VXResultBitmap {
    int width = 0;
    int height = 0;
    int componentSize = 1;
    std::vector<uint8_t> bytes;
};

namespace vxfilter {

// The host's profile from the record when it says it can use one and the bytes make an RGB
// profile; empty otherwise (device RGB).
std::vector<uint8_t> hostProfile(const VXFilterRecord& record);

// Whether the document is one the image work handles: RGB at 8 or 16 bits per channel, with
// 3 or 4 planes. Any other (CMYK, Lab, greyscale, 32 bits...) would come back with nothing
// written. Otherwise *why names the document's mode for the user.
bool IsSupportedDocument(const VXFilterRecord& record, std::string* why);

// Reads the filter rectangle tile by tile and plane by plane. A document that is not
// supported (IsSupportedDocument) is not read: kVXBadMode. For a 4-plane RGB document
// the raw fourth plane is kept in *keptPlane. Nothing comes back when the read fails; the
// reason is stored in *result (an allocation failure stores kVXMemoryFull).
std::optional<VXHostImage> CreateImage(VXFilterRecord& record, std::vector<uint8_t>* keptPlane, VXResult* result);

// The record's resolution in dots per inch (horizontal, vertical).
std::pair<double, double> imageResolution(const VXFilterRecord& record);

// Renders the edited image into a bitmap of its own size, converted into the profile
// targetProfile (when both it and sourceProfile are usable and differ).
std::optional<VXResultBitmap> CreateBitmapData(const gfx::Image& image, const std::vector<uint8_t>& sourceProfile,
                                               const std::vector<uint8_t>& targetProfile);

// Writes the bitmap back into the host's output planes, inside the selection only. Pixels of
// the filter rectangle that lie outside the bitmap (an edited image of another size) are
// left as the host has them. Every failure is stored in *result.
void WriteBitmap(VXFilterRecord& record, const VXResultBitmap& bitmap, const std::vector<uint8_t>* keptPlane,
                 VXResult* result);

// Renders the edited image and writes it back; no bitmap stores kVXParameterError.
void UpdateImage(VXFilterRecord& record, const gfx::Image& edited, const std::vector<uint8_t>& editedProfile,
                 const std::vector<uint8_t>* keptPlane, VXResult* result);

} // namespace vxfilter
