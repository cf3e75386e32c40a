#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gfx {

// Memory for large pixel buffers. Nothing is cleared: the first write to a fresh page is
// what costs, so a buffer that is written whole should not be written twice, and the
// threads that fill it should be the ones that touch it first. Blocks of a megabyte and
// more are aligned to 2 MiB and asked to be backed by huge pages where the system allows,
// which makes those first writes many times faster. Such a block, once freed, is kept for
// a few seconds and handed out again to the next request of the same rounded size (the next
// preview of the same size, the strips of the next export), so its pages are not faulted
// in again; the blocks kept are few and bounded in total, and go back to the system once
// nothing has asked for them in that time.
struct PixelMemoryFree {
    size_t reusableBytes = 0; // the block's rounded size when it came from the aligned pool
    size_t liveBytes = 0;     // what the block counts in livePixelMemoryBytes
    void operator()(void* p) const;
};
using PixelMemory = std::unique_ptr<uint8_t[], PixelMemoryFree>;

// Uninitialized bytes (nullptr for zero bytes); aborts like new when memory runs out.
PixelMemory allocatePixelMemory(size_t bytes);

// The bytes of every block handed out and not freed yet (the blocks kept for reuse are not
// counted): what pictures, pyramids and renders hold at this moment, over the process.
size_t livePixelMemoryBytes();

// The system's memory page size, and the whole pages within [begin, begin + bytes): their
// first byte and their length (0 when the range holds none).
size_t memoryPageSize();
struct PageRange {
    uint8_t* begin = nullptr;
    size_t length = 0;
};
PageRange wholePagesWithin(uint8_t* begin, size_t bytes);

// Gives the memory of the whole pages within [begin, begin + bytes) back to the system while
// the block stays allocated: for a part of a buffer that will not be read again (it reads
// as zeros if it is). Their pages are faulted in afresh should the block be written again.
void discardPixelMemoryPages(uint8_t* begin, size_t bytes);

// The freed blocks kept for reuse: their total size, and a way to give them back now
// (when the memory is needed elsewhere), together with the allocator's free pages.
size_t reusablePixelMemoryBytes();
void releaseReusablePixelMemory();

template <typename T>
struct TypedPixelMemory {
    PixelMemory memory;
    size_t count = 0;

    void resize(size_t n)
    {
        memory = allocatePixelMemory(n * sizeof(T));
        count = n;
    }
    T* data() { return reinterpret_cast<T*>(memory.get()); }
    const T* data() const { return reinterpret_cast<const T*>(memory.get()); }
    size_t size() const { return count; }
};

} // namespace gfx
