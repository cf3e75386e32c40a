// The noise reduction's per-thread arena, from which a tile's planes are cut: rooms lent at
// once never overlap, whatever order they come back in, and rooms given back join again, so
// that the stretch is used from its start once everything is back.

#include "Pipeline/NoiseReduction/VXNoiseReductionParts.h"

#include <gtest/gtest.h>

#include <random>

namespace nr = vxcore::noisereduction::plain;

namespace {

struct Lent {
    float* start;
    size_t size;
    float mark;
};

} // namespace

TEST(NoiseReductionArena, RoomsNeverOverlapAndJoinAgainWhenGivenBack)
{
    nr::QuietusArena arena;
    std::mt19937 random(7);
    std::vector<Lent> lent;
    float* first = nullptr;
    for (int round = 0; round < 3; ++round) {
        // Plane-like sizes in a random mix, given back in a random order as the steps do.
        for (int step = 0; step < 400; ++step) {
            if (lent.size() < 12 && (lent.empty() || random() % 3 != 0)) {
                const size_t size = 1 + random() % 70000;
                float* p = arena.take(size);
                ASSERT_NE(p, nullptr);
                ASSERT_TRUE(arena.owns(p));
                for (const Lent& other : lent)
                    ASSERT_TRUE(p + size <= other.start || other.start + other.size <= p) << "step " << step;
                const float mark = float(step + 1000 * round);
                std::fill(p, p + size, mark);
                lent.push_back({ p, size, mark });
                if (!first)
                    first = p;
            } else {
                const size_t i = random() % lent.size();
                const Lent l = lent[i];
                // What a room held stays as its borrower wrote it while others come and go.
                ASSERT_EQ(std::count(l.start, l.start + l.size, l.mark), static_cast<std::ptrdiff_t>(l.size)) << "step " << step;
                arena.give(l.start, l.size);
                lent.erase(lent.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        while (!lent.empty()) {
            arena.give(lent.back().start, lent.back().size);
            lent.pop_back();
        }
        // Everything back: one room as large as all of it starts where the first one did.
        float* whole = arena.take(12 * 70000);
        EXPECT_EQ(whole, first) << "round " << round;
        arena.give(whole, 12 * 70000);
    }
}

TEST(NoiseReductionArena, LentBuffersGoBackToTheArenaTheyCameFrom)
{
    nr::QuietusArena& arena = nr::quietusArena();
    float* start = nullptr;
    {
        nr::QuietusFloats a = nr::quietusTake(1000), b = nr::quietusTake(5000);
        ASSERT_TRUE(arena.owns(a.data()) && arena.owns(b.data()));
        start = a.data();
        // A buffer moved into another keeps its storage, and a copy takes the heap's.
        nr::QuietusFloats moved = std::move(b);
        EXPECT_TRUE(arena.owns(moved.data()));
        nr::QuietusFloats copy = moved;
        EXPECT_FALSE(arena.owns(copy.data()));
        nr::quietusGive(std::move(a));
    }
    nr::QuietusFloats again = nr::quietusTake(6000);
    EXPECT_EQ(again.data(), start);
}
