#include "PixelMemoryTouch.h"

#include "DispatchQueue.h"

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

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
    const size_t page = size_t(std::max(4096L, sysconf(_SC_PAGESIZE)));
    const size_t chunks = (bytes + kChunk - 1) / kChunk;
    base::DispatchQueue::concurrentPerform(chunks, [&](size_t i) {
        uint8_t* begin = pixels + i * kChunk;
        const size_t length = std::min(kChunk, bytes - i * kChunk);
#ifdef MADV_POPULATE_WRITE
        // Whole pages of the chunk, populated by the kernel without a fault each.
        const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
        const uintptr_t last = (reinterpret_cast<uintptr_t>(begin) + length) / page * page;
        if (last > first && madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE) == 0)
            return;
#endif
        // The contents are undefined until written, so a zero on each page does no harm.
        for (size_t at = 0; at < length; at += page)
            begin[at] = 0;
    });
}

} // namespace gfx
