#pragma once

#include "Image.h"
#include "ImageProperties.h"
#include "Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gfx {

enum class ImageSourceStatus {
    Complete,    // the header reads and the data is all there
    Incomplete,  // the header reads but the data ends early (or is too short for the size the
                 // header claims); decoding gives what is there: for PNG, WebP and TIFF the rows
                 // from the top that arrived whole (an image shorter than the properties say),
                 // never invented rows
    Invalid,     // unreadable: not an image, or a broken header
    UnknownType, // no data, or a type this reader does not know
};

// An image file to read: its type (judged by content), its properties without decoding,
// and its pixels in full or as a thumbnail. Reading is safe on hostile files: bad data
// gives an error text, never a crash, and sizes are checked against limits before any
// pixel memory is allocated. An ImageSource is immutable after creation, so one source
// may decode on several threads at once.
class ImageSource : public base::Object {
public:
    static constexpr uint64_t kMaxFileBytes = uint64_t(2) << 30;

    // Never null; a file that cannot be read gives a source with status Invalid.
    static std::shared_ptr<ImageSource> createWithFile(const std::string& path);
    static std::shared_ptr<ImageSource> createWithData(std::vector<uint8_t> data);
    // Only what describes the picture, for its properties and profile: of a JPEG the bytes
    // before its first scan (all its metadata comes first), of other types the whole file.
    // Such a source decodes nothing, and its status tells only whether the headers read.
    static std::shared_ptr<ImageSource> createWithFileHeaders(const std::string& path);

    const std::string& type() const { return m_type; } // ImageType identifier, empty when unknown
    ImageSourceStatus status() const { return m_status; }
    // Why the status is not Complete; empty otherwise.
    const std::string& errorMessage() const { return m_error; }
    const ImageProperties& properties() const { return m_properties; }
    const std::vector<uint8_t>& iccProfile() const { return m_iccProfile; }
    const std::vector<uint8_t>& data() const { return m_data; }

    // The whole image; empty with *error set on failure.
    Image createImage(const ImageDecodeOptions& options = {}, std::string* error = nullptr) const;
    // The same, and *damage says, when the picture decoded but its data is damaged or ends
    // early (the decoder's first warning, or the status's reason), what was wrong; it is
    // left empty for a whole picture.
    Image createImage(const ImageDecodeOptions& options, std::string* error, std::string* damage) const;
    // An image whose longer side is at most maxPixelSize (the whole image when it is not
    // positive). An embedded preview is used when it is at least that large, and the
    // camera's preview always serves camera raw files when it is.
    Image createThumbnail(int maxPixelSize, const ImageDecodeOptions& options = {}, std::string* error = nullptr) const;

    // The stored pixels turned upright for an EXIF orientation (1..8).
    static Image applyOrientation(const Image& image, int orientation);

private:
    ImageSource(std::vector<uint8_t> data, const std::string& fileName);
    void readProperties(const std::string& fileName);
    Image decode(const ImageDecodeOptions& options, int minimumLongSide, std::string& error,
                 std::string* damage = nullptr) const;
    Image decodeEmbeddedPreview(const ImageDecodeOptions& options, int minimumLongSide) const;

    std::vector<uint8_t> m_data;
    std::string m_type;
    ImageSourceStatus m_status = ImageSourceStatus::UnknownType;
    std::string m_error;
    ImageProperties m_properties;
    std::vector<uint8_t> m_iccProfile;
    bool m_headersOnly = false;
};

} // namespace gfx
