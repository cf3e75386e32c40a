#include "VXLayerPixels.h"

#include "FileManager.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXPixelBuffer.h"
#include "Pipeline/VXSourceImage.h"

#include <cmath>

std::shared_ptr<VXLayerPixels> VXLayerPixels::withImage(const gfx::Image& image, bool linear)
{
    if (image.isEmpty())
        return nullptr;
    auto pixels = std::make_shared<VXLayerPixels>();
    pixels->m_source = vxcore::SourceImage::create(image, 96, linear);
    return pixels;
}

std::shared_ptr<VXLayerPixels> VXLayerPixels::withPicture(const vxcore::DecodedPicture& picture, const gfx::Image& image)
{
    if (!picture.colorSpace || picture.linear)
        return withImage(image, picture.linear);
    if (image.isEmpty())
        return nullptr;
    // The full-size level keeps the 16-bit values themselves; linear16 reads values kept
    // under the file's own curve, whose space is then the file's.
    auto source = vxcore::SourceImage::create(image, 96, false, true, picture.linear16);
    source->setColorSpace(picture.colorSpace);
    auto pixels = std::make_shared<VXLayerPixels>();
    pixels->m_source = std::move(source);
    pixels->m_encodedSpace = picture.linear16 && picture.fileColorSpace ? picture.fileColorSpace : picture.colorSpace;
    return pixels;
}

vxcore::DecodedPicture VXLayerPixels::readPicture(const std::string& path)
{
    vxcore::DecodedPicture picture = vxcore::decodePicture(path, true);
    if (!picture.error.empty() || !picture.colorSpace)
        return picture;
    // Kept where renders read the values as the light they are: 8- or 16-bit values under
    // the sRGB curve over a plain matrix's primaries, or 16-bit ones with their own
    // curve's table. Others come into sRGB as before.
    const auto format = picture.image.format();
    bool exact = format == gfx::PixelFormat::RGBA16 || format == gfx::PixelFormat::RGBA8;
    if (exact && !picture.linear16) {
        auto curve = picture.colorSpace->withSRGBToneCurve();
        exact = curve && curve->isEquivalentTo(*picture.colorSpace);
    }
    return exact ? picture : vxcore::decodePicture(path);
}

std::shared_ptr<VXLayerPixels> VXLayerPixels::fromFile(const std::string& path, std::string* error)
{
    vxcore::DecodedPicture picture = readPicture(path);
    if (!picture.error.empty()) {
        if (error)
            *error = picture.error;
        return nullptr;
    }
    const double w = picture.image.pixelWidth(), h = picture.image.pixelHeight();
    if (w > kMaximumSide || h > kMaximumSide || w * h > kMaximumPixels) {
        if (error)
            *error = "the picture is too large";
        return nullptr;
    }
    return withPicture(picture, picture.image);
}

bool VXLayerPixels::writeResource(const std::string& path, std::string* error) const
{
    const gfx::Image image = encodedImage();
    if (image.isEmpty()) {
        if (error)
            *error = "no pixels";
        return false;
    }
    if (!m_encodedSpace) {
        if (image.writePNG(path))
            return true;
        if (error)
            *error = "the file could not be written";
        return false;
    }
    gfx::ImageDestinationOptions options;
    options.bitsPerSample = 16;
    options.iccProfile = m_encodedSpace->iccProfileData();
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
    destination->addImage(image.converted(gfx::PixelFormat::RGBA16), options);
    if (destination->finalize())
        return true;
    if (error)
        *error = destination->errorMessage();
    return false;
}

bool VXLayerPixels::linearMatrixTo(const std::shared_ptr<const gfx::ColorSpace>& working, std::array<float, 9>& matrix) const
{
    auto own = m_source ? m_source->colorSpace() : nullptr;
    if (!own)
        return false;
    std::lock_guard lock(m_matrixLock);
    if (!m_matrixKnown || m_matrixTarget != working.get()) {
        m_matrixKnown = true;
        m_matrixTarget = working.get();
        m_matrixTargetRef = working;
        m_hasMatrix = false;
        auto target = working ? working : gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB);
        // Both spaces are plain matrices under the sRGB curve: each primary at full light,
        // converted (unbounded) and taken back to light, is a column of the matrix.
        float basis[12] = { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1 };
        if (!own->isEquivalentTo(*target) && own->convert(basis, 3, *target)) {
            bool finite = true;
            for (int column = 0; column < 3; ++column)
                for (int row = 0; row < 3; ++row) {
                    const double e = basis[column * 4 + row];
                    const double light = e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4);
                    finite = finite && std::isfinite(light);
                    m_matrix[static_cast<size_t>(row * 3 + column)] = static_cast<float>(light);
                }
            m_hasMatrix = finite;
        }
    }
    if (m_hasMatrix)
        matrix = m_matrix;
    return m_hasMatrix;
}

int VXLayerPixels::width() const
{
    return m_source ? m_source->width() : 0;
}

int VXLayerPixels::height() const
{
    return m_source ? m_source->height() : 0;
}

gfx::Image VXLayerPixels::encodedImage() const
{
    if (!m_source || m_source->levelCount() == 0)
        return {};
    const auto& level = m_source->level(0);
    if (level.isEncoded8())
        return level.encoded8;
    if (level.isEncoded16())
        return level.encoded16;
    gfx::Image out(level.width, level.height, gfx::PixelFormat::RGBA16);
    for (int y = 0; y < level.height; ++y) {
        const uint16_t* src = level.row(y);
        uint16_t* dst = out.mutableRow16(y);
        for (int x = 0; x < level.width * 4; x += 4) {
            for (int c = 0; c < 3; ++c)
                dst[x + c] = vxcore::color::linearToSrgb16(src[x + c] * (1.0f / 65535.0f));
            dst[x + 3] = src[x + 3];
        }
    }
    return out;
}
