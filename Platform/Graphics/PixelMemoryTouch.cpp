#include "PixelMemoryTouch.h"

#include "DispatchQueue.h"
#include "PixelMemory.h"

#include <algorithm>
#include <sys/mman.h>

namespace gfx {

namespace {

// Below this a buffer faults in quickly enough on the thread that writes it.
constexpr size_t kWorthTouching = size_t(8) << 20;
constexpr size_t kChunk = size_t(2) << 20;

} // namespace

void touchPixelMemory(uint8_t* pixels, size_t bytes)
{
    if (!pixels || bytes < kWorthTouching)
        return;
    const size_t page = memoryPageSize();
    const size_t chunks = (bytes + kChunk - 1) / kChunk;
    base::DispatchQueue::concurrentPerform(chunks, [&](size_t i) {
        uint8_t* begin = pixels + i * kChunk;
        const size_t length = std::min(kChunk, bytes - i * kChunk);
#ifdef MADV_POPULATE_WRITE
        // Whole pages of the chunk, populated by the kernel without a fault each.
        const PageRange pages = wholePagesWithin(begin, length);
        if (pages.length > 0 && madvise(pages.begin, pages.length, MADV_POPULATE_WRITE) == 0)
            return;
#endif
        // The contents are undefined until written, so a zero on each page does no harm.
        for (size_t at = 0; at < length; at += page)
            begin[at] = 0;
    });
}

} // namespace gfx
