#include "VXSamplingCache.h"

namespace vxcore {

namespace {

uint64_t tileKey(int x, int y)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
}

} // namespace

std::shared_ptr<const PixelBuffer> SamplingCache::Entry::find(int x, int y) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_tiles.find(tileKey(x, y));
    return it == m_tiles.end() ? nullptr : it->second;
}

void SamplingCache::Entry::store(int x, int y, const PixelBuffer& tile)
{
    const size_t bytes = tile.data.size() * sizeof(float);
    {
        std::lock_guard lock(m_mutex);
        if (m_bytes + bytes > m_budget || m_tiles.count(tileKey(x, y)))
            return;
        m_bytes += bytes;
    }
    auto copy = std::make_shared<PixelBuffer>(tile);
    std::lock_guard lock(m_mutex);
    m_tiles.emplace(tileKey(x, y), std::move(copy));
}

std::shared_ptr<SamplingCache::Entry> SamplingCache::entryFor(const Key& key, size_t outputPixels)
{
    if (outputPixels == 0 || outputPixels > kMaximumPixels)
        return nullptr;
    std::lock_guard lock(m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->first == key) {
            m_entries.splice(m_entries.begin(), m_entries, it);
            return m_entries.front().second;
        }
    }
    auto entry = std::make_shared<Entry>();
    entry->m_budget = kEntryBudgetBytes;
    m_entries.emplace_front(key, entry);
    while (m_entries.size() > kEntries)
        m_entries.pop_back();
    return entry;
}

void SamplingCache::clear()
{
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

size_t SamplingCache::byteCount() const
{
    std::lock_guard lock(m_mutex);
    size_t total = 0;
    for (const auto& [key, entry] : m_entries) {
        std::lock_guard entryLock(entry->m_mutex);
        total += entry->m_bytes;
    }
    return total;
}

} // namespace vxcore
