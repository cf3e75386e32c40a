#pragma once

#include "CodecSupport.h"
#include "PixelMemory.h"

#include <cstdint>
#include <vector>

namespace gfx::codec {

// What the headers of a baseline JPEG (8-bit Huffman, frame types 0 and 1) say up to the
// start of its first scan: what a strip's file of its own keeps, and how its coded data
// is laid out.
struct JpegScanHeaders {
    struct HuffmanTable {
        bool defined = false;
        uint8_t counts[16] = {}; // codes of each length, 1..16 bits
        std::vector<uint8_t> symbols;
    };
    struct Component {
        uint8_t id = 0, h = 1, v = 1;
    };
    struct ScanComponent {
        unsigned component = 0; // index into components
        uint8_t dcTable = 0, acTable = 0;
    };

    // SOI to the scan header, without APP1..APP13 and COM, the Huffman tables last: the DC
    // tables given codes for the categories they lack where they have room (at 16 bits,
    // after every code they have), so that a strip's first DC values can be written
    // whatever their size, while every code of the file reads as before.
    std::vector<uint8_t> headers;
    size_t heightField = 0;       // the frame header's height, in headers
    std::vector<uint8_t> scanHeader;
    size_t dataBegin = 0;         // the first scan's coded data in the file
    unsigned restartInterval = 0; // MCUs, 0 for none
    unsigned width = 0, height = 0;
    std::vector<Component> components;
    std::vector<ScanComponent> scan;
    bool fullScan = false;        // the scan covers every coefficient in one pass (baseline)
    HuffmanTable dc[4], ac[4];    // as defined when the scan begins
    HuffmanTable stripDC[4];      // dc with the codes added for strips
    unsigned mcuWidth = 8, mcuHeight = 8, mcusAcross = 0, mcuRows = 0;
    bool verticalContext = false; // chroma upsampled across rows: strips overlap a little

    // False when the data is no baseline JPEG with a frame and a scan of every component.
    bool read(Bytes data);
};

// Where each MCU row of a baseline JPEG's single scan begins in its coded data, for a file
// without restart markers, so that its rows can be decoded apart. The coded data marks no
// such place; it is read in pieces on every core, each from a guessed place (a Huffman
// code read out of step falls back into step within a few codes), and the pieces are
// joined where one's reading meets the next's. Built, it holds the scan's coded data
// without its byte stuffing.
class JpegRowIndex {
public:
    JpegRowIndex() = default;
    JpegRowIndex(const JpegRowIndex&) = delete; // its blocks point into its tables
    JpegRowIndex& operator=(const JpegRowIndex&) = delete;

    // False when the file does not lend itself (restart markers, tables the headers leave
    // out) or its coded data does not read cleanly to the end of the picture: such a file
    // is decoded whole, which deals with the damage as ever.
    // pieceBytes: coded bytes each piece reads (0: a size that pays for a thread).
    bool build(Bytes data, const JpegScanHeaders& headers, size_t pieceBytes = 0);

    // May a scan of its own begin at MCU row: the DC values its first blocks carry once
    // the predictions start afresh have a code in the tables.
    bool canStartAt(size_t row) const;
    // Appends the coded data of MCU rows [first, end) as a scan of its own: the DC
    // predictions start afresh at first, byte-stuffed, padded to a whole byte, without the
    // end marker. False when canStartAt(first) is not true.
    bool appendRows(size_t first, size_t end, std::vector<uint8_t>& out) const;

    size_t rows() const { return m_anchors.empty() ? 0 : m_rowCount; }

    // A Huffman table for reading (codes of up to 10 bits looked up at once) and, for DC
    // tables, for writing.
    struct Table {
        uint16_t lookup[1024] = {}; // length << 8 | symbol, 0 for a longer code
        // AC: a code and its extra bits of up to 12 bits in all, skipped at once: the
        // coefficients it moves on by << 6 | the bits it takes; 0 for longer.
        uint16_t skip[4096] = {};
        int32_t maxCode[17] = {};  // the largest code of each length, -1 for none
        int32_t offset[17] = {};   // symbol index minus the first code of each length
        uint8_t symbols[256] = {};
        uint16_t code[16] = {};    // DC: each category's code
        uint8_t length[16] = {};   // DC: its length, 0 for none
    };
    struct Block {
        uint8_t component = 0;
        bool first = false; // the component's first block in the MCU
        const Table* dc = nullptr;
        const Table* ac = nullptr;
    };

private:
    // A true MCU start: the MCU's number, where it begins, the DC predictions there.
    struct Anchor {
        uint64_t mcu = 0, bit = 0;
        int64_t prediction[4] = {};
    };
    // MCU mcu's start, read on from the anchor before it.
    bool locate(uint64_t mcu, Anchor& found) const;
    bool startBits(size_t row, uint64_t pos[4], uint64_t end[4], unsigned codes[4], int lengths[4]) const;

    gfx::PixelMemory m_coded; // unstuffed, with zero padding after
    uint64_t m_bits = 0;
    uint64_t m_end = 0;       // where the last MCU ends
    std::vector<Table> m_tables; // dc 0..3, ac 4..7
    std::vector<Block> m_blocks; // one MCU's
    unsigned m_components = 0;
    unsigned m_across = 0, m_rowCount = 0;
    std::vector<Anchor> m_anchors; // in order, a few dozen MCUs apart at most
};

} // namespace gfx::codec
