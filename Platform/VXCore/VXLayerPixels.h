#pragma once

#include "Image.h"
#include "Object.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace gfx {
class ColorSpace;
}

namespace vxcore {
class SourceImage;
struct DecodedPicture;
}

// The pixels of an image layer (a texture from a file, or the result of a merge): decoded
// once, immutable and shared by the layer, its copies and every history step that holds
// it, so undo and redo never copy pixels. In a history folder the pixels are a file in the
// resources folder (resourceName); the history writes it the first time it stores them.
class VXLayerPixels : public base::Object {
public:
    // Pixels of an encoded sRGB image (8 or 16 bit), or of linear-light float ones.
    static std::shared_ptr<VXLayerPixels> withImage(const gfx::Image& image, bool linear = false);
    // Pixels of `image`, the picture's own (perhaps turned upright): a picture readPicture
    // kept in its wide colour space keeps its values, not clipped to sRGB.
    static std::shared_ptr<VXLayerPixels> withPicture(const vxcore::DecodedPicture& picture, const gfx::Image& image);
    // A picture file read for a layer over an sRGB picture: one with a wide RGB profile
    // keeps its own values, tagged with its colour space (whose primaries renders bring it
    // into without clipping); any other comes as decodePicture gives it.
    static vxcore::DecodedPicture readPicture(const std::string& path);
    // Pixels read from a picture file (as readPicture reads it); nullptr (and error) when
    // it cannot be read.
    static std::shared_ptr<VXLayerPixels> fromFile(const std::string& path, std::string* error = nullptr);

    int width() const;
    int height() const;
    const vxcore::SourceImage& source() const { return *m_source; }
    std::shared_ptr<const vxcore::SourceImage> sharedSource() const { return m_source; }
    // The full-size pixels encoded as 16-bit sRGB (what a resource file holds), or as
    // their own colour space's values (encodedColorSpace).
    gfx::Image encodedImage() const;
    // The colour space of encodedImage's values; null: sRGB (or the picture's own space,
    // for pixels laid over a picture kept in it).
    const std::shared_ptr<const gfx::ColorSpace>& encodedColorSpace() const { return m_encodedSpace; }
    // Writes encodedImage as a 16-bit PNG, atomically, with encodedColorSpace's profile
    // when there is one.
    bool writeResource(const std::string& path, std::string* error = nullptr) const;
    // The 3 x 3 matrix (rows) taking these pixels' linear light to that of `working` (the
    // primaries of the picture they lie over, under the sRGB curve; null: sRGB), or false
    // where no conversion is needed (or none could be made).
    bool linearMatrixTo(const std::shared_ptr<const gfx::ColorSpace>& working, std::array<float, 9>& matrix) const;

    // The file in the history's resources holding these pixels; empty until stored.
    const std::string& resourceName() const { return m_resourceName; }
    void setResourceName(const std::string& name) { m_resourceName = name; }

    // Pictures smaller than this on either side are refused as layer textures.
    static constexpr int kMinimumSide = 50;
    // Nor are larger ones (sides and pixel count) taken in.
    static constexpr int kMaximumSide = 30000;
    static constexpr double kMaximumPixels = 200e6;

private:
    std::shared_ptr<const vxcore::SourceImage> m_source;
    std::shared_ptr<const gfx::ColorSpace> m_encodedSpace;
    std::string m_resourceName;
    mutable std::mutex m_matrixLock;
    mutable const gfx::ColorSpace* m_matrixTarget = nullptr;
    mutable std::shared_ptr<const gfx::ColorSpace> m_matrixTargetRef;
    mutable bool m_matrixKnown = false, m_hasMatrix = false;
    mutable std::array<float, 9> m_matrix {};
};
