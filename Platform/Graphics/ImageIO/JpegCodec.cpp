#include "JpegCodec.h"
#include "JpegRowIndex.h"
#include "JpegStripEncoder.h"
#include "PixelMemoryTouch.h"

#include "DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <numeric>
#include <sched.h>
#include <thread>

#include <jpeglib.h>
#include <jerror.h>

namespace gfx::codec {

namespace {

// Beyond these the data is treated as hostile rather than merely damaged: a crafted
// progressive file can otherwise keep the decoder busy for minutes.
constexpr int kMaxScans = 500;
constexpr int kMaxWarnings = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX] = {};
    int warnings = 0;
    bool truncated = false;
    char firstWarning[JMSG_LENGTH_MAX] = {};
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    err->pub.format_message(cinfo, err->message);
    longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0) return; // trace messages
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (err->pub.msg_code == JWRN_JPEG_EOF) err->truncated = true;
    if (err->warnings == 0) err->pub.format_message(cinfo, err->firstWarning);
    if (++err->warnings > kMaxWarnings) {
        std::snprintf(err->message, sizeof err->message, "too much corrupt JPEG data");
        longjmp(err->jump, 1);
    }
}

void onProgress(j_common_ptr cinfo)
{
    if (!cinfo->is_decompressor) return;
    auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (dinfo->input_scan_number > kMaxScans) {
        auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
        std::snprintf(err->message, sizeof err->message, "JPEG has too many scans");
        longjmp(err->jump, 1);
    }
}

// One decompressor, set up for in-memory input. The libjpeg calls that may fail run in
// small functions holding the setjmp, so no C++ object lives across a longjmp.
struct Decompressor {
    jpeg_decompress_struct cinfo {};
    ErrorManager err;
    jpeg_progress_mgr progress {};

    Decompressor()
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        jpeg_create_decompress(&cinfo);
        progress.progress_monitor = onProgress;
        cinfo.progress = &progress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

bool readHeaderProtected(Decompressor& d, Bytes data)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_mem_src(&d.cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_save_markers(&d.cinfo, JPEG_APP0 + 2, 0xFFFF); // ICC profile chunks
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool iccProtected(Decompressor& d, JOCTET** icc, unsigned* length)
{
    if (setjmp(d.err.jump)) return false;
    return jpeg_read_icc_profile(&d.cinfo, icc, length);
}

bool prepareOutputProtected(Decompressor& d, int scaleDenominator)
{
    if (setjmp(d.err.jump)) return false;
    const J_COLOR_SPACE in = d.cinfo.jpeg_color_space;
    d.cinfo.out_color_space = (in == JCS_CMYK || in == JCS_YCCK) ? JCS_CMYK : JCS_EXT_RGBA;
    d.cinfo.scale_num = 1;
    d.cinfo.scale_denom = scaleDenominator;
    d.cinfo.dct_method = JDCT_ISLOW;
    jpeg_calc_output_dimensions(&d.cinfo);
    return true;
}

// Reads every scanline into dest (RGBA8, rows top-down). CMYK comes through cmykRow.
bool readPixelsProtected(Decompressor& d, uint8_t* dest, size_t stride, uint8_t* cmykRow)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
    const bool inverted = d.cinfo.saw_Adobe_marker; // Adobe writes CMYK inverted
    const JDIMENSION width = d.cinfo.output_width;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        uint8_t* row = dest + size_t(d.cinfo.output_scanline) * stride;
        JSAMPROW rows[1] = {cmyk ? cmykRow : row};
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) {
            // The buffer is not cleared beforehand: rows the decoder did not give are black.
            for (JDIMENSION y = d.cinfo.output_scanline; y < d.cinfo.output_height; ++y)
                std::memset(dest + size_t(y) * stride, 0, stride);
            break;
        }
        if (!cmyk) continue;
        for (JDIMENSION x = 0; x < width; ++x) {
            const uint8_t* s = cmykRow + x * 4;
            const unsigned k = inverted ? s[3] : 255 - s[3];
            for (int c = 0; c < 3; ++c) {
                const unsigned v = inverted ? s[c] : 255 - s[c];
                row[x * 4 + c] = static_cast<uint8_t>((v * k + 127) / 255);
            }
            row[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

void fillHeader(const jpeg_decompress_struct& cinfo, HeaderInfo& info)
{
    info.width = static_cast<int>(cinfo.image_width);
    info.height = static_cast<int>(cinfo.image_height);
    info.bitsPerSample = 8;
    info.hasAlpha = false;
    switch (cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE: info.colorModel = ColorModel::Gray; break;
    case JCS_CMYK:
    case JCS_YCCK: info.colorModel = ColorModel::CMYK; break;
    default: info.colorModel = ColorModel::RGB; break;
    }
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {
            info.dpiX = cinfo.X_density;
            info.dpiY = cinfo.Y_density;
        } else if (cinfo.density_unit == 2) {
            info.dpiX = cinfo.X_density * 2.54;
            info.dpiY = cinfo.Y_density * 2.54;
            info.dpiStatedPerCentimetre = true;
        } else if (cinfo.density_unit == 0) {
            info.aspectRatioOnly = true;
            info.aspectX = cinfo.X_density;
            info.aspectY = cinfo.Y_density;
        }
    }
}

// Compression: everything that may longjmp in one function over plain C state.
struct Compressor {
    jpeg_compress_struct cinfo {};
    ErrorManager err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;

    Compressor()
    {
        cinfo.err = jpeg_std_error(&err.pub);
        err.pub.error_exit = onError;
        err.pub.emit_message = onMessage;
        jpeg_create_compress(&cinfo);
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
    }
};

bool startProtected(Compressor& c, int width, int height, const EncodeOptions& options)
{
    if (setjmp(c.err.jump)) return false;
    jpeg_mem_dest(&c.cinfo, &c.buffer, &c.size);
    c.cinfo.image_width = static_cast<JDIMENSION>(width);
    c.cinfo.image_height = static_cast<JDIMENSION>(height);
    c.cinfo.input_components = 4;
    c.cinfo.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&c.cinfo);
    const int quality = std::clamp(static_cast<int>(options.quality * 100.0 + 0.5), 0, 100);
    jpeg_set_quality(&c.cinfo, std::max(quality, 1), TRUE);
    if (quality >= 90) {
        // Full-resolution colour at high quality settings.
        for (int i = 0; i < c.cinfo.num_components; ++i) c.cinfo.comp_info[i].h_samp_factor = c.cinfo.comp_info[i].v_samp_factor = 1;
    }
    c.cinfo.optimize_coding = options.optimizeHuffmanTables ? TRUE : FALSE;
    if (options.dpi > 0) {
        c.cinfo.write_JFIF_header = TRUE;
        c.cinfo.density_unit = 1;
        c.cinfo.X_density = c.cinfo.Y_density = static_cast<UINT16>(std::clamp(options.dpi + 0.5, 1.0, 65535.0));
    }
    jpeg_start_compress(&c.cinfo, TRUE);
    if (!options.iccProfile.empty())
        jpeg_write_icc_profile(&c.cinfo, options.iccProfile.data(), static_cast<unsigned>(options.iccProfile.size()));
    return true;
}

bool writeRowsProtected(Compressor& c, const uint8_t* first, size_t stride, int rows)
{
    if (setjmp(c.err.jump)) return false;
    for (int y = 0; y < rows && c.cinfo.next_scanline < c.cinfo.image_height; ++y) {
        JSAMPROW row[1] = {const_cast<JSAMPROW>(first + stride * size_t(y))};
        jpeg_write_scanlines(&c.cinfo, row, 1);
    }
    return true;
}

bool finishProtected(Compressor& c)
{
    if (setjmp(c.err.jump)) return false;
    jpeg_finish_compress(&c.cinfo);
    return true;
}

// Reads every scanline into dest like readPixelsProtected, telling rowsDone as rows come.
bool readPixelsReportingProtected(Decompressor& d, uint8_t* dest, size_t stride, uint8_t* cmykRow,
                                  const std::function<void(int)>* rowsDone)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    const bool cmyk = d.cinfo.out_color_space == JCS_CMYK;
    const bool inverted = d.cinfo.saw_Adobe_marker;
    const JDIMENSION width = d.cinfo.output_width;
    int reported = 0;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        uint8_t* row = dest + size_t(d.cinfo.output_scanline) * stride;
        JSAMPROW rows[1] = {cmyk ? cmykRow : row};
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1) {
            for (JDIMENSION y = d.cinfo.output_scanline; y < d.cinfo.output_height; ++y)
                std::memset(dest + size_t(y) * stride, 0, stride);
            break;
        }
        if (cmyk) {
            for (JDIMENSION x = 0; x < width; ++x) {
                const uint8_t* s = cmykRow + x * 4;
                const unsigned k = inverted ? s[3] : 255 - s[3];
                for (int c = 0; c < 3; ++c) {
                    const unsigned v = inverted ? s[c] : 255 - s[c];
                    row[x * 4 + c] = static_cast<uint8_t>((v * k + 127) / 255);
                }
                row[x * 4 + 3] = 255;
            }
        }
        const int ready = static_cast<int>(d.cinfo.output_scanline);
        if (ready - reported >= 16) {
            (*rowsDone)(ready);
            reported = ready;
        }
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

bool endsWithEOI(Bytes data)
{
    // Allow a little padding after the end marker.
    const size_t tail = std::min<size_t>(data.size(), 64);
    for (size_t i = data.size() - tail; i + 1 < data.size(); ++i)
        if (data[i] == 0xFF && data[i + 1] == 0xD9) return true;
    return false;
}

// --- Decoding in strips where the file has restart intervals of whole MCU rows

// Rows of one strip decoded in parallel, about: enough to pay for a decoder of its own.
constexpr int kDecodeStripRows = 256;

// Where a baseline file with restart markers lies: its headers and each restart
// interval's coded data.
struct RestartLayout {
    std::vector<std::pair<size_t, size_t>> intervals; // coded data [begin, end) in the file
    // The fewest intervals that end at the end of an MCU row, and the picture rows they cover.
    size_t unitIntervals = 0;
    int unitRows = 0;
};

// Fills layout when the file is a single-scan baseline JPEG with restart intervals whose
// markers all are where they should be; false otherwise.
bool findRestartLayout(Bytes data, const JpegScanHeaders& h, RestartLayout& layout)
{
    const unsigned interval = h.restartInterval;
    if (interval == 0)
        return false;
    const unsigned across = h.mcusAcross;
    layout.unitIntervals = across / std::gcd(interval, across);
    layout.unitRows = int(interval * layout.unitIntervals / across * h.mcuHeight);
    const size_t count = (size_t(across) * h.mcuRows + interval - 1) / interval;
    // The coded data: restart markers in order between the intervals, then the end.
    layout.intervals.clear();
    layout.intervals.reserve(count);
    size_t begin = h.dataBegin;
    const uint8_t* bytes = data.data();
    for (size_t q = h.dataBegin; q + 1 < data.size();) {
        const void* found = std::memchr(bytes + q, 0xFF, data.size() - q - 1);
        if (!found)
            return false;
        q = size_t(static_cast<const uint8_t*>(found) - bytes);
        const uint8_t next = bytes[q + 1];
        if (next == 0x00 || next == 0xFF) {
            q += 1 + (next == 0x00);
            continue;
        }
        layout.intervals.emplace_back(begin, q);
        if (next == 0xD9)
            break;
        if (next != 0xD0 + (layout.intervals.size() - 1) % 8)
            return false;
        q += 2;
        begin = q;
    }
    return layout.intervals.size() == count && count > 1;
}

// The coded data of a picture in units of whole MCU rows that decode apart, and how a
// strip of units makes a file of its own.
struct StripSource {
    JpegScanHeaders headers;
    int unitRows = 0; // picture rows a unit
    size_t units = 0;
    // Where a strip may begin: at u or at most two units before it; npos for nowhere.
    std::function<size_t(size_t u)> startNear;
    // Appends the coded data of units [from, to), byte-aligned, without the end marker.
    std::function<bool(size_t from, size_t to, std::vector<uint8_t>& out)> appendData;
};

// One strip's own file: the headers with the strip's height, its coded data, the end.
bool stripFile(const StripSource& source, size_t from, size_t to, int rows, std::vector<uint8_t>& file)
{
    const JpegScanHeaders& h = source.headers;
    file = h.headers;
    file[h.heightField] = uint8_t(rows >> 8);
    file[h.heightField + 1] = uint8_t(rows & 0xFF);
    file.insert(file.end(), h.scanHeader.begin(), h.scanHeader.end());
    if (!source.appendData(from, to, file))
        return false;
    file.push_back(0xFF);
    file.push_back(0xD9);
    return true;
}

// A fingerprint of a file's bytes: its size and a hash of every byte.
uint64_t fingerprint(Bytes data)
{
    uint64_t hash = data.size() * 0x9E3779B97F4A7C15ull;
    size_t i = 0;
    for (; i + 8 <= data.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, data.data() + i, 8);
        hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
        hash ^= hash >> 32;
    }
    for (; i < data.size(); ++i)
        hash = (hash ^ data[i]) * 0xC4CEB9FE1A85EC53ull;
    return hash;
}

// Whether a file without restart markers is worth decoding in strips. Its row index is a
// pass of its own over all of the coded data, on one thread, before the strips start: with
// two cores or one the strips do not win that time back, and the file is decoded whole.
bool rowIndexPays()
{
    static const bool pays = [] {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        const unsigned cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0
            ? unsigned(CPU_COUNT(&cpus))
            : std::thread::hardware_concurrency();
        return cores >= 3;
    }();
    return pays;
}

// The row index of a file without restart markers. The last one made is kept for the
// same bytes: a document's open decodes its picture reduced, and an export then decodes
// the same file at full size.
std::shared_ptr<JpegRowIndex> rowIndexFor(Bytes data, const JpegScanHeaders& h)
{
    static std::mutex& mutex = *new std::mutex;
    static auto& last = *new std::pair<uint64_t, std::shared_ptr<JpegRowIndex>>();
    const uint64_t key = fingerprint(data);
    {
        std::lock_guard lock(mutex);
        if (last.second && last.first == key)
            return last.second;
    }
    auto index = std::make_shared<JpegRowIndex>();
    if (!index->build(data, h))
        return nullptr;
    std::lock_guard lock(mutex);
    last = { key, index };
    return index;
}

// The units of a baseline file with restart intervals of whole MCU rows (each unit the
// fewest intervals that end at a row's end), or else of any baseline file of one scan,
// found by reading its coded data in pieces at once (one MCU row a unit). False when the
// file lends itself to neither.
bool findStripSource(Bytes data, int width, int height, StripSource& source, std::shared_ptr<JpegRowIndex>& index)
{
    JpegScanHeaders& h = source.headers;
    if (!h.read(data) || int(h.width) != width || int(h.height) != height)
        return false;
    if (h.restartInterval != 0) {
        auto layout = std::make_shared<RestartLayout>();
        if (!findRestartLayout(data, h, *layout) || layout->unitRows <= 0 || layout->unitRows > height)
            return false;
        source.unitRows = layout->unitRows;
        const size_t count = layout->intervals.size(), per = layout->unitIntervals;
        source.units = (count + per - 1) / per;
        source.startNear = [](size_t u) { return u; };
        source.appendData = [data, layout, count, per](size_t from, size_t to, std::vector<uint8_t>& out) {
            // The intervals with their restart markers numbered from the first again.
            const size_t first = from * per, last = std::min(count, to * per);
            for (size_t i = first; i < last; ++i) {
                if (i > first) {
                    out.push_back(0xFF);
                    out.push_back(uint8_t(0xD0 + (i - first - 1) % 8));
                }
                out.insert(out.end(), data.begin() + std::ptrdiff_t(layout->intervals[i].first),
                           data.begin() + std::ptrdiff_t(layout->intervals[i].second));
            }
            return true;
        };
        return true;
    }
    if (!rowIndexPays())
        return false;
    index = rowIndexFor(data, h);
    if (!index)
        return false;
    source.unitRows = int(h.mcuHeight);
    source.units = index->rows();
    source.startNear = [index](size_t u) {
        for (size_t back = 0; back <= std::min<size_t>(u, 2); ++back)
            if (index->canStartAt(u - back))
                return u - back;
        return std::string::npos;
    };
    source.appendData = [index](size_t from, size_t to, std::vector<uint8_t>& out) { return index->appendRows(from, to, out); };
    return true;
}

// Decodes rows [skip, skip + keep) of a strip's file into dest; the others into scratch.
bool readStripProtected(Decompressor& d, int skip, int keep, uint8_t* dest, size_t stride, uint8_t* scratch)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        const int y = int(d.cinfo.output_scanline);
        JSAMPROW rows[1] = { y >= skip && y < skip + keep ? dest + size_t(y - skip) * stride : scratch };
        if (jpeg_read_scanlines(&d.cinfo, rows, 1) != 1)
            return false;
        if (y + 1 >= skip + keep)
            break;
    }
    jpeg_abort_decompress(&d.cinfo);
    return true;
}

// Decodes a picture in strips of whole MCU rows on the global pool into dest (RGBA8, the
// header's output size at 1 / denominator), each strip from a file of its own. The strips'
// pixels are the whole decode's: where chroma is upsampled across rows a strip also decodes
// the rows just above and below it, which it then drops. rowsDone, when given, hears of
// the rows done from the top as strips end (from one thread at a time). False (dest then
// undefined) when the file does not lend itself or any strip meets damage: the caller then
// decodes it whole.
bool decodeInStrips(Bytes data, const jpeg_decompress_struct& header, int denominator, uint8_t* dest, size_t stride,
                    const std::function<void(int)>* rowsDone = nullptr)
{
    const int width = int(header.image_width), height = int(header.image_height);
    const int outWidth = int(header.output_width), outHeight = int(header.output_height);
    if (header.out_color_space == JCS_CMYK || height < 2 * kDecodeStripRows)
        return false;
    StripSource source;
    std::shared_ptr<JpegRowIndex> index;
    if (!findStripSource(data, width, height, source, index) || source.unitRows % denominator != 0)
        return false;
    const bool verticalContext = source.headers.verticalContext;
    const int outUnitRows = source.unitRows / denominator;
    const size_t units = source.units;
    const size_t perStrip = size_t(std::max(1, kDecodeStripRows / source.unitRows));
    // The strips: [first, last) kept, decoded from `from` for the rows above; a strip grows
    // until the next one has somewhere to begin.
    struct Strip {
        size_t first, last, from;
    };
    std::vector<Strip> plan;
    for (size_t first = 0, from = 0; first < units;) {
        size_t last = std::min(units, first + perStrip), next = 0;
        for (; last < units; ++last) {
            next = source.startNear(verticalContext ? last - 1 : last);
            if (next != std::string::npos)
                break;
        }
        plan.push_back({ first, last, from });
        first = last;
        from = next;
    }
    const size_t strips = plan.size();
    if (strips < 2)
        return false;
    std::atomic<bool> ok { true };
    std::mutex progress;
    std::vector<char> done(strips, 0);
    size_t reported = 0;
    base::DispatchQueue::concurrentPerformOnOwnThreads(strips, [&](size_t s) {
        if (!ok)
            return;
        // Units of the strip, and those decoded with it for the rows beside it.
        const size_t first = plan[s].first, last = plan[s].last, from = plan[s].from;
        const size_t to = verticalContext ? std::min(units, last + 1) : last;
        const int top = int(first) * outUnitRows;
        const int keep = std::min(outHeight, int(last) * outUnitRows) - top;
        const int rows = std::min(height, int(to) * source.unitRows) - int(from) * source.unitRows;
        std::vector<uint8_t> file;
        Decompressor d;
        std::vector<uint8_t> scratch(size_t(outWidth) * 4);
        const bool decoded = stripFile(source, from, to, rows, file) && readHeaderProtected(d, { file.data(), file.size() })
            && prepareOutputProtected(d, denominator)
            && readStripProtected(d, (int(first) - int(from)) * outUnitRows, keep, dest + size_t(top) * stride, stride,
                                  scratch.data());
        if (!decoded || d.err.warnings > 0 || int(d.cinfo.output_width) != outWidth) {
            ok = false;
            return;
        }
        if (rowsDone) {
            std::lock_guard lock(progress);
            done[s] = 1;
            const size_t before = reported;
            while (reported < strips && done[reported])
                ++reported;
            if (reported > before && ok)
                (*rowsDone)(std::min(outHeight, int(plan[reported - 1].last) * outUnitRows));
        }
    });
    return ok;
}

} // namespace

bool JpegCodec::readHeader(Bytes data, HeaderInfo& info, std::string& error)
{
    Decompressor d;
    if (!readHeaderProtected(d, data)) {
        error = std::string("JPEG: ") + d.err.message;
        return false;
    }
    fillHeader(d.cinfo, info);
    JOCTET* icc = nullptr;
    unsigned length = 0;
    if (iccProtected(d, &icc, &length) && icc) info.iccProfile.assign(icc, icc + length);
    std::free(icc);
    info.truncated = !endsWithEOI(data);
    return true;
}

DecodeResult JpegCodec::decode(Bytes data, const DecodeRequest& request)
{
    DecodeResult result;
    Decompressor d;
    if (!readHeaderProtected(d, data)) {
        result.error = std::string("JPEG: ") + d.err.message;
        return result;
    }
    if (std::string e = checkLimits(d.cinfo.image_width, d.cinfo.image_height,
                                    bytesPerPixel(request.depth, 8, false), request.limits);
        !e.empty()) {
        result.error = e;
        return result;
    }
    int denominator = 1;
    if (request.minimumLongSide > 0) {
        const unsigned longSide = std::max(d.cinfo.image_width, d.cinfo.image_height);
        while (denominator < 8 && longSide / unsigned(denominator * 2) >= unsigned(request.minimumLongSide))
            denominator *= 2;
    }
    if (!prepareOutputProtected(d, denominator)) {
        result.error = std::string("JPEG: ") + d.err.message;
        return result;
    }
    // Every row is written by the decoder (or cleared when it stops early).
    Image image = Image::uninitialized(static_cast<int>(d.cinfo.output_width), static_cast<int>(d.cinfo.output_height),
                                       PixelFormat::RGBA8);
    // Strips fault in the pages they write themselves; a decode in one go has them faulted
    // in on every core first.
    if (!image.isEmpty() && decodeInStrips(data, d.cinfo, denominator, image.mutableBytes(), image.bytesPerRow())) {
        result.image = toDepth(std::move(image), request.depth);
        return result;
    }
    if (!image.isEmpty())
        touchPixelMemory(image.mutableBytes(), image.bytesPerRow() * size_t(image.pixelHeight()));
    std::vector<uint8_t> cmykRow(size_t(d.cinfo.output_width) * 4);
    if (image.isEmpty() || !readPixelsProtected(d, image.mutableBytes(), image.bytesPerRow(), cmykRow.data())) {
        result.error = std::string("JPEG: ") + (d.err.message[0] ? d.err.message : "no pixels");
        return result;
    }
    result.truncated = d.err.truncated;
    if (d.err.warnings > 0) result.warning = d.err.firstWarning;
    result.image = toDepth(std::move(image), request.depth);
    return result;
}

bool JpegCodec::encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                       std::string& error)
{
    if (image.isEmpty() || image.format() != PixelFormat::RGBA8) {
        error = "JPEG: needs a non-empty RGBA8 image";
        return false;
    }
    // In strips on the pool: the same file the row-by-row writers make of these pixels.
    return JpegStripEncoder::encode(image, options, out, error);
}

bool JpegCodec::decodeInto(Bytes data, uint8_t* pixels, size_t stride, int width, int height,
                           const std::function<void(int)>& rowsDone, std::string& error)
{
    Decompressor d;
    bool ok = readHeaderProtected(d, data) && prepareOutputProtected(d, 1);
    if (ok && (width != int(d.cinfo.output_width) || height != int(d.cinfo.output_height) || stride < size_t(width) * 4)) {
        error = "JPEG: the buffer does not fit the picture";
        ok = false;
    } else if (ok) {
        if (!decodeInStrips(data, d.cinfo, 1, pixels, stride, &rowsDone)) {
            touchPixelMemory(pixels, stride * size_t(height));
            std::vector<uint8_t> cmykRow(size_t(d.cinfo.output_width) * 4);
            ok = readPixelsReportingProtected(d, pixels, stride, cmykRow.data(), &rowsDone);
        }
        if (!ok)
            error = std::string("JPEG: ") + (d.err.message[0] ? d.err.message : "no pixels");
    } else {
        error = std::string("JPEG: ") + d.err.message;
    }
    if (!ok) {
        // Readers waiting for rows must not wait for ever: what is left is black.
        const int from = std::min(int(d.cinfo.output_scanline), height);
        for (int y = std::max(0, from); y < height; ++y)
            std::memset(pixels + size_t(y) * stride, 0, std::min(stride, size_t(width) * 4));
    }
    rowsDone(height);
    return ok;
}

namespace {

constexpr int kBandRows = 32;

// Reads the scanlines band by band into band (kBandRows rows, stride bytes apart), handing
// each to sink. refused tells a sink that said no from a decode that failed.
bool readBandsProtected(Decompressor& d, uint8_t* band, size_t stride, const JpegCodec::BandSink& sink, bool& refused)
{
    if (setjmp(d.err.jump)) return false;
    jpeg_start_decompress(&d.cinfo);
    JSAMPROW rows[kBandRows];
    for (int i = 0; i < kBandRows; ++i)
        rows[i] = band + size_t(i) * stride;
    const int height = int(d.cinfo.output_height);
    bool ended = false; // the decoder gave no more rows: the rest is black
    for (int y = 0; y < height; y += kBandRows) {
        const int want = std::min(kBandRows, height - y);
        int got = 0;
        while (!ended && got < want) {
            const auto n = int(jpeg_read_scanlines(&d.cinfo, rows + got, JDIMENSION(want - got)));
            ended = n == 0;
            got += n;
        }
        for (int i = got; i < want; ++i)
            std::memset(rows[i], 0, stride);
        if (!sink(band, stride, want)) {
            refused = true;
            return false;
        }
    }
    if (ended)
        jpeg_abort_decompress(&d.cinfo);
    else
        jpeg_finish_decompress(&d.cinfo);
    return true;
}

} // namespace

bool JpegCodec::decodeInBands(Bytes data, int width, int height, const BandSink& sink, std::string& error)
{
    Decompressor d;
    if (!readHeaderProtected(d, data) || !prepareOutputProtected(d, 1)) {
        error = std::string("JPEG: ") + d.err.message;
        return false;
    }
    if (width != int(d.cinfo.output_width) || height != int(d.cinfo.output_height) || width <= 0 || height <= 0) {
        error = "JPEG: the picture is not of the size asked for";
        return false;
    }
    const size_t stride = size_t(width) * 4;
    JpegScanHeaders headers;
    RestartLayout layout;
    if (d.cinfo.out_color_space == JCS_CMYK
        || (headers.read(data) && int(headers.height) == height && findRestartLayout(data, headers, layout))) {
        // CMYK goes through the whole decode's conversion, and a file with restart markers
        // decodes faster in strips on every core than band by band on one.
        std::vector<uint8_t> pixels;
        try {
            pixels.resize(stride * size_t(height));
        } catch (const std::bad_alloc&) {
            error = "JPEG: no memory for the picture";
            return false;
        }
        if (!decodeInto(data, pixels.data(), stride, width, height, [](int) {}, error))
            return false;
        for (int y = 0; y < height; y += kBandRows)
            if (!sink(pixels.data() + size_t(y) * stride, stride, std::min(kBandRows, height - y)))
                return false;
        return true;
    }
    std::vector<uint8_t> band(stride * kBandRows);
    bool refused = false;
    if (readBandsProtected(d, band.data(), stride, sink, refused))
        return true;
    if (!refused)
        error = std::string("JPEG: ") + (d.err.message[0] ? d.err.message : "no pixels");
    return false;
}

struct JpegStreamEncoder::State {
    Compressor compressor;
    bool failed = false;
};

JpegStreamEncoder::JpegStreamEncoder() = default;
JpegStreamEncoder::~JpegStreamEncoder() = default;

bool JpegStreamEncoder::begin(int width, int height, const EncodeOptions& options)
{
    m_state = std::make_unique<State>();
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500) {
        m_error = "JPEG: a picture of this size cannot be written";
        m_state->failed = true;
        return false;
    }
    if (!startProtected(m_state->compressor, width, height, options)) {
        m_error = std::string("JPEG: ") + m_state->compressor.err.message;
        m_state->failed = true;
    }
    return !m_state->failed;
}

bool JpegStreamEncoder::writeRows(const uint8_t* first, size_t stride, int rows)
{
    if (!m_state || m_state->failed) return false;
    if (!writeRowsProtected(m_state->compressor, first, stride, rows)) {
        m_error = std::string("JPEG: ") + m_state->compressor.err.message;
        m_state->failed = true;
    }
    return !m_state->failed;
}

bool JpegStreamEncoder::finish(std::vector<uint8_t>& out)
{
    if (!m_state || m_state->failed) return false;
    Compressor& c = m_state->compressor;
    if (c.cinfo.next_scanline < c.cinfo.image_height) {
        m_error = "JPEG: rows are missing";
        m_state->failed = true;
        return false;
    }
    if (!finishProtected(c)) {
        m_error = std::string("JPEG: ") + c.err.message;
        m_state->failed = true;
        return false;
    }
    out.assign(c.buffer, c.buffer + c.size);
    return true;
}

} // namespace gfx::codec
