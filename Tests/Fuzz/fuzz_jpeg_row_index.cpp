// Reads arbitrary bytes as a JPEG and finds where its MCU rows begin, in pieces of a size
// its last byte picks, then makes a stand-alone scan of a few rows from each row the index
// may start one at.
#include "ImageIO/JpegRowIndex.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const gfx::codec::Bytes file(data, size);
    gfx::codec::JpegScanHeaders headers;
    if (!headers.read(file) || headers.restartInterval != 0)
        return 0;
    // Pictures whose rows alone would take long to walk are left to the image reader's limits.
    if (uint64_t(headers.mcusAcross) * headers.mcuRows > 1'000'000)
        return 0;
    gfx::codec::JpegRowIndex index;
    if (!index.build(file, headers, size_t(data[size - 1]) * 16 + 1))
        return 0;
    std::vector<std::uint8_t> out;
    for (size_t row = 0; row < std::min<size_t>(index.rows(), 64); ++row)
        if (index.canStartAt(row)) {
            out.clear();
            (void)index.appendRows(row, std::min(index.rows(), row + 2), out);
        }
    return 0;
}
