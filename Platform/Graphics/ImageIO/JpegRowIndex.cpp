#include "JpegRowIndex.h"

#include "DispatchQueue.h"
#include "PixelMemory.h"

#include <algorithm>
#include <cstring>

namespace gfx::codec {

namespace {

unsigned be16(Bytes data, size_t at)
{
    return unsigned(data[at]) << 8 | data[at + 1];
}

// Reads a DHT segment's tables [p, end) into the headers' tables.
bool readTables(Bytes data, size_t p, size_t end, JpegScanHeaders& h)
{
    while (p < end) {
        if (p + 17 > end)
            return false;
        const unsigned kind = data[p] >> 4, id = data[p] & 15;
        if (kind > 1 || id > 3)
            return false;
        JpegScanHeaders::HuffmanTable& table = kind == 0 ? h.dc[id] : h.ac[id];
        size_t count = 0;
        for (int i = 0; i < 16; ++i) {
            table.counts[i] = data[p + 1 + size_t(i)];
            count += table.counts[i];
        }
        if (count > 256 || p + 17 + count > end)
            return false;
        table.symbols.assign(data.begin() + std::ptrdiff_t(p + 17), data.begin() + std::ptrdiff_t(p + 17 + count));
        table.defined = true;
        p += 17 + count;
    }
    return true;
}

// A DC table with codes for the categories 0..11 it lacks, as many as fit: 16-bit codes
// after the last code it has (its code lengths leave the all-ones code of its longest
// length free, so there is room unless that length is 16). Its own codes do not change.
JpegScanHeaders::HuffmanTable withEveryCategory(const JpegScanHeaders::HuffmanTable& table)
{
    JpegScanHeaders::HuffmanTable out = table;
    int longest = 0;
    for (int l = 16; l >= 1 && longest == 0; --l)
        if (table.counts[l - 1])
            longest = l;
    if (longest == 0 || longest == 16)
        return out;
    size_t room = (size_t(1) << (16 - longest)) - 1; // the all-ones code stays unused
    for (uint8_t category = 0; category <= 11 && room > 0; ++category) {
        if (std::find(table.symbols.begin(), table.symbols.end(), category) != table.symbols.end())
            continue;
        out.symbols.push_back(category);
        ++out.counts[15];
        --room;
    }
    return out;
}

// Appends one DHT segment with every table defined, the DC ones with every category.
void appendTables(JpegScanHeaders& h)
{
    std::vector<uint8_t> segment { 0xFF, 0xC4, 0, 0 };
    for (int kind = 0; kind < 2; ++kind)
        for (int id = 0; id < 4; ++id) {
            JpegScanHeaders::HuffmanTable& table = kind == 0 ? h.dc[id] : h.ac[id];
            if (!table.defined)
                continue;
            if (kind == 0)
                h.stripDC[id] = withEveryCategory(table);
            const JpegScanHeaders::HuffmanTable& written = kind == 0 ? h.stripDC[id] : table;
            segment.push_back(uint8_t(kind << 4 | id));
            segment.insert(segment.end(), written.counts, written.counts + 16);
            segment.insert(segment.end(), written.symbols.begin(), written.symbols.end());
        }
    if (segment.size() == 4)
        return;
    segment[2] = uint8_t((segment.size() - 2) >> 8);
    segment[3] = uint8_t((segment.size() - 2) & 0xFF);
    h.headers.insert(h.headers.end(), segment.begin(), segment.end());
}

} // namespace

bool JpegScanHeaders::read(Bytes data)
{
    if (data.size() < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    bool frame = false;
    size_t p = 2;
    headers.assign(data.begin(), data.begin() + 2);
    while (p + 4 <= data.size()) {
        if (data[p] != 0xFF)
            return false;
        const uint8_t marker = data[p + 1];
        const size_t length = be16(data, p + 2);
        if (length < 2 || p + 2 + length > data.size())
            return false;
        if (marker == 0xC0 || marker == 0xC1) {
            if (frame || length < 8 || data[p + 4] != 8)
                return false;
            height = be16(data, p + 5);
            width = be16(data, p + 7);
            const unsigned count = data[p + 9];
            if (count == 0 || count > 4 || length != 8 + 3 * count || width == 0 || height == 0)
                return false;
            components.resize(count);
            for (unsigned c = 0; c < count; ++c) {
                components[c].id = data[p + 10 + 3 * c];
                const unsigned factors = data[p + 11 + 3 * c];
                components[c].h = uint8_t(factors >> 4);
                components[c].v = uint8_t(factors & 15);
                if (components[c].h < 1 || components[c].h > 4 || components[c].v < 1 || components[c].v > 4)
                    return false;
            }
            heightField = headers.size() + 5;
            frame = true;
        } else if (marker >= 0xC2 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            return false; // progressive, lossless, arithmetic
        } else if (marker == 0xC4) {
            if (!readTables(data, p + 4, p + 2 + length, *this))
                return false;
        } else if (marker == 0xDD) {
            if (length != 4)
                return false;
            restartInterval = be16(data, p + 4);
        } else if (marker == 0xDA) {
            if (!frame || length < 6)
                return false;
            const unsigned count = data[p + 4];
            if (count == 0 || count > 4 || length != 6 + 2 * count)
                return false;
            scan.clear();
            for (unsigned i = 0; i < count; ++i) {
                const uint8_t id = data[p + 5 + 2 * i], tables = data[p + 6 + 2 * i];
                unsigned index = 0;
                bool found = false;
                for (unsigned c = 0; c < components.size(); ++c)
                    if (components[c].id == id) {
                        index = c;
                        found = true;
                    }
                if (!found || (tables >> 4) > 3 || (tables & 15) > 3)
                    return false;
                scan.push_back({ index, uint8_t(tables >> 4), uint8_t(tables & 15) });
            }
            const size_t tail = p + 5 + 2 * count;
            fullScan = data[tail] == 0 && data[tail + 1] == 63 && data[tail + 2] == 0;
            scanHeader.assign(data.begin() + std::ptrdiff_t(p), data.begin() + std::ptrdiff_t(p + 2 + length));
            dataBegin = p + 2 + length;
            break;
        }
        const bool dropped = (marker >= 0xE1 && marker <= 0xED) || marker == 0xFE || marker == 0xC4;
        if (!dropped)
            headers.insert(headers.end(), data.begin() + std::ptrdiff_t(p), data.begin() + std::ptrdiff_t(p + 2 + length));
        p += 2 + length;
    }
    if (!frame || dataBegin == 0 || scan.size() != components.size())
        return false;
    appendTables(*this);
    unsigned hMax = 1, vMax = 1;
    for (const Component& c : components) {
        hMax = std::max<unsigned>(hMax, c.h);
        vMax = std::max<unsigned>(vMax, c.v);
    }
    bool subsampledRows = false;
    for (const Component& c : components)
        subsampledRows = subsampledRows || c.v != vMax;
    const bool single = components.size() == 1;
    mcuWidth = single ? 8 : 8 * hMax;
    mcuHeight = single ? 8 : 8 * vMax;
    mcusAcross = (width + mcuWidth - 1) / mcuWidth;
    mcuRows = (height + mcuHeight - 1) / mcuHeight;
    verticalContext = !single && subsampledRows;
    return true;
}

namespace {

using Table = JpegRowIndex::Table;
using Block = JpegRowIndex::Block;

// Zero bytes after the coded data: more than one MCU can read (ten blocks of 64 codes of
// 32 bits), so reading never looks past the buffer.
constexpr size_t kPadding = 4096;
// Coded bytes each piece read on its own; pieces at most.
constexpr size_t kPieceBytes = 96 * 1024;
constexpr size_t kMaxPieces = 512;
constexpr int kLookupBits = 10;
constexpr int kSkipBits = 12;
constexpr size_t kUnstuffBytes = 512 * 1024;

// The codes of a DC table's categories, for writing.
void setCategoryCodes(const JpegScanHeaders::HuffmanTable& spec, Table& t)
{
    int code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; ++length, code <<= 1)
        for (int i = 0; i < spec.counts[length - 1]; ++i, ++code, ++index) {
            const uint8_t symbol = spec.symbols[index];
            if (symbol < 16 && t.length[symbol] == 0) {
                t.code[symbol] = uint16_t(code);
                t.length[symbol] = uint8_t(length);
            }
        }
}

bool makeTable(const JpegScanHeaders::HuffmanTable& spec, bool dc, Table& t)
{
    if (!spec.defined)
        return false;
    int code = 0;
    size_t index = 0;
    for (int length = 1; length <= 16; ++length) {
        const int count = spec.counts[length - 1];
        if (code + count >= 1 << length)
            return false; // more codes than the length has room for, or an all-ones code
        t.offset[length] = int32_t(index) - code;
        t.maxCode[length] = count ? code + count - 1 : -1;
        for (int i = 0; i < count; ++i, ++code, ++index) {
            const uint8_t symbol = spec.symbols[index];
            t.symbols[index] = symbol;
            if (dc && symbol > 15)
                return false; // the decoder refuses such a table too
            if (length <= kLookupBits)
                for (int fill = 0; fill < 1 << (kLookupBits - length); ++fill)
                    t.lookup[(code << (kLookupBits - length)) | fill] = uint16_t(length << 8 | symbol);
            const int run = symbol >> 4, size = symbol & 15;
            if (!dc && length + size <= kSkipBits) {
                // A coefficient moves on run + 1; a run of 16 zeros 16; the end of the block to the end.
                const int advance = size ? run + 1 : run == 15 ? 16 : 64;
                for (int fill = 0; fill < 1 << (kSkipBits - length); ++fill)
                    t.skip[(code << (kSkipBits - length)) | fill] = uint16_t(advance << 6 | (length + size));
            }
        }
        code <<= 1;
    }
    return true;
}

// The 64 bits from bit pos on; the first 57 are the data's.
inline uint64_t peek(const uint8_t* data, uint64_t pos)
{
    uint64_t v;
    std::memcpy(&v, data + (pos >> 3), 8);
    return __builtin_bswap64(v) << (pos & 7);
}

// One symbol from the top of bits, its code's length in length; -1 for no code.
inline int decodeSymbol(const Table& t, uint64_t bits, int& length)
{
    const uint16_t entry = t.lookup[bits >> (64 - kLookupBits)];
    if (entry) [[likely]] {
        length = entry >> 8;
        return entry & 0xFF;
    }
    const auto top = unsigned(bits >> 48);
    for (int l = kLookupBits + 1; l <= 16; ++l) {
        const int code = int(top >> (16 - l));
        if (code <= t.maxCode[l]) {
            length = l;
            return t.symbols[t.offset[l] + code];
        }
    }
    return -1;
}

// The value of s extra bits v as the decoder extends it.
inline int64_t extend(uint64_t v, int s)
{
    return v < (uint64_t(1) << (s - 1)) ? int64_t(v) - (int64_t(1) << s) + 1 : int64_t(v);
}

// The coded data's bits from a position on, the next ones held in a register.
class BitReader {
public:
    BitReader(const uint8_t* data, uint64_t pos) : m_data(data), m_pos(pos) { fill(); }
    uint64_t position() const { return m_pos; }
    // The next bits at the top; at least 31 of them are the data's.
    uint64_t bits() const { return m_bits; }
    void skip(int count)
    {
        m_bits <<= count;
        m_pos += unsigned(count);
        m_left -= count;
        if (m_left < 31) [[unlikely]]
            fill();
    }

private:
    void fill()
    {
        m_bits = peek(m_data, m_pos);
        m_left = 57;
    }
    const uint8_t* m_data;
    uint64_t m_pos;
    uint64_t m_bits = 0;
    int m_left = 0;
};

// Reads a block's AC codes as the decoder does. False at a code no table has.
inline bool readAC(BitReader& in, const Table& ac)
{
    for (int k = 1; k < 64;) {
        const uint16_t skip = ac.skip[in.bits() >> (64 - kSkipBits)];
        if (skip) [[likely]] {
            in.skip(skip & 63);
            k += skip >> 6;
            continue;
        }
        int length = 0;
        const int rs = decodeSymbol(ac, in.bits(), length);
        if (rs < 0) [[unlikely]]
            return false;
        const int r = rs >> 4, s = rs & 15;
        in.skip(length + s);
        if (s)
            k += r + 1;
        else if (r == 15)
            k += 16;
        else
            break;
    }
    return true;
}

// A block's DC code from pos on: its category, the code's length and the difference.
inline bool readDC(uint64_t bits, const Table& dc, int& category, int& length, int64_t& difference)
{
    category = decodeSymbol(dc, bits, length);
    if (category < 0)
        return false;
    difference = category ? extend((bits << length) >> (64 - category), category) : 0;
    return true;
}

// Reads one MCU's codes from pos on as the decoder does, adding each block's DC
// difference to its component's sum. False at a code no table has (pos then near it).
bool readMCU(const uint8_t* data, uint64_t& pos, const std::vector<Block>& blocks, int64_t* sums)
{
    BitReader in(data, pos);
    for (const Block& b : blocks) {
        int category = 0, length = 0;
        int64_t difference = 0;
        if (!readDC(in.bits(), *b.dc, category, length, difference)) {
            pos = in.position();
            return false;
        }
        sums[b.component] += difference;
        in.skip(length + category);
        if (!readAC(in, *b.ac)) {
            pos = in.position();
            return false;
        }
    }
    pos = in.position();
    return true;
}

// Bits written out with the coded data's byte stuffing.
class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : m_out(out) { }
    // The low count (at most 32) bits of value.
    void put(uint64_t value, int count)
    {
        m_bits = m_bits << count | (value & ((uint64_t(1) << count) - 1));
        m_count += count;
        while (m_count >= 8) {
            m_count -= 8;
            const auto byte = uint8_t(m_bits >> m_count);
            m_out.push_back(byte);
            if (byte == 0xFF)
                m_out.push_back(0x00);
        }
    }
    // Bits [from, to) of data.
    void copy(const uint8_t* data, uint64_t from, uint64_t to)
    {
        while (from < to) {
            const int count = int(std::min<uint64_t>(32, to - from));
            put(peek(data, from) >> (64 - count), count);
            from += unsigned(count);
        }
    }
    // Fills the last byte with ones, as an encoder does.
    void pad()
    {
        if (m_count)
            put(0xFF, 8 - m_count);
    }

private:
    std::vector<uint8_t>& m_out;
    uint64_t m_bits = 0;
    int m_count = 0;
};

// Unstuffs the coded bytes [from, to) into out (when given) up to a marker, which sets
// marker; the bytes it gives. [from, to) does not part a 0xFF from the byte after it.
size_t unstuff(Bytes data, size_t from, size_t to, uint8_t* out, bool& marker)
{
    const uint8_t* bytes = data.data();
    size_t written = 0;
    for (size_t q = from; q < to;) {
        const void* found = std::memchr(bytes + q, 0xFF, to - q);
        const size_t at = found ? size_t(static_cast<const uint8_t*>(found) - bytes) : to;
        if (out)
            std::memcpy(out + written, bytes + q, at - q);
        written += at - q;
        if (!found)
            break;
        size_t next = at + 1;
        while (next < data.size() && bytes[next] == 0xFF)
            ++next; // fill bytes
        if (next >= data.size() || bytes[next] != 0x00) {
            marker = true; // the end of the scan
            break;
        }
        if (out)
            out[written] = 0xFF;
        ++written;
        q = next + 1;
    }
    return written;
}

// Starts a piece keeps all of from its beginning (where the reading before it should
// meet it), and then one in how many.
constexpr size_t kHeadStarts = 96;
constexpr size_t kMarkEvery = 32;

// One piece's reading from a guessed MCU start: some of the MCU starts it met (each with
// its count from the piece's first and the running DC sums there) up to and with the first
// at or past the piece's end.
struct Piece {
    uint64_t begin = 0, end = 0;
    struct Mark {
        uint64_t index = 0, bit = 0;
        int64_t sums[4] = {};
    };
    std::vector<Mark> marks;
    std::vector<uint64_t> guesses; // starts taken afresh after a code no table has
};

void readPiece(const uint8_t* data, uint64_t limit, const std::vector<Block>& blocks, Piece& piece)
{
    Piece::Mark mark;
    mark.bit = piece.begin;
    piece.marks.reserve(kHeadStarts + size_t((piece.end - piece.begin) / 400 / kMarkEvery) + 16);
    while (true) {
        const bool last = mark.bit >= piece.end || mark.bit > limit;
        if (last || mark.index < kHeadStarts || mark.index % kMarkEvery == 0)
            piece.marks.push_back(mark);
        if (last)
            return;
        uint64_t next = mark.bit;
        if (!readMCU(data, next, blocks, mark.sums)) {
            // Out of step: try again from the next bit.
            next = std::max(next, mark.bit) + 1;
            piece.guesses.push_back(mark.index + 1);
        }
        mark.bit = next;
        ++mark.index;
    }
}

} // namespace

bool JpegRowIndex::build(Bytes data, const JpegScanHeaders& h, size_t pieceBytes)
{
    m_anchors.clear();
    if (h.restartInterval != 0 || !h.fullScan || h.scan.size() != h.components.size() || h.mcusAcross == 0
        || h.mcuRows == 0 || h.dataBegin >= data.size())
        return false;
    // The tables the scan uses, and one MCU's blocks.
    m_tables.assign(8, Table {});
    m_components = unsigned(h.scan.size());
    m_blocks.clear();
    for (unsigned i = 0; i < m_components; ++i) {
        const JpegScanHeaders::ScanComponent& sc = h.scan[i];
        if (!makeTable(h.dc[sc.dcTable], true, m_tables[sc.dcTable]) || !makeTable(h.ac[sc.acTable], false, m_tables[4 + sc.acTable]))
            return false;
        setCategoryCodes(h.stripDC[sc.dcTable], m_tables[sc.dcTable]);
        const JpegScanHeaders::Component& c = h.components[sc.component];
        const unsigned count = m_components == 1 ? 1 : unsigned(c.h) * c.v;
        for (unsigned b = 0; b < count; ++b)
            m_blocks.push_back({ uint8_t(i), b == 0, &m_tables[sc.dcTable], &m_tables[4 + sc.acTable] });
    }
    if (m_blocks.size() > 10)
        return false;
    m_across = h.mcusAcross;
    m_rowCount = h.mcuRows;

    // The coded data without its stuffing, up to the first marker, in memory that is
    // quick to fault in: parts of it at once, each first counted, then copied into place.
    const uint8_t* bytes = data.data();
    const size_t parts = std::clamp<size_t>((data.size() - h.dataBegin) / kUnstuffBytes, 1, 64);
    std::vector<size_t> bounds(parts + 1, data.size());
    bounds[0] = h.dataBegin;
    for (size_t k = 1; k < parts; ++k) {
        size_t b = std::max(bounds[k - 1], h.dataBegin + (data.size() - h.dataBegin) * k / parts);
        while (b < data.size() && bytes[b - 1] == 0xFF)
            ++b; // never between a 0xFF and the byte it goes with
        bounds[k] = b;
    }
    std::vector<size_t> lengths(parts, 0);
    std::vector<char> ended(parts, 0);
    base::DispatchQueue::concurrentPerformOnOwnThreads(parts, [&](size_t k) {
        bool marker = false;
        lengths[k] = unstuff(data, bounds[k], bounds[k + 1], nullptr, marker);
        ended[k] = marker;
    });
    size_t used = parts, size = 0;
    std::vector<size_t> offsets(parts, 0);
    for (size_t k = 0; k < parts; ++k) {
        offsets[k] = size;
        size += lengths[k];
        if (ended[k]) {
            used = k + 1;
            break;
        }
    }
    m_coded = gfx::allocatePixelMemory(size + kPadding);
    base::DispatchQueue::concurrentPerformOnOwnThreads(used, [&](size_t k) {
        bool marker = false;
        unstuff(data, bounds[k], bounds[k + 1], m_coded.get() + offsets[k], marker);
    });
    m_bits = uint64_t(size) * 8;
    std::memset(m_coded.get() + size, 0, kPadding);

    // Every piece read at once from its own start, ...
    const size_t bytesTotal = size_t(m_bits / 8);
    const size_t count = std::clamp<size_t>(bytesTotal / (pieceBytes ? pieceBytes : kPieceBytes), 1, kMaxPieces);
    std::vector<Piece> pieces(count);
    for (size_t i = 0; i < count; ++i) {
        pieces[i].begin = m_bits * i / count;
        pieces[i].end = i + 1 < count ? m_bits * (i + 1) / count : m_bits;
    }
    const uint8_t* coded = m_coded.get();
    base::DispatchQueue::concurrentPerformOnOwnThreads(count, [&](size_t i) { readPiece(coded, m_bits, m_blocks, pieces[i]); });

    // ... then joined from the first, whose start is the true one: a piece's reading is
    // the true one from the first start it shares with the reading before it. The true
    // starts kept become the anchors rows are found from.
    const uint64_t total = uint64_t(m_across) * m_rowCount;
    Anchor truth; // the true reading where a piece joins it
    size_t piece = 0, at = 0;
    while (true) {
        const Piece& p = pieces[piece];
        const Piece::Mark& join = p.marks[at];
        // A start read afresh after the join means the true reading met a code no table has.
        for (const uint64_t guess : p.guesses)
            if (guess > join.index && truth.mcu + (guess - 1 - join.index) < total) {
                m_anchors.clear();
                return false;
            }
        const Anchor joined = truth;
        for (size_t j = at; j < p.marks.size(); ++j) {
            Anchor anchor;
            anchor.mcu = joined.mcu + (p.marks[j].index - join.index);
            anchor.bit = p.marks[j].bit;
            for (unsigned c = 0; c < m_components; ++c)
                anchor.prediction[c] = joined.prediction[c] + p.marks[j].sums[c] - join.sums[c];
            if (anchor.mcu > total)
                break;
            m_anchors.push_back(anchor);
        }
        if (joined.mcu + (p.marks.back().index - join.index) >= total)
            break; // the picture ends within the piece
        truth = m_anchors.back();
        // The last start is past the piece's end: find it among the next pieces' starts,
        // reading on from it one MCU at a time until one is found.
        size_t next = piece + 1;
        while (true) {
            while (next < count && truth.bit >= pieces[next].end)
                ++next;
            if (next >= count) {
                m_anchors.clear();
                return false; // the data ends before the picture
            }
            const auto& marks = pieces[next].marks;
            const auto found = std::lower_bound(marks.begin(), marks.end(), truth.bit,
                                                [](const Piece::Mark& m, uint64_t bit) { return m.bit < bit; });
            if (found != marks.end() && found->bit == truth.bit) {
                piece = next;
                at = size_t(found - marks.begin());
                break;
            }
            if (!readMCU(coded, truth.bit, m_blocks, truth.prediction) || truth.bit > m_bits) {
                m_anchors.clear();
                return false;
            }
            ++truth.mcu;
            if (truth.mcu % kMarkEvery == 0)
                m_anchors.push_back(truth);
            if (truth.mcu == total)
                break;
        }
        if (truth.mcu == total)
            break;
    }
    // Where the last MCU ends: within the data.
    Anchor end;
    if (!locate(total, end) || end.bit > m_bits) {
        m_anchors.clear();
        return false;
    }
    m_end = end.bit;
    return true;
}

bool JpegRowIndex::locate(uint64_t mcu, Anchor& found) const
{
    auto after = std::upper_bound(m_anchors.begin(), m_anchors.end(), mcu,
                                  [](uint64_t m, const Anchor& a) { return m < a.mcu; });
    if (after == m_anchors.begin())
        return false;
    found = *(after - 1);
    while (found.mcu < mcu) {
        // Never more than one MCU past the data, which the padding holds.
        if (found.bit > m_bits || !readMCU(m_coded.get(), found.bit, m_blocks, found.prediction))
            return false;
        ++found.mcu;
    }
    return found.bit <= m_bits;
}

bool JpegRowIndex::startBits(size_t row, uint64_t pos[4], uint64_t end[4], unsigned codes[4], int lengths[4]) const
{
    Anchor start;
    if (row >= rows() || !locate(uint64_t(row) * m_across, start))
        return false;
    const uint8_t* data = m_coded.get();
    uint64_t at = start.bit;
    for (const Block& b : m_blocks) {
        int category = 0, length = 0;
        int64_t difference = 0;
        if (!readDC(peek(data, at), *b.dc, category, length, difference))
            return false;
        if (b.first) {
            // The block's DC value becomes its difference from a prediction of zero.
            const int64_t value = start.prediction[b.component] + difference;
            if (value < -2047 || value > 2047)
                return false; // more than the DC of 8-bit samples takes
            const auto magnitude = unsigned(value < 0 ? -value : value);
            const int newCategory = magnitude ? 32 - __builtin_clz(magnitude) : 0;
            if (b.dc->length[newCategory] == 0)
                return false;
            const unsigned bits = unsigned(value < 0 ? value + (int64_t(1) << newCategory) - 1 : value);
            pos[b.component] = at;
            end[b.component] = at + unsigned(length + category);
            codes[b.component] = unsigned(b.dc->code[newCategory]) << newCategory | (bits & ((1u << newCategory) - 1));
            lengths[b.component] = b.dc->length[newCategory] + newCategory;
        }
        BitReader in(data, at + unsigned(length + category));
        if (!readAC(in, *b.ac))
            return false;
        at = in.position();
    }
    return true;
}

bool JpegRowIndex::canStartAt(size_t row) const
{
    uint64_t pos[4], end[4];
    unsigned codes[4];
    int lengths[4];
    return startBits(row, pos, end, codes, lengths);
}

bool JpegRowIndex::appendRows(size_t first, size_t end, std::vector<uint8_t>& out) const
{
    uint64_t pos[4], fieldEnd[4];
    unsigned codes[4];
    int lengths[4];
    Anchor start, stop;
    if (first >= end || end > rows() || !startBits(first, pos, fieldEnd, codes, lengths)
        || !locate(uint64_t(first) * m_across, start))
        return false;
    if (end == rows())
        stop.bit = m_end;
    else if (!locate(uint64_t(end) * m_across, stop))
        return false;
    out.reserve(out.size() + size_t((stop.bit - start.bit) / 8 * 1.01) + 64);
    BitWriter writer(out);
    uint64_t from = start.bit;
    for (unsigned c = 0; c < m_components; ++c) {
        writer.copy(m_coded.get(), from, pos[c]);
        writer.put(codes[c], lengths[c]);
        from = fieldEnd[c];
    }
    writer.copy(m_coded.get(), from, stop.bit);
    writer.pad();
    return true;
}

} // namespace gfx::codec
