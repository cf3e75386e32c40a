#include "PixelMemory.h"

#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace gfx {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeThreshold = size_t(4) << 20;

} // namespace

void PixelMemoryFree::operator()(void* p) const
{
    std::free(p);
}

PixelMemory allocatePixelMemory(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    void* p = nullptr;
    if (bytes >= kHugeThreshold) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        // Only a hint: without huge pages the memory is used as it is.
        madvise(p, rounded, MADV_HUGEPAGE);
    } else {
        p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
    }
    return PixelMemory(static_cast<uint8_t*>(p));
}

} // namespace gfx
