#pragma once

#include "Image.h"
#include "Object.h"
#include "Value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace base {
class AtomicFile;
}

namespace gfx {

namespace codec {
struct EncodeOptions;
class JpegStripEncoder;
} // namespace codec

enum class TiffCompression { None, LZW, ZIP };

struct ImageDestinationOptions {
    double quality = 0.9;  // JPEG, WebP, JPEG 2000: 0..1; 1 is lossless for WebP and JPEG 2000
    int bitsPerSample = 8; // 8 or 16 for PNG, TIFF and JPEG 2000; JPEG and WebP are 8 bit
    TiffCompression tiffCompression = TiffCompression::None;
    double dpi = 72;       // 0 leaves the resolution out
    int orientation = 1;   // EXIF orientation to record (the pixels are written as given)
    // Metadata to carry over, in the form ImageProperties gives it. Only tags that still
    // describe the new file are written: camera, lens, exposure, dates, GPS, authorship.
    base::Value exif = base::Value::Dictionary();
    base::Value tiff = base::Value::Dictionary();
    base::Value gps = base::Value::Dictionary();
    std::vector<uint8_t> iccProfile; // e.g. ColorSpace::iccProfileData()
    // JPEG: Huffman tables fitted to the picture: a few percent smaller, several times slower.
    bool optimizeJpegHuffmanTables = false;
};

// Writes one image as a file of the given type, to memory or to a file. A file is
// written whole to a temporary file in the same folder and then renamed over the old
// one, so a failed write leaves the old file as it was.
class ImageDestination : public base::Object {
public:
    // Null when the type cannot be written (see ImageType::isWritable).
    static std::shared_ptr<ImageDestination> createWithFile(const std::string& path, const std::string& type);
    static std::shared_ptr<ImageDestination> createWithData(const std::string& type);

    ~ImageDestination() override;

    const std::string& type() const { return m_type; }
    // The image to write; a later call replaces an earlier one.
    void addImage(const Image& image, const ImageDestinationOptions& options = {});

    // The image row by row instead: its size and pixel format (RGBA8 or RGBA16, straight
    // alpha) first, then its rows from the top in as many calls as suit the caller, then
    // finalize(). A JPEG is encoded as the rows come, so the whole picture is never held;
    // the other types gather the rows and encode them at the end. The file is the one
    // addImage() with the same pixels and options would give, byte for byte. False (with
    // errorMessage() set) once anything failed; later calls fail again.
    bool beginImage(int width, int height, PixelFormat format, const ImageDestinationOptions& options = {});
    bool addRows(const uint8_t* first, size_t stride, int rows);

    // Encodes and writes; false with errorMessage() set on failure.
    bool finalize();
    const std::string& errorMessage() const { return m_error; }
    // The encoded bytes after a successful finalize. A JPEG given row by row to a file goes
    // to the file as it is encoded, and leaves nothing here.
    const std::vector<uint8_t>& data() const { return m_data; }

private:
    ImageDestination(std::string path, std::string type);
    bool encode();
    bool encodeImage(const Image& image, std::vector<uint8_t>& bytes);
    bool writeMetadata(std::vector<uint8_t>& bytes, int width, int height, std::string& error) const;
    codec::EncodeOptions encodeOptions() const;

    std::string m_path; // empty for memory
    std::string m_type;
    Image m_image;
    ImageDestinationOptions m_options;
    bool m_hasImage = false;
    // Row by row: the rows given so far, and the JPEG encoder taking them.
    std::unique_ptr<codec::JpegStripEncoder> m_stream;
    int m_rowsAdded = 0;
    int m_streamWidth = 0;
    int m_streamHeight = 0;
    PixelFormat m_streamFormat = PixelFormat::RGBA8;
    bool m_streaming = false;
    bool m_streamFailed = false;
    // A JPEG row by row to a file: the file it is written to as it is encoded, and why the
    // metadata could not go into its headers (set by the thread writing them).
    std::unique_ptr<base::AtomicFile> m_file;
    std::string m_streamMetadataError;
    std::vector<uint8_t> m_data;
    std::string m_error;
};

} // namespace gfx
