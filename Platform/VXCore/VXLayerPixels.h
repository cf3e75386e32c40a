#pragma once

#include "Image.h"
#include "Object.h"

#include <memory>
#include <string>

namespace vxcore {
class SourceImage;
}

// The pixels of an image layer (a texture from a file, or the result of a merge): decoded
// once, immutable and shared by the layer, its copies and every history step that holds
// it, so undo and redo never copy pixels. In a history folder the pixels are a file in the
// resources folder (resourceName); the history writes it the first time it stores them.
class VXLayerPixels : public base::Object {
public:
    // Pixels of an encoded sRGB image (8 or 16 bit), or of linear-light float ones.
    static std::shared_ptr<VXLayerPixels> withImage(const gfx::Image& image, bool linear = false);
    // Pixels read from a picture file; nullptr (and error) when it cannot be read.
    static std::shared_ptr<VXLayerPixels> fromFile(const std::string& path, std::string* error = nullptr);

    int width() const;
    int height() const;
    const vxcore::SourceImage& source() const { return *m_source; }
    std::shared_ptr<const vxcore::SourceImage> sharedSource() const { return m_source; }
    // The full-size pixels encoded as 16-bit sRGB (what a resource file holds).
    gfx::Image encodedImage() const;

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
    std::string m_resourceName;
};
