#include "PixelMemory.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <malloc.h>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <sys/mman.h>
#include <unistd.h>

namespace gfx {

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kAlignedThreshold = size_t(1) << 20;
// Freed blocks kept for reuse: at most this many bytes and blocks, the oldest given back first.
constexpr size_t kKeptBytes = size_t(160) << 20;
constexpr size_t kKeptBlocks = 24;
// How long a freed block is kept when nothing asks for its size again. Reuse is for the next
// preview or strip, which follows at once; a block idle longer than this goes back to the
// system, whatever freed it and whenever (a closed picture's last buffers may be freed by a
// worker after everything else let go of them).
constexpr auto kKeptFor = std::chrono::seconds(3);

using Clock = std::chrono::steady_clock;

std::atomic<size_t> s_liveBytes { 0 };

struct KeptBlock {
    void* pointer;
    size_t bytes;
    Clock::time_point keptAt;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable kept; // a block was kept: the oldest's time may have changed
    std::deque<KeptBlock> blocks; // oldest first
    size_t bytes = 0;
    bool reaping = false;
};

Pool& pool()
{
    // Never destroyed: buffers may be freed by static objects after main returns.
    static Pool* p = new Pool;
    return *p;
}

// Moves the oldest kept block to `released`; the pool's lock is held.
void releaseOldest(Pool& p, std::deque<KeptBlock>& released)
{
    released.push_back(p.blocks.front());
    p.bytes -= p.blocks.front().bytes;
    p.blocks.pop_front();
}

void freeAndTrim(const std::deque<KeptBlock>& released)
{
    for (const auto& block : released)
        std::free(block.pointer);
    // The allocator's own free pages go back too.
    malloc_trim(0);
}

// Gives back each kept block once it has been idle for its time. Runs for the rest of the
// process from the first block kept, asleep while nothing is.
void reapIdleBlocks()
{
    Pool& p = pool();
    std::unique_lock lock(p.mutex);
    for (;;) {
        if (p.blocks.empty()) {
            p.kept.wait(lock);
            continue;
        }
        const auto now = Clock::now();
        std::deque<KeptBlock> released;
        while (!p.blocks.empty() && p.blocks.front().keptAt + kKeptFor <= now)
            releaseOldest(p, released);
        if (released.empty()) {
            p.kept.wait_until(lock, p.blocks.front().keptAt + kKeptFor);
            continue;
        }
        lock.unlock();
        freeAndTrim(released);
        lock.lock();
    }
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
    s_liveBytes.fetch_sub(liveBytes, std::memory_order_relaxed);
    if (reusableBytes == 0 || reusableBytes > kKeptBytes) {
        std::free(p);
        return;
    }
    Pool& pl = pool();
    std::deque<KeptBlock> released;
    bool wasEmpty;
    {
        std::lock_guard lock(pl.mutex);
        wasEmpty = pl.blocks.empty();
        pl.blocks.push_back({ p, reusableBytes, Clock::now() });
        pl.bytes += reusableBytes;
        while (pl.bytes > kKeptBytes || pl.blocks.size() > kKeptBlocks)
            releaseOldest(pl, released);
        if (!pl.reaping) {
            // Without a thread to spare, what is kept stays within its bounds all the same.
            try {
                std::thread(reapIdleBlocks).detach();
                pl.reaping = true;
            } catch (const std::system_error&) {
            }
        }
    }
    if (wasEmpty)
        pl.kept.notify_one(); // the reaper sleeps without a deadline while nothing is kept
    if (released.empty())
        return; // kept whole: nothing went back to the allocator
    freeAndTrim(released);
}

PixelMemory allocatePixelMemory(size_t bytes)
{
    if (bytes == 0)
        return nullptr;
    if (bytes >= kAlignedThreshold) {
        const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        if (void* kept = takeKept(rounded)) {
            s_liveBytes.fetch_add(rounded, std::memory_order_relaxed);
            return PixelMemory(static_cast<uint8_t*>(kept), PixelMemoryFree { rounded, rounded });
        }
        void* p = nullptr;
        if (posix_memalign(&p, kHugePage, rounded) != 0)
            throw std::bad_alloc();
        // Only a hint: without huge pages the memory is used as it is.
        madvise(p, rounded, MADV_HUGEPAGE);
        s_liveBytes.fetch_add(rounded, std::memory_order_relaxed);
        return PixelMemory(static_cast<uint8_t*>(p), PixelMemoryFree { rounded, rounded });
    }
    void* p = std::malloc(bytes);
    if (!p)
        throw std::bad_alloc();
    s_liveBytes.fetch_add(bytes, std::memory_order_relaxed);
    return PixelMemory(static_cast<uint8_t*>(p), PixelMemoryFree { 0, bytes });
}

size_t memoryPageSize()
{
    static const size_t page = [] {
        const long size = sysconf(_SC_PAGESIZE);
        return size > 0 ? static_cast<size_t>(size) : size_t(4096);
    }();
    return page;
}

PageRange wholePagesWithin(uint8_t* begin, size_t bytes)
{
    if (!begin || bytes == 0)
        return {};
    const size_t page = memoryPageSize();
    const uintptr_t first = (reinterpret_cast<uintptr_t>(begin) + page - 1) / page * page;
    const uintptr_t end = (reinterpret_cast<uintptr_t>(begin) + bytes) / page * page;
    if (end <= first)
        return {};
    return { reinterpret_cast<uint8_t*>(first), end - first };
}

void discardPixelMemoryPages(uint8_t* begin, size_t bytes)
{
    const PageRange pages = wholePagesWithin(begin, bytes);
    if (pages.length > 0)
        madvise(pages.begin, pages.length, MADV_DONTNEED);
}

size_t livePixelMemoryBytes()
{
    return s_liveBytes.load(std::memory_order_relaxed);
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
    freeAndTrim(released);
}

} // namespace gfx
