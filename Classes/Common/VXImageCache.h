#pragma once

#include "Image.h"
#include "Object.h"
#include "Value.h"

#include <concepts>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// A string-keyed cache on disk. Every entry is one file in the cache directory, named by
// its key with each "/" replaced by "_", and has its own expiry date; only the index of
// keys and expiry dates ("VXImageCache.plist" in the same directory) is held in memory.
//
// Any thread may call any operation. Stores and removals return at once: the entry files
// are written in the background, in the order the calls were made, and the index reaches
// the disk in one write per half second at most. Reads run on the caller's thread and
// consult an immutable snapshot of the index, so a store or removal is visible to them
// as soon as the call returns (a stored value reads as present once its file has landed).
//
// Keys that name no file ("", ".", "..", a key holding a NUL character) and the index's
// own name are refused: storing under them does nothing, reading them gives nothing.
// Storing a null value (no data, no text, an empty image, a null property list, no
// object) removes the entry.
class VXImageCache : public base::Object {
public:
    using Data = std::vector<std::uint8_t>;
    using Date = base::Value::Date;

    // The name of the index file; no key may use it.
    static const std::string kIndexFileName;
    // Expiry used by the stores without an explicit interval, until changed.
    static constexpr double kDefaultTimeoutInterval = 86400;

    // The process-wide cache in the user's caches folder, created on first use.
    static std::shared_ptr<VXImageCache> globalCache();
    // The folder the global cache uses: <caches>/<bundle identifier>/VXImageCache.
    static std::string defaultCacheDirectory();

    // A cache in defaultCacheDirectory(); removes the folder an older version used.
    VXImageCache();
    // A cache on any directory (created when missing); the path is used unchanged.
    // Expired entries and files that no key of the index names are removed at once.
    explicit VXImageCache(const std::string& cacheDirectory);
    // Waits for the pending file work and writes a pending index save.
    ~VXImageCache() override;

    const std::string& directory() const;
    double defaultTimeoutInterval() const;
    void setDefaultTimeoutInterval(double interval);

    // Sets the key's expiry to now plus interval; zero or less removes the key from the index.
    void setCacheTimeoutInterval(double interval, const std::string& key);

    // Stores. The forms without an interval use defaultTimeoutInterval().
    void setData(std::optional<Data> data, const std::string& key);
    void setData(std::optional<Data> data, const std::string& key, double timeoutInterval);
    // The text's UTF-8 bytes.
    void setString(std::optional<std::string> string, const std::string& key);
    void setString(std::optional<std::string> string, const std::string& key, double timeoutInterval);
    // The image as TIFF.
    void setImage(const gfx::Image& image, const std::string& key);
    void setImage(const gfx::Image& image, const std::string& key, double timeoutInterval);
    // A binary property list; a value that cannot be written as one stores nothing.
    void setPlist(const base::Value& plist, const std::string& key);
    void setPlist(const base::Value& plist, const std::string& key, double timeoutInterval);
    // A keyed archive of the object (see Archivable below).
    template <typename T>
    void setObject(const std::shared_ptr<T>& object, const std::string& key);
    template <typename T>
    void setObject(const std::shared_ptr<T>& object, const std::string& key, double timeoutInterval);
    // A copy of the file at path; the entry keeps its old value when the copy fails.
    void copyFilePath(const std::string& path, const std::string& key);
    void copyFilePath(const std::string& path, const std::string& key, double timeoutInterval);

    void removeCacheForKey(const std::string& key);

    // Whether the key has an expiry at or after now and its file exists.
    bool hasCacheForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::vector<std::string> allKeys() const;

    // Reads: nothing when the entry is absent, expired, unreadable or cannot be decoded.
    std::optional<Data> dataForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    gfx::Image imageForKey(const std::string& key) const; // empty when none
    base::Value plistForKey(const std::string& key) const; // null when none
    template <typename T>
    std::shared_ptr<T> objectForKey(const std::string& key) const;

    // Removes every entry in the background; the completion (may be empty) runs on the
    // cache's index queue once the files are gone and the index is empty.
    void clearCache();
    void clearCacheWithCompletion(std::function<void()> completion);

    // Schedules a save of the index half a second from now, unless one is pending.
    void setNeedsSave();

    // Waits until the file work and index changes submitted so far have run (a scheduled
    // index save that is not due yet stays scheduled).
    void waitUntilIdle() const;
    // How many times the index file was written by this cache.
    int indexSaveCount() const;

    // The path of the key's file; empty for a refused key.
    std::string pathForKey(const std::string& key) const;

    // An object stored with setObject: it describes itself as a property-list value, and
    // T::initWithCoder makes a new object from that value (nullptr when it cannot).
    template <typename T>
    static constexpr bool Archivable = requires(const T& object, const base::Value& coded) {
        { object.encodeWithCoder() } -> std::convertible_to<base::Value>;
        { T::initWithCoder(coded) } -> std::convertible_to<std::shared_ptr<T>>;
    };

private:
    struct State;

    // Sets (interval > 0) or removes the key's expiry; a change that replaces the key's
    // file also drops the keys that name the same file.
    void updateIndex(const std::string& key, double interval, bool replacesFile);

    // Nothing when the value cannot be written as a property list.
    static std::optional<Data> archive(const base::Value& root);
    static base::Value unarchive(const Data& data);

    std::shared_ptr<State> m_state;
};

template <typename T>
void VXImageCache::setObject(const std::shared_ptr<T>& object, const std::string& key)
{
    setObject(object, key, defaultTimeoutInterval());
}

template <typename T>
void VXImageCache::setObject(const std::shared_ptr<T>& object, const std::string& key, double timeoutInterval)
{
    static_assert(Archivable<T>, "setObject needs encodeWithCoder() and T::initWithCoder(value)");
    if (!object) {
        setData(std::nullopt, key, timeoutInterval);
        return;
    }
    if (auto data = archive(object->encodeWithCoder())) setData(std::move(*data), key, timeoutInterval);
}

template <typename T>
std::shared_ptr<T> VXImageCache::objectForKey(const std::string& key) const
{
    static_assert(Archivable<T>, "objectForKey needs encodeWithCoder() and T::initWithCoder(value)");
    auto data = dataForKey(key);
    if (!data) return nullptr;
    base::Value root = unarchive(*data);
    if (root.isNull()) return nullptr;
    return T::initWithCoder(root);
}
