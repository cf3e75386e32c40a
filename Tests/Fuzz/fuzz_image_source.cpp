// Opens arbitrary bytes as an image: properties, the whole image and a thumbnail.
#include "ImageIO/ImageSource.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto source = gfx::ImageSource::createWithData(std::vector<std::uint8_t>(data, data + size));
    if (source->status() == gfx::ImageSourceStatus::Invalid || source->status() == gfx::ImageSourceStatus::UnknownType)
        return 0;
    (void)source->properties();
    std::string error;
    // Pixel limits far below the defaults keep each run short, so the fuzzer spends its time
    // in the parsers; the limits themselves are checked before any allocation.
    gfx::ImageDecodeOptions options;
    options.applyOrientation = true;
    options.limits.maxPixels = 1'000'000;
    (void)source->createImage(options, &error);
    (void)source->createThumbnail(64, options, &error);
    return 0;
}
