#include "ImageType.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

namespace gfx {

const std::string ImageType::JPEG = "public.jpeg";
const std::string ImageType::PNG = "public.png";
const std::string ImageType::TIFF = "public.tiff";
const std::string ImageType::JPEG2000 = "public.jpeg-2000";
const std::string ImageType::WebP = "org.webmproject.webp";
const std::string ImageType::Photoshop = "com.adobe.photoshop-image";
const std::string ImageType::DNG = "com.adobe.raw-image";
const std::string ImageType::CR2 = "com.canon.cr2-raw-image";
const std::string ImageType::CR3 = "com.canon.cr3-raw-image";
const std::string ImageType::CRW = "com.canon.crw-raw-image";
const std::string ImageType::NEF = "com.nikon.raw-image";
const std::string ImageType::ARW = "com.sony.arw-raw-image";
const std::string ImageType::RAF = "com.fuji.raw-image";
const std::string ImageType::RW2 = "com.panasonic.rw2-raw-image";
const std::string ImageType::ORF = "com.olympus.raw-image";
const std::string ImageType::PEF = "com.pentax.raw-image";
const std::string ImageType::CameraRaw = "public.camera-raw-image";

namespace {

bool startsWith(std::span<const uint8_t> data, size_t offset, const char* magic, size_t length)
{
    return data.size() >= offset + length && std::memcmp(data.data() + offset, magic, length) == 0;
}

std::string lowercaseExtension(const std::string& fileName)
{
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    std::string ext = fileName.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// The few tags of the first directory of a TIFF-layout file that tell a camera raw file
// from a plain TIFF. Every read is bounds-checked: this runs on untrusted bytes.
struct TiffDirectorySummary {
    std::string make;
    bool hasDNGVersion = false;
    bool hasSubIFDs = false;
    uint32_t newSubfileType = 0;
};

TiffDirectorySummary summarizeFirstTiffDirectory(std::span<const uint8_t> d)
{
    TiffDirectorySummary summary;
    if (d.size() < 8) return summary;
    const bool little = d[0] == 'I';
    auto u16 = [&](size_t at) -> uint32_t {
        if (at + 2 > d.size()) return 0;
        return little ? d[at] | (d[at + 1] << 8) : (d[at] << 8) | d[at + 1];
    };
    auto u32 = [&](size_t at) -> uint32_t {
        if (at + 4 > d.size()) return 0;
        return little ? uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24
                      : uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | uint32_t(d[at + 3]);
    };
    const size_t ifd = u32(4);
    if (ifd == 0 || ifd + 2 > d.size()) return summary;
    const uint32_t count = std::min<uint32_t>(u16(ifd), 512);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t entry = ifd + 2 + size_t(i) * 12;
        if (entry + 12 > d.size()) break;
        const uint32_t tag = u16(entry);
        const uint32_t type = u16(entry + 2);
        const uint32_t n = u32(entry + 4);
        if (tag == 0x010F && type == 2 && n > 0 && n < 256) {
            const size_t at = n <= 4 ? entry + 8 : u32(entry + 8);
            if (at + n <= d.size()) {
                summary.make.assign(reinterpret_cast<const char*>(d.data() + at), n);
                summary.make.resize(std::strlen(summary.make.c_str()));
            }
        } else if (tag == 0xC612) {
            summary.hasDNGVersion = true;
        } else if (tag == 0x014A) {
            summary.hasSubIFDs = true;
        } else if (tag == 0x00FE) {
            summary.newSubfileType = type == 3 ? u16(entry + 8) : u32(entry + 8);
        }
    }
    return summary;
}

const std::map<std::string, const std::string*>& tiffRawExtensions()
{
    static const std::map<std::string, const std::string*> map = {
        {"dng", &ImageType::DNG}, {"cr2", &ImageType::CR2}, {"nef", &ImageType::NEF},
        {"nrw", &ImageType::NEF}, {"arw", &ImageType::ARW}, {"srf", &ImageType::ARW},
        {"sr2", &ImageType::ARW}, {"pef", &ImageType::PEF}, {"3fr", &ImageType::CameraRaw},
        {"erf", &ImageType::CameraRaw}, {"mos", &ImageType::CameraRaw}, {"iiq", &ImageType::CameraRaw},
        {"kdc", &ImageType::CameraRaw}, {"dcr", &ImageType::CameraRaw}, {"mef", &ImageType::CameraRaw},
    };
    return map;
}

const std::string& rawTypeForMake(std::string make)
{
    std::transform(make.begin(), make.end(), make.begin(), [](unsigned char c) { return std::toupper(c); });
    if (make.starts_with("NIKON")) return ImageType::NEF;
    if (make.starts_with("SONY")) return ImageType::ARW;
    if (make.starts_with("PENTAX") || make.starts_with("RICOH")) return ImageType::PEF;
    if (make.starts_with("CANON")) return ImageType::CR2;
    return ImageType::CameraRaw;
}

std::string detectTiffLayout(std::span<const uint8_t> data, const std::string& fileName)
{
    if (startsWith(data, 8, "CR\x02", 3)) return ImageType::CR2;
    const TiffDirectorySummary summary = summarizeFirstTiffDirectory(data);
    if (summary.hasDNGVersion) return ImageType::DNG;
    const auto& extensions = tiffRawExtensions();
    if (auto it = extensions.find(lowercaseExtension(fileName)); it != extensions.end()) return *it->second;
    // Camera raw files keep a reduced-size preview in the first directory and the sensor
    // data in a sub-directory; a plain TIFF keeps its full image first.
    if (summary.newSubfileType == 1 && summary.hasSubIFDs && !summary.make.empty())
        return rawTypeForMake(summary.make);
    return ImageType::TIFF;
}

} // namespace

std::string ImageType::detect(std::span<const uint8_t> data, const std::string& fileName)
{
    if (startsWith(data, 0, "\xFF\xD8\xFF", 3)) return JPEG;
    if (startsWith(data, 0, "\x89PNG\r\n\x1A\n", 8)) return PNG;
    if (startsWith(data, 0, "\x00\x00\x00\x0CjP  \r\n\x87\n", 12)) return JPEG2000;
    if (startsWith(data, 0, "\xFF\x4F\xFF\x51", 4)) return JPEG2000;
    if (startsWith(data, 0, "RIFF", 4) && startsWith(data, 8, "WEBP", 4)) return WebP;
    if (startsWith(data, 0, "FUJIFILMCCD-RAW", 15)) return RAF;
    if (startsWith(data, 4, "ftypcrx ", 8)) return CR3;
    if (startsWith(data, 0, "II", 2) && startsWith(data, 6, "HEAPCCDR", 8)) return CRW;
    if (startsWith(data, 0, "IIRO", 4) || startsWith(data, 0, "IIRS", 4) || startsWith(data, 0, "MMOR", 4))
        return ORF;
    if (startsWith(data, 0, "IIU\0", 4)) return RW2;
    if (startsWith(data, 0, "II*\0", 4) || startsWith(data, 0, "MM\0*", 4)) return detectTiffLayout(data, fileName);
    if (startsWith(data, 0, "II+\0", 4) || startsWith(data, 0, "MM\0+", 4)) return TIFF; // BigTIFF
    return {};
}

bool ImageType::isCameraRaw(const std::string& type)
{
    return type.find("raw") != std::string::npos;
}

bool ImageType::isWritable(const std::string& type)
{
    return type == JPEG || type == PNG || type == TIFF || type == JPEG2000 || type == WebP || type == Photoshop;
}

std::string ImageType::preferredExtension(const std::string& type)
{
    static const std::map<std::string, std::string> map = {
        {JPEG, "jpg"}, {PNG, "png"}, {TIFF, "tif"}, {JPEG2000, "jp2"}, {WebP, "webp"}, {Photoshop, "psd"}, {DNG, "dng"},
        {CR2, "cr2"}, {CR3, "cr3"}, {CRW, "crw"}, {NEF, "nef"}, {ARW, "arw"}, {RAF, "raf"},
        {RW2, "rw2"}, {ORF, "orf"}, {PEF, "pef"},
    };
    auto it = map.find(type);
    return it == map.end() ? std::string() : it->second;
}

} // namespace gfx
