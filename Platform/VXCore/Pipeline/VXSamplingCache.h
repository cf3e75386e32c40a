#pragma once

#include "VXPixelBuffer.h"

#include <array>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace vxcore {

// The source pixels a render sampled into its tiles (margins included), kept for the next
// render that samples the same tiles: a preview re-rendered for each move of a slider
// reads exactly the same pixels every time, and copying them back costs a fraction of
// sampling them again. A render's tiles are found by what decides their pixels: the
// level, the mapping from output pixels to it and the margin. Only renders of preview
// sizes are kept, the most recent few, within a memory budget.
class SamplingCache {
public:
    struct Key {
        int level = 0;
        std::array<double, 6> map {};
        int margin = 0;
        bool operator==(const Key&) const = default;
    };

    // The tiles of one render, shared by the threads rendering it.
    class Entry {
    public:
        // The tile at (x, y) (its top-left output pixel, before the margin), shared and never
        // to be written; nullptr when it was not sampled yet.
        std::shared_ptr<const PixelBuffer> find(int x, int y) const;
        // Keeps a copy of a freshly sampled tile.
        void store(int x, int y, const PixelBuffer& tile);

    private:
        friend class SamplingCache;
        mutable std::mutex m_mutex;
        std::unordered_map<uint64_t, std::shared_ptr<const PixelBuffer>> m_tiles;
        size_t m_bytes = 0;
        size_t m_budget = 0;
    };

    // Renders of at most this many output pixels are kept.
    static constexpr size_t kMaximumPixels = size_t(5) << 19; // 2.5 megapixels
    static constexpr size_t kEntryBudgetBytes = size_t(40) << 20;
    static constexpr size_t kEntries = 3;

    // The entry for a render (made when new, the oldest one dropped), or nullptr when a
    // render of outputPixels is not kept.
    std::shared_ptr<Entry> entryFor(const Key& key, size_t outputPixels);
    void clear();
    size_t byteCount() const;

private:
    mutable std::mutex m_mutex;
    std::list<std::pair<Key, std::shared_ptr<Entry>>> m_entries; // most recent first
};

} // namespace vxcore
