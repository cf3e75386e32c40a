#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace gfx {

// Image file types by their reverse-DNS identifiers. Camera raw identifiers all contain
// "raw".
struct ImageType {
    static const std::string JPEG;     // public.jpeg
    static const std::string PNG;      // public.png
    static const std::string TIFF;     // public.tiff
    static const std::string JPEG2000; // public.jpeg-2000
    static const std::string WebP;     // org.webmproject.webp
    static const std::string Photoshop; // com.adobe.photoshop-image (written, not read)
    static const std::string DNG;      // com.adobe.raw-image
    static const std::string CR2;      // com.canon.cr2-raw-image
    static const std::string CR3;      // com.canon.cr3-raw-image
    static const std::string CRW;      // com.canon.crw-raw-image
    static const std::string NEF;      // com.nikon.raw-image
    static const std::string ARW;      // com.sony.arw-raw-image
    static const std::string RAF;      // com.fuji.raw-image
    static const std::string RW2;      // com.panasonic.rw2-raw-image
    static const std::string ORF;      // com.olympus.raw-image
    static const std::string PEF;      // com.pentax.raw-image
    static const std::string CameraRaw; // public.camera-raw-image (other makers)

    // The type of the bytes, judged by their content. The file name's extension only
    // chooses among camera raw families that share the TIFF layout with plain TIFF files.
    // Empty when the content is not a known image type.
    static std::string detect(std::span<const uint8_t> data, const std::string& fileName = {});
    static bool isCameraRaw(const std::string& type);
    // Whether ImageDestination can write the type.
    static bool isWritable(const std::string& type);
    // "jpg", "png", "tif", "jp2", "webp", "dng", ...; empty for an unknown type.
    static std::string preferredExtension(const std::string& type);
};

} // namespace gfx
