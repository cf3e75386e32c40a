#include "JpegStripEncoder.h"

#include "DispatchQueue.h"
#include "JpegCodec.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>

namespace gfx::codec {

namespace {

// A strip's rows fill at most one 2 MiB block of pixel memory (a huge page): plenty of
// work to pay for setting up an encoder, and a picture of a few megapixels still makes a
// strip for every core.
constexpr int kStripBytes = 2 << 20;
// Room left after the file for the metadata written into its headers afterwards, so
// that does not move the whole file to a larger buffer.
constexpr size_t kMetadataRoom = 64 << 10;

// Strips whose rows are held (waiting for a thread or being encoded): past this the
// thread giving the rows encodes the oldest waiting strip itself, or waits for one being
// encoded, rather than buffering more. Three strips encoded at once keep pace with a
// decoder or a render: encoding is the smaller part of an export's work.
constexpr size_t kMostStripsHeld = 3;
// JPEG markers.
constexpr uint8_t kSOF0 = 0xC0, kSOS = 0xDA, kDRI = 0xDD, kRST0 = 0xD0, kEOI = 0xD9;

int roundUp16(int n)
{
    return (n + 15) / 16 * 16;
}

unsigned bigEndian16(const std::vector<uint8_t>& bytes, size_t at)
{
    return unsigned(bytes[at]) << 8 | bytes[at + 1];
}

// Where the parts of a file a single strip encoder wrote lie: its frame header, its scan
// header and the coded data between the scan header and the end marker.
struct StripFile {
    size_t frame = 0;     // the FF C0 marker
    size_t scan = 0;      // the FF DA marker
    size_t dataBegin = 0; // after the scan header
    size_t dataEnd = 0;   // at the end marker
};

bool parseStrip(const std::vector<uint8_t>& bytes, StripFile& file)
{
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    bool sawFrame = false;
    size_t p = 2;
    while (p + 4 <= bytes.size()) {
        if (bytes[p] != 0xFF)
            return false;
        const uint8_t marker = bytes[p + 1];
        const size_t length = bigEndian16(bytes, p + 2);
        if (length < 2)
            return false;
        if (marker == kSOF0) {
            file.frame = p;
            sawFrame = true;
        }
        if (marker == kSOS) {
            file.scan = p;
            file.dataBegin = p + 2 + length;
            break;
        }
        p += 2 + length;
    }
    const size_t n = bytes.size();
    if (!sawFrame || file.dataBegin == 0 || file.dataBegin + 2 > n || bytes[n - 2] != 0xFF || bytes[n - 1] != kEOI)
        return false;
    // A baseline frame header of three components: height, width, then each component's
    // sampling factors.
    if (file.frame + 19 > file.scan || bytes[file.frame + 9] != 3)
        return false;
    file.dataEnd = n - 2;
    return true;
}

// The headers of the joined file, up to and with the scan header: the first strip's with
// the whole height and, when there is more than one strip, a restart interval of one strip.
bool joinedHead(const std::vector<uint8_t>& first, const StripFile& file, int width, int height, int stripRows,
                size_t strips, std::vector<uint8_t>& head, std::string& error)
{
    if (strips == 1) {
        head.assign(first.begin(), first.begin() + std::ptrdiff_t(file.dataBegin));
        return true;
    }
    // The MCU is 8 pixels times the largest sampling factors.
    unsigned h = 1, v = 1;
    for (size_t c = 0; c < 3; ++c) {
        const uint8_t factors = first[file.frame + 11 + 3 * c];
        h = std::max(h, unsigned(factors >> 4));
        v = std::max(v, unsigned(factors & 15));
    }
    const unsigned mcuWidth = 8 * h, mcuHeight = 8 * v;
    if (stripRows % int(mcuHeight) != 0) {
        error = "JPEG: the strips do not hold whole MCU rows";
        return false;
    }
    const unsigned interval = (unsigned(width) + mcuWidth - 1) / mcuWidth * (unsigned(stripRows) / mcuHeight);
    if (interval == 0 || interval > 0xFFFF) {
        error = "JPEG: the strips are too large for a restart interval";
        return false;
    }
    head.assign(first.begin(), first.begin() + std::ptrdiff_t(file.scan));
    head[file.frame + 5] = uint8_t(height >> 8);
    head[file.frame + 6] = uint8_t(height & 0xFF);
    const uint8_t restart[] = { 0xFF, kDRI, 0x00, 0x04, uint8_t(interval >> 8), uint8_t(interval & 0xFF) };
    head.insert(head.end(), std::begin(restart), std::end(restart));
    head.insert(head.end(), first.begin() + std::ptrdiff_t(file.scan), first.begin() + std::ptrdiff_t(file.dataBegin));
    return true;
}

// Joins the strips' files into one: the joined headers, then each strip's coded data with
// a restart marker between one strip and the next.
bool joinStrips(std::vector<std::vector<uint8_t>>& strips, int width, int height, int stripRows,
                std::vector<uint8_t>& out, std::string& error)
{
    if (strips.size() == 1) {
        out = std::move(strips[0]);
        return true;
    }
    std::vector<StripFile> files(strips.size());
    size_t total = 0;
    for (size_t i = 0; i < strips.size(); ++i) {
        if (!parseStrip(strips[i], files[i])) {
            error = "JPEG: a strip came out malformed";
            return false;
        }
        total += files[i].dataEnd - files[i].dataBegin + 2;
    }
    std::vector<uint8_t> head;
    if (!joinedHead(strips[0], files[0], width, height, stripRows, strips.size(), head, error))
        return false;
    out.clear();
    out.reserve(head.size() + total + 2 + kMetadataRoom);
    out.insert(out.end(), head.begin(), head.end());
    for (size_t i = 0; i < strips.size(); ++i) {
        if (i > 0) {
            out.push_back(0xFF);
            out.push_back(uint8_t(kRST0 + (i - 1) % 8));
        }
        const auto& bytes = strips[i];
        out.insert(out.end(), bytes.begin() + std::ptrdiff_t(files[i].dataBegin), bytes.begin() + std::ptrdiff_t(files[i].dataEnd));
        std::vector<uint8_t>().swap(strips[i]);
    }
    out.push_back(0xFF);
    out.push_back(kEOI);
    return true;
}

} // namespace

struct JpegStripEncoder::State {
    // A strip whose rows are all there, waiting for a thread: its rows either in a buffer
    // of its own (owned) or in the caller's picture.
    struct Strip {
        int index = 0;
        int rows = 0;
        const uint8_t* first = nullptr;
        size_t stride = 0;
        Image owned;
    };

    int width = 0;
    int height = 0;
    int stripRows = 0;
    EncodeOptions firstOptions; // the first strip writes the headers the file keeps
    EncodeOptions restOptions;  // the others' headers are dropped: no profile in them

    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Strip> queued;
    int running = 0;
    std::vector<std::vector<uint8_t>> coded; // each strip as a file of its own
    // Where the file goes as its strips are done, in order, by one thread at a time.
    Output output;
    size_t emitted = 0;
    bool emitting = false;
    std::vector<Image> spare;                // strip buffers to fill again
    bool failed = false;
    bool finished = false;
    std::string error;

    // The writer's side: the strip being filled.
    Image filling;
    int filled = 0;
    int nextStrip = 0;
    int rowsAdded = 0;

    int rowsOfStrip(int index) const { return std::min(stripRows, height - index * stripRows); }

    // Keeps the strips held to `most`: encodes waiting ones here, else waits for one of
    // those being encoded (they run on their own, so this never waits on itself).
    void holdAtMost(size_t most)
    {
        for (;;) {
            {
                std::unique_lock lock(mutex);
                if (queued.size() + size_t(running) <= most)
                    return;
                if (queued.empty()) {
                    idle.wait(lock, [&] { return queued.size() + size_t(running) <= most || !queued.empty(); });
                    continue;
                }
            }
            encodeOne();
        }
    }

    // Whether anything failed, and the reason into message when it did.
    bool hasFailed(std::string* message = nullptr)
    {
        std::lock_guard lock(mutex);
        if (failed && message && message->empty())
            *message = error.empty() ? "JPEG: the encoder has stopped" : error;
        return failed;
    }

    // Encodes the oldest waiting strip on the calling thread; false when none waits.
    bool encodeOne()
    {
        Strip strip;
        bool skip;
        {
            std::lock_guard lock(mutex);
            if (queued.empty())
                return false;
            strip = std::move(queued.front());
            queued.pop_front();
            ++running;
            skip = failed;
        }
        std::vector<uint8_t> bytes;
        std::string message;
        if (!skip) {
            JpegStreamEncoder encoder;
            if (!encoder.begin(width, strip.rows, strip.index == 0 ? firstOptions : restOptions)
                || !encoder.writeRows(strip.first, strip.stride, strip.rows) || !encoder.finish(bytes))
                message = encoder.error().empty() ? "JPEG: a strip could not be encoded" : encoder.error();
        }
        {
            std::lock_guard lock(mutex);
            if (!message.empty() && !failed) {
                failed = true;
                error = message;
            }
            if (!skip && message.empty())
                coded[size_t(strip.index)] = std::move(bytes);
            if (!strip.owned.isEmpty())
                spare.push_back(std::move(strip.owned));
            --running;
        }
        idle.notify_all();
        if (output)
            emitReady();
        return true;
    }

    // Hands the output every strip that is done and next in order, unless another thread
    // already does: that one goes on until none is left.
    void emitReady()
    {
        for (;;) {
            size_t index;
            std::vector<uint8_t> bytes;
            {
                std::lock_guard lock(mutex);
                if (emitting || failed || emitted >= coded.size() || coded[emitted].empty())
                    return;
                emitting = true;
                index = emitted;
                bytes = std::move(coded[index]);
            }
            std::string message;
            const bool ok = emitStrip(index, bytes, message);
            {
                std::lock_guard lock(mutex);
                emitting = false;
                ++emitted;
                if (!ok && !failed) {
                    failed = true;
                    error = message;
                }
            }
            idle.notify_all();
        }
    }

    bool emitStrip(size_t index, const std::vector<uint8_t>& bytes, std::string& message)
    {
        StripFile file;
        if (!parseStrip(bytes, file)) {
            message = "JPEG: a strip came out malformed";
            return false;
        }
        bool ok;
        if (index == 0) {
            std::vector<uint8_t> head;
            if (!joinedHead(bytes, file, width, height, stripRows, coded.size(), head, message))
                return false;
            ok = output(head.data(), head.size());
        } else {
            const uint8_t marker[] = { 0xFF, uint8_t(kRST0 + (index - 1) % 8) };
            ok = output(marker, sizeof marker);
        }
        ok = ok && output(bytes.data() + file.dataBegin, file.dataEnd - file.dataBegin);
        if (ok && index + 1 == coded.size()) {
            const uint8_t end[] = { 0xFF, kEOI };
            ok = output(end, sizeof end);
        }
        if (!ok)
            message = "JPEG: the file could not be written";
        return ok;
    }
};

JpegStripEncoder::JpegStripEncoder(int stripRows)
    : m_stripRows(stripRows > 0 ? roundUp16(stripRows) : 0)
{
}

JpegStripEncoder::~JpegStripEncoder()
{
    // Strips still waiting for the pool (an encoder given up half way) are dropped there;
    // the pool's jobs keep the state alive, none of them touches this object.
    // A strip being sent to the output is let finish, since the output may not outlive this.
    if (m_state) {
        std::unique_lock lock(m_state->mutex);
        m_state->failed = true;
        m_state->idle.wait(lock, [&] { return !m_state->emitting; });
    }
}

int JpegStripEncoder::stripRowsForWidth(int width)
{
    width = std::max(1, width);
    // A restart interval counts at most 65535 MCUs; an MCU is at least 8 pixels wide and
    // a strip at least 16 rows.
    const int mcusAcross = (width + 7) / 8;
    const int most = std::max(16, (65535 / mcusAcross) * 8 / 16 * 16);
    const int fit = kStripBytes / (4 * width) / 16 * 16;
    return std::clamp(fit, 16, most);
}

bool JpegStripEncoder::begin(int width, int height, const EncodeOptions& options)
{
    m_state = std::make_shared<State>();
    m_error.clear();
    if (width <= 0 || height <= 0 || width > 65500 || height > 65500) {
        m_error = "JPEG: a picture of this size cannot be written";
        m_state->failed = true;
        return false;
    }
    State& s = *m_state;
    s.width = width;
    s.height = height;
    // Fitted Huffman tables are one set for the whole picture: one strip.
    s.stripRows = options.optimizeHuffmanTables ? height : (m_stripRows > 0 ? m_stripRows : stripRowsForWidth(width));
    s.firstOptions = options;
    s.restOptions = options;
    s.restOptions.iccProfile.clear();
    s.coded.resize(size_t((height + s.stripRows - 1) / s.stripRows));
    return true;
}

bool JpegStripEncoder::submitStrip(const uint8_t* first, size_t stride, Image owned)
{
    State& s = *m_state;
    const bool buffered = !owned.isEmpty();
    {
        std::lock_guard lock(s.mutex);
        State::Strip strip;
        strip.index = s.nextStrip;
        strip.rows = s.rowsOfStrip(s.nextStrip);
        strip.first = first;
        strip.stride = stride;
        strip.owned = std::move(owned);
        s.queued.push_back(std::move(strip));
        ++s.nextStrip;
    }
    base::DispatchQueue::global()->async([state = m_state] { state->encodeOne(); });
    // Buffered strips are bounded: when the pool is behind, this thread lends a hand.
    if (buffered)
        s.holdAtMost(kMostStripsHeld);
    return true;
}

bool JpegStripEncoder::writeRows(const uint8_t* first, size_t stride, int rows)
{
    if (!m_state || m_state->finished || m_state->hasFailed(&m_error))
        return false;
    State& s = *m_state;
    if (rows < 0 || s.rowsAdded + rows > s.height) {
        m_error = "JPEG: more rows than the picture has";
        std::lock_guard lock(s.mutex);
        s.failed = true;
        return false;
    }
    const size_t rowBytes = size_t(s.width) * 4;
    while (rows > 0) {
        if (s.filling.isEmpty()) {
            std::lock_guard lock(s.mutex);
            if (!s.spare.empty()) {
                s.filling = std::move(s.spare.back());
                s.spare.pop_back();
            }
        }
        if (s.filling.isEmpty())
            s.filling = Image::uninitialized(s.width, s.stripRows, PixelFormat::RGBA8);
        const int stripHeight = s.rowsOfStrip(s.nextStrip);
        const int n = std::min(rows, stripHeight - s.filled);
        for (int y = 0; y < n; ++y)
            std::memcpy(s.filling.mutableRow(s.filled + y), first + stride * size_t(y), rowBytes);
        s.filled += n;
        s.rowsAdded += n;
        first += stride * size_t(n);
        rows -= n;
        if (s.filled == stripHeight) {
            const uint8_t* rowsOfStrip = s.filling.row(0);
            const size_t bytesPerRow = s.filling.bytesPerRow();
            s.filled = 0;
            submitStrip(rowsOfStrip, bytesPerRow, std::move(s.filling));
            s.filling = {};
        }
    }
    return true;
}

void JpegStripEncoder::streamTo(Output output)
{
    if (m_state)
        m_state->output = std::move(output);
}

bool JpegStripEncoder::finish()
{
    if (!m_state || m_state->finished || !m_state->output)
        return false;
    State& s = *m_state;
    if (!drain())
        return false;
    // Every strip is encoded: send what is left, here or by a thread still sending.
    std::unique_lock lock(s.mutex);
    for (;;) {
        s.idle.wait(lock, [&] { return !s.emitting; });
        if (s.failed || s.emitted >= s.coded.size() || s.coded[s.emitted].empty())
            break;
        lock.unlock();
        s.emitReady();
        lock.lock();
    }
    if (s.failed || s.emitted != s.coded.size()) {
        m_error = s.error.empty() ? "JPEG: strips are missing" : s.error;
        return false;
    }
    return true;
}

bool JpegStripEncoder::finish(std::vector<uint8_t>& out)
{
    if (!m_state || m_state->finished || m_state->output)
        return false;
    State& s = *m_state;
    if (!drain())
        return false;
    return joinStrips(s.coded, s.width, s.height, s.stripRows, out, m_error);
}

bool JpegStripEncoder::drain()
{
    State& s = *m_state;
    if (!s.hasFailed() && s.rowsAdded < s.height) {
        m_error = "JPEG: rows are missing";
        std::lock_guard lock(s.mutex);
        s.failed = true;
    }
    // Strips nobody has taken yet are encoded here; then wait for those being encoded.
    while (s.encodeOne()) { }
    {
        std::unique_lock lock(s.mutex);
        s.idle.wait(lock, [&] { return s.running == 0 && !s.emitting; });
        s.finished = true;
        if (s.failed) {
            if (m_error.empty())
                m_error = s.error;
            return false;
        }
    }
    s.filling = {};
    s.spare.clear();
    return true;
}

bool JpegStripEncoder::encode(const Image& image, const EncodeOptions& options, std::vector<uint8_t>& out,
                              std::string& error, int stripRows)
{
    if (image.isEmpty() || image.format() != PixelFormat::RGBA8) {
        error = "JPEG: needs a non-empty RGBA8 image";
        return false;
    }
    JpegStripEncoder encoder(stripRows);
    if (!encoder.begin(image.pixelWidth(), image.pixelHeight(), options)) {
        error = encoder.error();
        return false;
    }
    // The picture stays put until finish() returns: the strips read its rows in place.
    State& s = *encoder.m_state;
    const int strips = int(s.coded.size());
    for (int i = 0; i < strips; ++i)
        encoder.submitStrip(image.row(i * s.stripRows), image.bytesPerRow(), {});
    s.rowsAdded = s.height;
    if (!encoder.finish(out)) {
        error = encoder.error();
        return false;
    }
    return true;
}

} // namespace gfx::codec
