// Large pixel buffers: aligned for huge pages, and a freed block handed out again to the
// next request of its size, within the bounds of what is kept.

#include "PixelMemory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr size_t kMiB = size_t(1) << 20;

TEST(PixelMemory, LargeBlocksAreAlignedAndReusedBySize)
{
    gfx::releaseReusablePixelMemory();
    auto small = gfx::allocatePixelMemory(1000);
    ASSERT_TRUE(small);
    small.reset();
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u); // small blocks go straight back

    auto a = gfx::allocatePixelMemory(3 * kMiB + 5);
    ASSERT_TRUE(a);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.get()) % (2 * kMiB), 0u);
    std::memset(a.get(), 7, 3 * kMiB + 5); // the whole block is usable
    uint8_t* first = a.get();
    a.reset();
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 4 * kMiB);

    // Another size rounds elsewhere and takes a fresh block; the same rounded size gets
    // the kept one back.
    auto other = gfx::allocatePixelMemory(7 * kMiB);
    EXPECT_NE(other.get(), first);
    auto again = gfx::allocatePixelMemory(4 * kMiB - 1);
    EXPECT_EQ(again.get(), first);
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u);
    other.reset();
    again.reset();
    gfx::releaseReusablePixelMemory();
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u);
}

TEST(PixelMemory, WhatIsKeptStaysBounded)
{
    gfx::releaseReusablePixelMemory();
    {
        std::vector<gfx::PixelMemory> blocks;
        for (int i = 0; i < 40; ++i)
            blocks.push_back(gfx::allocatePixelMemory(8 * kMiB));
    }
    EXPECT_GT(gfx::reusablePixelMemoryBytes(), 0u);
    EXPECT_LE(gfx::reusablePixelMemoryBytes(), 160 * kMiB);
    // A block larger than everything kept is never held.
    gfx::releaseReusablePixelMemory();
    gfx::allocatePixelMemory(200 * kMiB).reset();
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u);
    gfx::releaseReusablePixelMemory();
}

// A block no one asks for again goes back by itself, with no later call into the pool: the
// last buffers of a closed picture may be freed by a worker after everything else is done.
TEST(PixelMemory, WhatIsKeptGoesBackOnceIdle)
{
    gfx::releaseReusablePixelMemory();
    std::thread([] { gfx::allocatePixelMemory(8 * kMiB).reset(); }).join();
    ASSERT_EQ(gfx::reusablePixelMemoryBytes(), 8 * kMiB);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (gfx::reusablePixelMemoryBytes() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(gfx::reusablePixelMemoryBytes(), 0u);
}

} // namespace
