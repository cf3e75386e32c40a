#include "ImageMetadata.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <cmath>
#include <mutex>
#include <set>
#include <sstream>

#include <exiv2/exiv2.hpp>

namespace gfx::codec {

namespace {

void initializeExiv2()
{
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::LogMsg::setHandler(nullptr);
        Exiv2::XmpParser::initialize();
#ifdef EXV_ENABLE_BMFF
        Exiv2::enableBMFF(true);
#endif
    });
}

constexpr long kMaxComponents = 64;

bool isPrintable(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7F; });
}

// One EXIF entry as a Value; null for entries that do not make sense as a plain value
// (maker notes, binary blobs).
base::Value valueForDatum(const Exiv2::Exifdatum& datum)
{
    const long count = datum.count();
    auto many = [&](auto one) -> base::Value {
        if (count == 1) return one(0);
        if (count < 1 || count > kMaxComponents) return {};
        base::Value::Array items;
        for (long i = 0; i < count; ++i) items.push_back(one(i));
        return base::Value(std::move(items));
    };
    switch (datum.typeId()) {
    case Exiv2::asciiString:
    case Exiv2::string: {
        std::string text = datum.toString();
        text.resize(std::strlen(text.c_str()));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return base::Value(text);
    }
    case Exiv2::comment: {
        std::string text = datum.value().toString();
        if (text.starts_with("charset=")) {
            const size_t space = text.find(' ');
            text = space == std::string::npos ? std::string() : text.substr(space + 1);
        }
        return isPrintable(text) ? base::Value(text) : base::Value();
    }
    case Exiv2::unsignedByte:
    case Exiv2::unsignedShort:
    case Exiv2::unsignedLong:
    case Exiv2::signedByte:
    case Exiv2::signedShort:
    case Exiv2::signedLong:
        return many([&](long i) { return base::Value(static_cast<int64_t>(datum.toLong(i))); });
    case Exiv2::unsignedRational:
    case Exiv2::signedRational:
    case Exiv2::tiffFloat:
    case Exiv2::tiffDouble:
        return many([&](long i) {
            const double v = datum.toFloat(i);
            return std::isfinite(v) ? base::Value(v) : base::Value(0.0);
        });
    case Exiv2::undefined: {
        if (count < 1 || count > kMaxComponents) return {};
        std::string text;
        for (long i = 0; i < count; ++i) text.push_back(static_cast<char>(datum.toLong(i)));
        return isPrintable(text) ? base::Value(text) : base::Value();
    }
    default: return {};
    }
}

std::unique_ptr<Exiv2::Image> openImage(Bytes data)
{
    initializeExiv2();
    if (data.empty() || data.size() > size_t(LONG_MAX)) return nullptr;
    auto image = Exiv2::ImageFactory::open(data.data(), static_cast<long>(data.size()));
    if (!image.get()) return nullptr;
    return std::unique_ptr<Exiv2::Image>(image.release());
}

// Pixels per inch for one of the directory's resolution numbers: centimetres (3) count 2.54
// times; any other unit, or none, is read as inches (what a unit that is no absolute one
// means is the reader's to settle, with the rest of the file at hand).
double resolutionFactor(const Exiv2::ExifData& exif)
{
    auto unit = exif.findKey(Exiv2::ExifKey("Exif.Image.ResolutionUnit"));
    if (unit == exif.end() || unit->count() == 0) return 1.0;
    return unit->toLong() == 3 ? 2.54 : 1.0;
}

// Tags carried from one file to another. The rest describe the old file's layout (sizes,
// offsets, compression) or cannot be copied safely (maker notes point into the old file).
const std::set<std::string>& copiedImageTags()
{
    static const std::set<std::string> tags = {"Make", "Model", "Software", "DateTime", "Artist", "Copyright",
                                               "ImageDescription", "HostComputer"};
    return tags;
}
const std::set<std::string>& skippedPhotoTags()
{
    static const std::set<std::string> tags = {"MakerNote", "PixelXDimension", "PixelYDimension",
                                               "InteroperabilityTag", "ExifTag", "GPSTag"};
    return tags;
}

std::string textForValue(const base::Value& value, Exiv2::TypeId type)
{
    auto one = [&](const base::Value& v) -> std::string {
        if ((type == Exiv2::unsignedRational || type == Exiv2::signedRational) && v.isNumber()) {
            const double d = v.asDouble();
            // Exact fractions for the usual shutter speeds, apertures and resolutions.
            if (d > 0 && d < 1 && std::fabs(1.0 / d - std::round(1.0 / d)) < 1e-6)
                return "1/" + std::to_string(std::lround(1.0 / d));
            const Exiv2::Rational r = Exiv2::floatToRationalCast(static_cast<float>(d));
            return std::to_string(r.first) + "/" + std::to_string(r.second);
        }
        if (v.isInteger()) return std::to_string(v.asInt());
        if (v.isDouble()) {
            std::ostringstream out;
            out << v.asDouble();
            return out.str();
        }
        if (type == Exiv2::undefined && v.isString()) {
            std::string bytes;
            for (unsigned char c : v.asString()) bytes += (bytes.empty() ? "" : " ") + std::to_string(c);
            return bytes;
        }
        return v.asString();
    };
    if (value.isArray()) {
        std::string text;
        for (const auto& item : value.asArray()) text += (text.empty() ? "" : " ") + one(item);
        return text;
    }
    return one(value);
}

void putDictionary(Exiv2::ExifData& exif, const base::Value& dictionary, const char* group,
                   bool (*accept)(const std::string&))
{
    for (const auto& [name, value] : dictionary.asDictionary()) {
        if (!accept(name) || value.isNull() || value.isDictionary()) continue;
        try {
            Exiv2::ExifKey key(std::string("Exif.") + group + "." + name);
            Exiv2::TypeId type = key.defaultTypeId();
            if (type == Exiv2::invalidTypeId || type == Exiv2::undefined) {
                if (!value.isString()) continue;
                type = type == Exiv2::undefined ? Exiv2::undefined : Exiv2::asciiString;
            }
            auto exivValue = Exiv2::Value::create(type);
            if (exivValue->read(textForValue(value, type)) != 0) continue;
            exif.add(key, exivValue.get());
        } catch (const std::exception&) {
            // An unknown tag name or a value of the wrong kind is left out.
        }
    }
}

} // namespace

ImageMetadata::Contents ImageMetadata::read(Bytes data)
{
    Contents contents;
    try {
        auto image = openImage(data);
        if (!image) return contents;
        image->readMetadata();
        const Exiv2::ExifData& exif = image->exifData();
        for (const auto& datum : exif) {
            const std::string group = datum.groupName();
            base::Value* target = group == "Image" ? &contents.tiff
                                : group == "Photo" ? &contents.exif
                                : group == "GPSInfo" ? &contents.gps : nullptr;
            if (!target) continue;
            base::Value value = valueForDatum(datum);
            if (!value.isNull()) target->set(datum.tagName(), std::move(value));
        }
        if (auto it = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation")); it != exif.end() && it->count() > 0) {
            const long o = it->toLong();
            if (o >= 1 && o <= 8) contents.orientation = int(o);
        }
        auto x = exif.findKey(Exiv2::ExifKey("Exif.Image.XResolution"));
        auto y = exif.findKey(Exiv2::ExifKey("Exif.Image.YResolution"));
        const double factor = resolutionFactor(exif);
        if (x != exif.end() && y != exif.end() && factor > 0 && x->count() > 0 && y->count() > 0) {
            const double dx = x->toFloat() * factor, dy = y->toFloat() * factor;
            if (std::isfinite(dx) && std::isfinite(dy) && dx > 0 && dy > 0) {
                contents.dpiX = dx;
                contents.dpiY = dy;
            }
        }
        if (image->iccProfileDefined()) {
            const Exiv2::DataBuf* icc = image->iccProfile();
            if (icc && icc->pData_ && icc->size_ > 0) contents.iccProfile.assign(icc->pData_, icc->pData_ + icc->size_);
        }
    } catch (const std::exception&) {
        // Metadata that cannot be read counts as none; the pixels may still be fine.
    }
    return contents;
}

bool ImageMetadata::preview(Bytes data, int minimumLongSide, std::vector<uint8_t>& bytes)
{
    try {
        auto image = openImage(data);
        if (!image) return false;
        image->readMetadata();
        Exiv2::PreviewManager manager(*image);
        const Exiv2::PreviewPropertiesList list = manager.getPreviewProperties();
        const Exiv2::PreviewProperties* best = nullptr;
        for (const auto& properties : list) {
            const int longSide = int(std::max(properties.width_, properties.height_));
            if (longSide < minimumLongSide) continue;
            if (!best || longSide < int(std::max(best->width_, best->height_))) best = &properties;
        }
        if (!best) return false;
        Exiv2::PreviewImage preview = manager.getPreviewImage(*best);
        if (!preview.pData() || preview.size() == 0) return false;
        bytes.assign(preview.pData(), preview.pData() + preview.size());
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool ImageMetadata::write(std::vector<uint8_t>& encoded, const Changes& changes, std::string& error)
{
    try {
        auto image = openImage(encoded);
        if (!image) {
            error = "metadata: cannot open the encoded image";
            return false;
        }
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        putDictionary(exif, changes.tiff, "Image", [](const std::string& name) { return copiedImageTags().count(name) > 0; });
        putDictionary(exif, changes.exif, "Photo", [](const std::string& name) {
            return !skippedPhotoTags().count(name) && !name.starts_with("0x");
        });
        putDictionary(exif, changes.gps, "GPSInfo", [](const std::string& name) {
            return name != "GPSTag" && !name.starts_with("0x");
        });
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(std::clamp(changes.orientation, 1, 8));
        if (changes.dpi > 0) {
            const Exiv2::URational r(static_cast<uint32_t>(std::lround(changes.dpi * 1000)), 1000);
            exif["Exif.Image.XResolution"] = r;
            exif["Exif.Image.YResolution"] = r;
            exif["Exif.Image.ResolutionUnit"] = static_cast<uint16_t>(2);
        }
        if (changes.pixelWidth > 0 && changes.pixelHeight > 0 && exif.findKey(Exiv2::ExifKey("Exif.Photo.ExifVersion")) != exif.end()) {
            exif["Exif.Photo.PixelXDimension"] = static_cast<uint32_t>(changes.pixelWidth);
            exif["Exif.Photo.PixelYDimension"] = static_cast<uint32_t>(changes.pixelHeight);
        }
        image->setExifData(exif);
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        io.open();
        const long size = static_cast<long>(io.size());
        if (size <= 0 || io.seek(0, Exiv2::BasicIo::beg) != 0) {
            error = "metadata: empty result";
            return false;
        }
        std::vector<uint8_t> rewritten(static_cast<size_t>(size));
        if (io.read(rewritten.data(), size) != size) {
            error = "metadata: cannot read the result back";
            return false;
        }
        encoded = std::move(rewritten);
        return true;
    } catch (const std::exception& e) {
        error = std::string("metadata: ") + e.what();
        return false;
    }
}

} // namespace gfx::codec
