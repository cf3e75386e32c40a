#include "PixelMemory.h"

#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace gfx {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kAlignedThreshold = size_t(1) << 20;
// Freed blocks kept for reuse: at most this many bytes and blocks, the oldest given back first.
constexpr size_t kKeptBytes = size_t(160) << 20;
constexpr size_t kKeptBlocks = 24;

struct KeptBlock {
    void* pointer;
    size_t bytes;
};

struct Pool {
    std::mutex mutex;
    std::deque<KeptBlock> blocks; // oldest first
    size_t bytes = 0;
};

Pool& pool()
{
    // Never destroyed: buffers may be freed by static objects after main returns.
    static Pool* p = new Pool;
    return *p;
}

void* takeKept(size_t bytes)
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    // The most recently freed block of the size: its pages are the likeliest still warm.
    for (auto it = p.blocks.rbegin(); it != p.blocks.rend(); ++it) {
        if (it->bytes == bytes) {
            void* pointer = it->pointer;
            p.bytes -= bytes;
            p.blocks.erase(std::next(it).base());
            return pointer;
        }
    }
    return nullptr;
}

} // namespace

void PixelMemoryFree::operator()(void* p) const
{
    if (!p)
        return;
    if (reusableBytes == 0 || reusableBytes > kKeptBytes) {
        std::free(p);
        return;
    }
    Pool& pl = pool();
    std::deque<KeptBlock> released;
    {
        std::lock_guard lock(pl.mutex);
        pl.blocks.push_back({ p, reusableBytes });
        pl.bytes += reusableBytes;
        while (pl.bytes > kKeptBytes || pl.blocks.size() > kKeptBlocks) {
            released.push_back(pl.blocks.front());
            pl.bytes -= pl.blocks.front().bytes;
            pl.blocks.pop_front();
        }
    }
    for (const auto& block : released)
        std::free(block.pointer);
}

PixelMemory allocatePixelMemory(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes >= kAlignedThreshold) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* kept = takeKept(rounded))
            return PixelMemory(static_cast<uint8_t*>(kept), PixelMemoryFree { rounded });
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        // Only a hint: without huge pages the memory is used as it is.
        madvise(p, rounded, MADV_HUGEPAGE);
        return PixelMemory(static_cast<uint8_t*>(p), PixelMemoryFree { rounded });
    }
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    return PixelMemory(static_cast<uint8_t*>(p));
}

size_t reusablePixelMemoryBytes()
{
    Pool& p = pool();
    std::lock_guard lock(p.mutex);
    return p.bytes;
}

void releaseReusablePixelMemory()
{
    Pool& p = pool();
    std::deque<KeptBlock> released;
    {
        std::lock_guard lock(p.mutex);
        released.swap(p.blocks);
        p.bytes = 0;
    }
    for (const auto& block : released)
        std::free(block.pointer);
}

} // namespace gfx
