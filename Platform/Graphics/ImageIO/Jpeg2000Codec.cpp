#include "Jpeg2000Codec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include <openjpeg.h>

namespace gfx::codec {

namespace {

struct Stream {
    Bytes input;
    std::vector<uint8_t>* output = nullptr;
    uint64_t position = 0;
    std::string error;

    uint64_t size() const { return output ? output->size() : input.size(); }
};

OPJ_SIZE_T readStream(void* buffer, OPJ_SIZE_T count, void* userData)
{
    auto* s = static_cast<Stream*>(userData);
    if (s->position >= s->input.size()) return static_cast<OPJ_SIZE_T>(-1);
    const uint64_t n = std::min<uint64_t>(count, s->input.size() - s->position);
    std::memcpy(buffer, s->input.data() + s->position, n);
    s->position += n;
    return static_cast<OPJ_SIZE_T>(n);
}

OPJ_SIZE_T writeStream(void* buffer, OPJ_SIZE_T count, void* userData)
{
    auto* s = static_cast<Stream*>(userData);
    const uint64_t end = s->position + count;
    if (end > s->output->size()) s->output->resize(end);
    std::memcpy(s->output->data() + s->position, buffer, count);
    s->position = end;
    return count;
}

OPJ_OFF_T skipStream(OPJ_OFF_T count, void* userData)
{
    auto* s = static_cast<Stream*>(userData);
    const int64_t target = int64_t(s->position) + count;
    if (target < 0) return -1;
    if (!s->output && uint64_t(target) > s->size()) {
        const OPJ_OFF_T skipped = OPJ_OFF_T(s->size() - s->position);
        s->position = s->size();
        return skipped;
    }
    s->position = uint64_t(target);
    return count;
}

OPJ_BOOL seekStream(OPJ_OFF_T offset, void* userData)
{
    auto* s = static_cast<Stream*>(userData);
    if (offset < 0 || (!s->output && uint64_t(offset) > s->size())) return OPJ_FALSE;
    s->position = uint64_t(offset);
    return OPJ_TRUE;
}

void onError(const char* message, void* userData)
{
    auto* s = static_cast<Stream*>(userData);
    if (s && s->error.empty()) {
        s->error = message;
        while (!s->error.empty() && (s->error.back() == '\n' || s->error.back() == ' ')) s->error.pop_back();
    }
}
void onQuiet(const char*, void*) { }

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using ImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

StreamPtr makeInputStream(Stream& s)
{
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (!stream) return nullptr;
    opj_stream_set_user_data(stream, &s, nullptr);
    opj_stream_set_user_data_length(stream, s.input.size());
    opj_stream_set_read_function(stream, readStream);
    opj_stream_set_skip_function(stream, skipStream);
    opj_stream_set_seek_function(stream, seekStream);
    return StreamPtr(stream);
}

void setHandlers(opj_codec_t* codec, Stream& s)
{
    opj_set_error_handler(codec, onError, &s);
    opj_set_warning_handler(codec, onQuiet, &s);
    opj_set_info_handler(codec, onQuiet, &s);
}

bool isCodestream(Bytes data) { return data.size() >= 4 && data[0] == 0xFF && data[1] == 0x4F && data[2] == 0xFF && data[3] == 0x51; }

// Opens the codec and reads the main header. reduce halves the decoded size that many
// times.
bool openHeader(Bytes data, Stream& s, CodecPtr& codec, StreamPtr& stream, ImagePtr& image, unsigned reduce)
{
    s.input = data;
    codec.reset(opj_create_decompress(isCodestream(data) ? OPJ_CODEC_J2K : OPJ_CODEC_JP2));
    stream = makeInputStream(s);
    if (!codec || !stream) return false;
    setHandlers(codec.get(), s);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    parameters.cp_reduce = reduce;
    if (!opj_setup_decoder(codec.get(), &parameters)) return false;
    opj_image_t* header = nullptr;
    const bool ok = opj_read_header(stream.get(), codec.get(), &header);
    image.reset(header);
    return ok && header && header->numcomps > 0 && header->x1 > header->x0 && header->y1 > header->y0;
}

int maxPrecision(const opj_image_t* image)
{
    int precision = 0;
    for (OPJ_UINT32 c = 0; c < std::min<OPJ_UINT32>(image->numcomps, 4); ++c)
        precision = std::max<int>(precision, int(image->comps[c].prec));
    return precision;
}

std::string opjError(const Stream& s, const char* fallback)
{
    return std::string("JPEG 2000: ") + (s.error.empty() ? fallback : s.error);
}

uint32_t readBE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
void putBE32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// Replaces the colour box ("colr") in the JP2 header box with one that carries the
// ICC profile (method 2). Nothing in a plain JP2 file points at absolute offsets, so the
// header box may grow.
bool embedColourProfile(std::vector<uint8_t>& file, const std::vector<uint8_t>& icc)
{
    for (size_t at = 0; at + 8 <= file.size();) {
        const uint32_t length = readBE32(&file[at]);
        if (length < 8 || length > file.size() - at) return false;
        if (std::memcmp(&file[at + 4], "jp2h", 4) == 0) {
            std::vector<uint8_t> header;
            for (size_t sub = at + 8; sub + 8 <= at + length;) {
                const uint32_t subLength = readBE32(&file[sub]);
                if (subLength < 8 || subLength > at + length - sub) return false;
                if (std::memcmp(&file[sub + 4], "colr", 4) == 0) {
                    putBE32(header, uint32_t(8 + 3 + icc.size()));
                    header.insert(header.end(), {'c', 'o', 'l', 'r', 2, 0, 0});
                    header.insert(header.end(), icc.begin(), icc.end());
                } else {
                    header.insert(header.end(), file.begin() + ptrdiff_t(sub), file.begin() + ptrdiff_t(sub + subLength));
                }
                sub += subLength;
            }
            std::vector<uint8_t> rewritten(file.begin(), file.begin() + ptrdiff_t(at));
            putBE32(rewritten, uint32_t(8 + header.size()));
            rewritten.insert(rewritten.end(), {'j', 'p', '2', 'h'});
            rewritten.insert(rewritten.end(), header.begin(), header.end());
            rewritten.insert(rewritten.end(), file.begin() + ptrdiff_t(at + length), file.end());
            file = std::move(rewritten);
            return true;
        }
        at += length;
    }
    return false;
}

} // namespace

namespace {

uint64_t bigEndianAt(Bytes data, uint64_t at, int width)
{
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value = (value << 8) | data[at + uint64_t(i)];
    return value;
}

bool endsWithEOC(Bytes data, uint64_t begin, uint64_t end)
{
    return end >= begin + 2 && data[end - 2] == 0xFF && data[end - 1] == 0xD9;
}

// Whether the codestream is all there: every box runs whole, and the codestream (in its
// jp2c box, or the file itself when it is a bare codestream) ends with its EOC marker.
bool codestreamIsWhole(Bytes data)
{
    if (data.size() >= 2 && data[0] == 0xFF && data[1] == 0x4F) return endsWithEOC(data, 0, data.size());
    uint64_t at = 0;
    while (at + 8 <= data.size()) {
        uint64_t length = bigEndianAt(data, at, 4);
        uint64_t header = 8;
        if (length == 1) {
            if (at + 16 > data.size()) return false;
            length = bigEndianAt(data, at + 8, 8);
            header = 16;
        } else if (length == 0) {
            length = data.size() - at; // to the end of the file
        }
        if (length < header || length > data.size() - at) return false;
        if (std::memcmp(data.data() + at + 4, "jp2c", 4) == 0) return endsWithEOC(data, at + header, at + length);
        at += length;
    }
    return false;
}

} // namespace

bool Jpeg2000Codec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    Stream s;
    CodecPtr codec;
    StreamPtr stream;
    ImagePtr image;
    if (!openHeader(data, s, codec, stream, image, 0)) {
        error = opjError(s, "unreadable header");
        return false;
    }
    info.width = int(std::min<OPJ_UINT32>(image->x1 - image->x0, INT32_MAX));
    info.height = int(std::min<OPJ_UINT32>(image->y1 - image->y0, INT32_MAX));
    info.bitsPerSample = maxPrecision(image.get());
    info.colorModel = image->numcomps >= 3 ? ColorModel::RGB : ColorModel::Gray;
    if (image->color_space == OPJ_CLRSPC_CMYK) info.colorModel = ColorModel::CMYK;
    info.hasAlpha = image->numcomps == 2 || image->numcomps == 4;
    if (image->icc_profile_buf && image->icc_profile_len)
        info.iccProfile.assign(image->icc_profile_buf, image->icc_profile_buf + image->icc_profile_len);
    info.truncated = !codestreamIsWhole(data);
    return true;
}

DecodeResult Jpeg2000Codec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    Stream s;
    CodecPtr codec;
    StreamPtr stream;
    ImagePtr image;
    if (!openHeader(data, s, codec, stream, image, 0)) {
        result.error = opjError(s, "unreadable header");
        return result;
    }
    const uint64_t width = image->x1 - image->x0, height = image->y1 - image->y0;
    const int precision = maxPrecision(image.get());
    // OpenJPEG keeps every component as 32-bit integers while decoding.
    const size_t working = std::max<size_t>(bytesPerPixel(request.depth, precision, false), 4 * std::min<OPJ_UINT32>(image->numcomps, 4));
    if (std::string e = checkLimits(width, height, working, request.limits); !e.empty()) {
        result.error = e;
        return result;
    }
    if (image->numcomps > 4 || precision < 1 || precision > 16) {
        result.error = "JPEG 2000: unsupported component layout";
        return result;
    }
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c) {
        if (image->comps[c].dx == 0 || image->comps[c].dy == 0 || image->comps[c].prec < 1 || image->comps[c].prec > 16) {
            result.error = "JPEG 2000: invalid component sampling";
            return result;
        }
    }
    opj_codec_set_threads(codec.get(), 1);
    opj_image_t* decoded = image.get();
    if (!opj_decode(codec.get(), stream.get(), decoded) || !opj_end_decompress(codec.get(), stream.get())) {
        result.error = opjError(s, "unreadable image data");
        return result;
    }
    const OPJ_UINT32 n = image->numcomps;
    for (OPJ_UINT32 c = 0; c < n; ++c) {
        const opj_image_comp_t& comp = image->comps[c];
        if (!comp.data || comp.w == 0 || comp.h == 0) {
            result.error = "JPEG 2000: component without data";
            return result;
        }
    }
    const bool sixteen = precision > 8;
    Image out(int(width), int(height), sixteen ? PixelFormat::RGBA16 : PixelFormat::RGBA8);
    const bool colour = n >= 3;
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    const int alphaIndex = colour ? (n >= 4 ? 3 : -1) : (n >= 2 ? 1 : -1);
    auto sample = [&](int c, uint64_t x, uint64_t y) -> double {
        const opj_image_comp_t& comp = image->comps[c];
        // Components may be subsampled; pick the covering sample.
        uint64_t cx = (x + image->x0) / comp.dx, cy = (y + image->y0) / comp.dy;
        cx = cx >= comp.x0 ? cx - comp.x0 : 0;
        cy = cy >= comp.y0 ? cy - comp.y0 : 0;
        cx = std::min<uint64_t>(cx, comp.w - 1);
        cy = std::min<uint64_t>(cy, comp.h - 1);
        double v = comp.data[cy * comp.w + cx];
        if (comp.sgnd) v += double(1u << (comp.prec - 1));
        const double max = double((1u << std::min<OPJ_UINT32>(comp.prec, 16)) - 1);
        return std::clamp(v / max, 0.0, 1.0);
    };
    for (uint64_t y = 0; y < height; ++y) {
        for (uint64_t x = 0; x < width; ++x) {
            double rgba[4];
            if (colour) {
                rgba[0] = sample(0, x, y);
                rgba[1] = sample(1, x, y);
                rgba[2] = sample(2, x, y);
                if (ycc) {
                    const double Y = rgba[0], cb = rgba[1] - 0.5, cr = rgba[2] - 0.5;
                    rgba[0] = std::clamp(Y + 1.402 * cr, 0.0, 1.0);
                    rgba[1] = std::clamp(Y - 0.344136 * cb - 0.714136 * cr, 0.0, 1.0);
                    rgba[2] = std::clamp(Y + 1.772 * cb, 0.0, 1.0);
                }
            } else {
                rgba[0] = rgba[1] = rgba[2] = sample(0, x, y);
            }
            rgba[3] = alphaIndex >= 0 ? sample(alphaIndex, x, y) : 1.0;
            if (sixteen) {
                uint16_t* p = out.mutableRow16(int(y)) + x * 4;
                for (int c = 0; c < 4; ++c) p[c] = uint16_t(std::lround(rgba[c] * 65535.0));
            } else {
                uint8_t* p = out.mutableRow(int(y)) + x * 4;
                for (int c = 0; c < 4; ++c) p[c] = uint8_t(std::lround(rgba[c] * 255.0));
            }
        }
    }
    result.image = toDepth(std::move(out), request.depth);
    return result;
}

bool Jpeg2000Codec::encode(const Image& source, const EncodeOptions& options, std::vector<uint8_t>& out,
                           std::string& error)
{
    if (source.isEmpty()) {
        error = "JPEG 2000: empty image";
        return false;
    }
    const bool sixteen = options.bitsPerSample == 16;
    const EncodableImage prepared = prepareForEncoding(source, sixteen);
    const Image& image = prepared.image;
    const bool withAlpha = prepared.withAlpha;
    const int components = withAlpha ? 4 : 3;
    const auto width = OPJ_UINT32(image.pixelWidth()), height = OPJ_UINT32(image.pixelHeight());

    opj_image_cmptparm_t parameters[4];
    std::memset(parameters, 0, sizeof parameters);
    for (int c = 0; c < components; ++c) {
        parameters[c].dx = parameters[c].dy = 1;
        parameters[c].w = width;
        parameters[c].h = height;
        parameters[c].prec = sixteen ? 16 : 8;
        parameters[c].sgnd = 0;
    }
    ImagePtr j2k(opj_image_create(OPJ_UINT32(components), parameters, OPJ_CLRSPC_SRGB));
    if (!j2k) {
        error = "JPEG 2000: out of memory";
        return false;
    }
    j2k->x0 = j2k->y0 = 0;
    j2k->x1 = width;
    j2k->y1 = height;
    if (withAlpha) j2k->comps[3].alpha = 1;
    for (OPJ_UINT32 y = 0; y < height; ++y) {
        for (OPJ_UINT32 x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c)
                j2k->comps[c].data[size_t(y) * width + x] = sixteen ? image.row16(int(y))[x * 4 + c] : image.row(int(y))[x * 4 + c];
        }
    }
    // The profile is put in afterwards: this OpenJPEG's encoder aborts when given one.

    opj_cparameters_t cp;
    opj_set_default_encoder_parameters(&cp);
    cp.tcp_numlayers = 1;
    cp.cp_disto_alloc = 1;
    if (options.quality >= 1.0) {
        cp.tcp_rates[0] = 0; // lossless
        cp.irreversible = 0;
    } else {
        // Compression ratio from 2:1 at the top to 100:1 at the bottom.
        cp.tcp_rates[0] = float(2.0 * std::pow(50.0, 1.0 - std::clamp(options.quality, 0.0, 1.0)));
        cp.irreversible = 1;
    }
    cp.tcp_mct = components >= 3 ? 1 : 0;
    // Resolution levels must fit the smaller side.
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) >= 1) ++levels;
    cp.numresolution = levels;

    Stream s;
    out.clear();
    s.output = &out;
    CodecPtr codec(opj_create_compress(OPJ_CODEC_JP2));
    if (!codec) {
        error = "JPEG 2000: cannot create encoder";
        return false;
    }
    setHandlers(codec.get(), s);
    if (!opj_setup_encoder(codec.get(), &cp, j2k.get())) {
        error = opjError(s, "cannot set up encoder");
        return false;
    }
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream) {
        error = "JPEG 2000: cannot create stream";
        return false;
    }
    opj_stream_set_user_data(stream.get(), &s, nullptr);
    opj_stream_set_write_function(stream.get(), writeStream);
    opj_stream_set_skip_function(stream.get(), skipStream);
    opj_stream_set_seek_function(stream.get(), seekStream);
    if (!opj_start_compress(codec.get(), j2k.get(), stream.get()) || !opj_encode(codec.get(), stream.get()) ||
        !opj_end_compress(codec.get(), stream.get())) {
        error = opjError(s, "cannot encode");
        return false;
    }
    if (!options.iccProfile.empty() && !embedColourProfile(out, options.iccProfile)) {
        error = "JPEG 2000: cannot add the colour profile";
        return false;
    }
    return true;
}

} // namespace gfx::codec
