#include "VXLayerPixels.h"

#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXPixelBuffer.h"
#include "Pipeline/VXSourceImage.h"

std::shared_ptr<VXLayerPixels> VXLayerPixels::withImage(const gfx::Image& image, bool linear)
{
    if (image.isEmpty())
        return nullptr;
    auto pixels = std::make_shared<VXLayerPixels>();
    pixels->m_source = vxcore::SourceImage::create(image, 96, linear);
    return pixels;
}

std::shared_ptr<VXLayerPixels> VXLayerPixels::fromFile(const std::string& path, std::string* error)
{
    vxcore::DecodedPicture picture = vxcore::decodePicture(path);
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
    return withImage(picture.image, picture.linear);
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
