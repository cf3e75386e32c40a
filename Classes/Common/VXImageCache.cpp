#include "VXImageCache.h"

#include "Bundle.h"
#include "Clock.h"
#include "DispatchQueue.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "PropertyList.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <system_error>

#include <cstring>
#include <errno.h> // program_invocation_short_name
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

using base::DispatchQueue;
using base::FileManager;
using base::PropertyList;
using base::Value;

const std::string VXImageCache::kIndexFileName = "VXImageCache.plist";

namespace {

using Index = std::map<std::string, VXImageCache::Date>;

constexpr double kIndexSaveDelay = 0.5;
// 20 ms apart: a few seconds for another process to finish its own index save.
constexpr int kIndexLockAttempts = 150;
constexpr int kDiskLanes = 4;
const char* const kArchiverKey = "$archiver";
const char* const kArchiverName = "VXImageCache";
const char* const kRootKey = "root";

// The cache's current date. A manual clock's time is taken as seconds since the reference
// date, so tests decide every expiry exactly; otherwise it is the calendar time (the shared
// clock is monotonic and says nothing about dates that must survive a restart).
VXImageCache::Date currentDate()
{
    auto clock = base::Clock::shared();
    if (clock->isManual()) return VXImageCache::Date { clock->now() };
    return VXImageCache::Date::now();
}

// The file name of a key: every "/" becomes "_". A key that would not name a plain file
// inside the cache folder ("", ".", "..", one holding a NUL) and the index's own name get
// no file name.
std::optional<std::string> fileNameForKey(const std::string& key)
{
    if (key == VXImageCache::kIndexFileName) return std::nullopt;
    std::string name = key;
    std::replace(name.begin(), name.end(), '/', '_');
    if (!FileManager::isSafeFileName(name) || name == VXImageCache::kIndexFileName) return std::nullopt;
    return name;
}

// Sets or removes a key's expiry. A change that replaces the key's file also drops the
// other keys that name the same file ("a/b" and "a_b"), whose value is gone; `dropped`, when
// given, learns their names.
void applyChange(Index& index, const std::string& key, const std::optional<VXImageCache::Date>& expiry,
                 bool replacesFile, std::vector<std::string>* dropped = nullptr)
{
    if (replacesFile && key.find_first_of("/_") != std::string::npos) {
        const auto name = fileNameForKey(key);
        for (auto it = index.begin(); it != index.end();) {
            if (it->first != key && fileNameForKey(it->first) == name) {
                if (dropped) dropped->push_back(it->first);
                it = index.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (expiry) {
        index[key] = *expiry;
    } else {
        index.erase(key);
    }
}

Index readIndex(const std::string& path)
{
    Index index;
    if (!FileManager::fileExists(path)) return index;
    std::string error;
    auto plist = PropertyList::fromFile(path, &error);
    if (!plist || !plist->isDictionary()) {
        VXLogWarning("unreadable cache index ", path, ", starting empty: ", error);
        return index;
    }
    for (const auto& [key, value] : plist->asDictionary()) {
        if (value.isDate()) index[key] = value.asDate();
    }
    return index;
}

void removeFileIfPresent(const std::string& path)
{
    std::error_code code;
    if (fs::symlink_status(path, code).type() == fs::file_type::not_found) return;
    std::string error;
    if (!FileManager::removeItem(path, &error)) VXLogWarning("cannot remove cache file: ", error);
}

bool isValidUTF8(const VXImageCache::Data& bytes)
{
    size_t i = 0;
    const size_t n = bytes.size();
    while (i < n) {
        const uint8_t c = bytes[i];
        size_t extra = 0;
        uint32_t minimum = 0;
        uint32_t code = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, minimum = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        if (i + extra >= n) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = bytes[i + k];
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

// Everything the cache's queued work needs; the work holds it, so a cache may go away
// while its work is still queued.
struct VXImageCache::State {
    std::string directory;
    // Owns cacheInfo and needsSave; runs every change of the index and the index save.
    std::shared_ptr<DispatchQueue> cacheInfoQueue;
    // Guards frozenCacheInfo, which is replaced, never changed, inside it.
    std::shared_ptr<DispatchQueue> frozenCacheInfoQueue;
    // Write, copy and remove the entries' files. Each file belongs to one lane, so the work
    // on one file runs in the order it was asked for while different files go in parallel.
    std::vector<std::shared_ptr<DispatchQueue>> diskQueues;

    Index cacheInfo;
    bool needsSave = false;
    // The changes made here since the index was last saved: a key's new expiry, or none
    // when it left. A save applies them to the index on disk, which another process using
    // the same folder may have changed meanwhile.
    std::map<std::string, std::optional<Date>> unsavedChanges;
    std::shared_ptr<const Index> frozenCacheInfo = std::make_shared<Index>();

    std::atomic<double> defaultTimeoutInterval { kDefaultTimeoutInterval };
    std::atomic<int> indexSaveCount { 0 };

    std::string pathForName(const std::string& name) const { return (fs::path(directory) / name).string(); }
    std::string indexPath() const { return pathForName(kIndexFileName); }
    const std::shared_ptr<DispatchQueue>& diskQueueFor(const std::string& path) const
    {
        return diskQueues[std::hash<std::string> {}(path) % diskQueues.size()];
    }
    void waitForDiskQueues() const
    {
        for (const auto& queue : diskQueues) queue->sync([] { });
    }

    std::shared_ptr<const Index> snapshot() const
    {
        std::shared_ptr<const Index> result;
        frozenCacheInfoQueue->sync([&] { result = frozenCacheInfo; });
        return result;
    }

    // On cacheInfoQueue.
    void scheduleSave(const std::shared_ptr<State>& self)
    {
        if (needsSave) return;
        needsSave = true;
        std::weak_ptr<State> weak = self;
        cacheInfoQueue->after(kIndexSaveDelay, [weak] {
            if (auto state = weak.lock()) state->saveIfNeeded();
        });
    }

    // On cacheInfoQueue: a change of the index, kept for the next save.
    void change(const std::string& key, const std::optional<Date>& expiry, bool replacesFile)
    {
        std::vector<std::string> dropped;
        applyChange(cacheInfo, key, expiry, replacesFile, &dropped);
        for (const auto& other : dropped) unsavedChanges[other] = std::nullopt;
        unsavedChanges[key] = expiry;
    }

    // On cacheInfoQueue: every key leaves.
    void clear()
    {
        for (const auto& [key, expiry] : cacheInfo) unsavedChanges[key] = std::nullopt;
        cacheInfo.clear();
    }

    // On cacheInfoQueue. Several processes may share the folder (two instances of the
    // application): under an exclusive lock on the folder, the index on disk is read
    // again, this cache's changes since its last save are applied to it, and the result is
    // written atomically. It becomes this cache's index too, so keys stored by the other
    // process are found here as well. Without the lock (it cannot be had within a few
    // seconds) the save goes ahead all the same, merged with what was read.
    void saveIfNeeded()
    {
        if (!needsSave) return;
        const int folder = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        bool locked = false;
        for (int attempt = 0; folder >= 0 && attempt < kIndexLockAttempts; ++attempt) {
            if (::flock(folder, LOCK_EX | LOCK_NB) == 0) {
                locked = true;
                break;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (folder >= 0 && !locked) VXLogWarning("saving the cache index without holding its lock: ", std::strerror(errno));
        Index merged = FileManager::fileExists(indexPath()) ? readIndex(indexPath()) : Index();
        for (const auto& [key, expiry] : unsavedChanges) {
            if (expiry) {
                merged[key] = *expiry;
            } else {
                merged.erase(key);
            }
        }
        Value::Dictionary dictionary;
        for (const auto& [key, expiry] : merged) dictionary.emplace_hint(dictionary.end(), key, Value(expiry));
        std::string error;
        if (PropertyList::writeFile(Value(std::move(dictionary)), indexPath(), PropertyList::Format::XML, &error)) {
            unsavedChanges.clear();
            cacheInfo = std::move(merged);
            auto next = std::make_shared<const Index>(cacheInfo);
            frozenCacheInfoQueue->sync([&] { frozenCacheInfo = std::move(next); });
        } else {
            VXLogWarning("cannot save the cache index: ", error);
        }
        if (folder >= 0) ::close(folder); // and with it the lock
        ++indexSaveCount;
        needsSave = false;
    }
};

std::shared_ptr<VXImageCache> VXImageCache::globalCache()
{
    static std::once_flag once;
    static std::shared_ptr<VXImageCache>* shared = nullptr;
    std::call_once(once, [] { shared = new std::shared_ptr<VXImageCache>(std::make_shared<VXImageCache>()); });
    return *shared;
}

std::string VXImageCache::defaultCacheDirectory()
{
    const fs::path caches = FileManager::cachesDirectory();
    std::string identifier = base::Bundle::main().bundleIdentifier();
    if (!FileManager::isSafeFileName(identifier)) identifier = program_invocation_short_name;
    return (caches / identifier / "VXImageCache").string();
}

namespace {

// The folder that older versions used: <caches>/<process name>/VXImageCache.
void removeOldCacheFolder(const std::string& newDirectory)
{
    const std::string processName = program_invocation_short_name;
    if (!FileManager::isSafeFileName(processName)) return;
    const fs::path old = fs::path(FileManager::cachesDirectory()) / processName / "VXImageCache";
    std::error_code code;
    if (fs::equivalent(old, newDirectory, code)) return;
    if (FileManager::isDirectory(old.string())) removeFileIfPresent(old.string());
}

std::string preparedDefaultDirectory()
{
    std::string directory = VXImageCache::defaultCacheDirectory();
    removeOldCacheFolder(directory);
    return directory;
}

} // namespace

VXImageCache::VXImageCache()
    : VXImageCache(preparedDefaultDirectory())
{
}

VXImageCache::VXImageCache(const std::string& cacheDirectory)
    : m_state(std::make_shared<State>())
{
    State& state = *m_state;
    state.cacheInfoQueue = DispatchQueue::createSerial("VXImageCache.cacheInfo");
    state.frozenCacheInfoQueue = DispatchQueue::createSerial("VXImageCache.frozenCacheInfo");
    for (int lane = 0; lane < kDiskLanes; ++lane) {
        state.diskQueues.push_back(DispatchQueue::createSerial("VXImageCache.disk." + std::to_string(lane)));
    }
    state.directory = cacheDirectory;

    Index index = readIndex(state.indexPath());
    std::string error;
    if (!FileManager::createDirectory(cacheDirectory, true, &error)) {
        VXLogWarning("cannot create the cache folder: ", error);
    }

    // Start-up purge: expired keys leave the index and their files go. Another cache on
    // the same folder (a second instance of the application) may be writing entries its
    // index does not name yet, through temporary files, so a file that no key names is
    // removed only once it is older than a day: then it is a leftover of an interrupted
    // write or of a key that left the index. The index file itself is rewritten by the
    // next save.
    const Date now = currentDate();
    std::set<std::string> liveNames { kIndexFileName };
    std::vector<std::string> strays;
    for (auto it = index.begin(); it != index.end();) {
        const auto name = fileNameForKey(it->first);
        if (!name || it->second <= now) {
            if (name) strays.push_back(state.pathForName(*name));
            state.unsavedChanges[it->first] = std::nullopt;
            it = index.erase(it);
        } else {
            liveNames.insert(*name);
            ++it;
        }
    }
    // A name shared by an expired and a live key ("a/b" and "a_b") belongs to the live one.
    std::erase_if(strays, [&](const std::string& path) {
        return liveNames.count(fs::path(path).filename().string()) != 0;
    });
    const auto staleBefore = fs::file_time_type::clock::now() - std::chrono::hours(24);
    std::error_code code;
    for (fs::directory_iterator entry(cacheDirectory, code), end; !code && entry != end; entry.increment(code)) {
        const auto type = entry->symlink_status(code).type();
        if (type != fs::file_type::regular && type != fs::file_type::symlink) continue;
        const std::string name = entry->path().filename().string();
        if (liveNames.count(name) != 0) continue;
        std::error_code timeCode;
        const auto modified = fs::symlink_status(entry->path(), timeCode).type() == fs::file_type::symlink
            ? fs::file_time_type::min()
            : fs::last_write_time(entry->path(), timeCode);
        if (!timeCode && modified < staleBefore) strays.push_back(entry->path().string());
    }
    std::sort(strays.begin(), strays.end());
    strays.erase(std::unique(strays.begin(), strays.end()), strays.end());
    for (const auto& path : strays) removeFileIfPresent(path);
    // Keys whose file is gone can never be read again.
    for (auto it = index.begin(); it != index.end();) {
        if (!FileManager::fileExists(state.pathForName(*fileNameForKey(it->first)))) {
            state.unsavedChanges[it->first] = std::nullopt;
            it = index.erase(it);
        } else {
            ++it;
        }
    }

    state.cacheInfo = index;
    state.frozenCacheInfo = std::make_shared<const Index>(std::move(index));
}

VXImageCache::~VXImageCache()
{
    m_state->waitForDiskQueues();
    m_state->cacheInfoQueue->sync([state = m_state.get()] { state->saveIfNeeded(); });
}

const std::string& VXImageCache::directory() const { return m_state->directory; }

double VXImageCache::defaultTimeoutInterval() const { return m_state->defaultTimeoutInterval; }

void VXImageCache::setDefaultTimeoutInterval(double interval) { m_state->defaultTimeoutInterval = interval; }

std::string VXImageCache::pathForKey(const std::string& key) const
{
    const auto name = fileNameForKey(key);
    return name ? m_state->pathForName(*name) : std::string();
}

void VXImageCache::setCacheTimeoutInterval(double interval, const std::string& key)
{
    if (!fileNameForKey(key)) return;
    updateIndex(key, interval, false);
}

// The index update behind every store, removal and expiry change: the snapshot changes at
// once (readers see it when the call returns), and the index changes on its queue in the
// same order, because the index work is submitted while the snapshot queue is held.
void VXImageCache::updateIndex(const std::string& key, double interval, bool replacesFile)
{
    auto state = m_state;
    std::optional<VXImageCache::Date> expiry;
    if (interval > 0) expiry = VXImageCache::Date { currentDate().secondsSinceReferenceDate + interval };
    state->frozenCacheInfoQueue->sync([&] {
        auto next = std::make_shared<Index>(*state->frozenCacheInfo);
        applyChange(*next, key, expiry, replacesFile);
        state->frozenCacheInfo = std::move(next);
        state->cacheInfoQueue->async([state, key, expiry, replacesFile] {
            state->change(key, expiry, replacesFile);
            state->scheduleSave(state);
        });
    });
}

void VXImageCache::setData(std::optional<Data> data, const std::string& key)
{
    setData(std::move(data), key, defaultTimeoutInterval());
}

void VXImageCache::setData(std::optional<Data> data, const std::string& key, double timeoutInterval)
{
    if (!data) {
        // A null value leaves no entry behind, so no older value of the key is served again.
        removeCacheForKey(key);
        return;
    }
    const std::string path = pathForKey(key);
    if (path.empty()) return;
    m_state->diskQueueFor(path)->async([path, data = std::move(*data)] {
        std::string error;
        if (!FileManager::writeAtomically(path, data, &error)) VXLogWarning("cannot write cache file: ", error);
    });
    updateIndex(key, timeoutInterval, true);
}

void VXImageCache::setString(std::optional<std::string> string, const std::string& key)
{
    setString(std::move(string), key, defaultTimeoutInterval());
}

void VXImageCache::setString(std::optional<std::string> string, const std::string& key, double timeoutInterval)
{
    if (!string) {
        setData(std::nullopt, key, timeoutInterval);
        return;
    }
    setData(Data(string->begin(), string->end()), key, timeoutInterval);
}

void VXImageCache::setImage(const gfx::Image& image, const std::string& key)
{
    setImage(image, key, defaultTimeoutInterval());
}

void VXImageCache::setImage(const gfx::Image& image, const std::string& key, double timeoutInterval)
{
    std::optional<Data> tiff;
    if (!image.isEmpty()) {
        gfx::ImageDestinationOptions options;
        const auto format = image.format();
        options.bitsPerSample
            = format == gfx::PixelFormat::RGBA16 || format == gfx::PixelFormat::RGBAFloat32 ? 16 : 8;
        options.dpi = 72.0 * image.backingScale();
        auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::TIFF);
        if (destination) {
            destination->addImage(image, options);
            if (destination->finalize()) {
                tiff = destination->data();
            } else {
                VXLogWarning("cannot encode an image for the cache: ", destination->errorMessage());
            }
        }
    }
    // An image without a TIFF form is a null value.
    setData(std::move(tiff), key, timeoutInterval);
}

void VXImageCache::setPlist(const base::Value& plist, const std::string& key)
{
    setPlist(plist, key, defaultTimeoutInterval());
}

void VXImageCache::setPlist(const base::Value& plist, const std::string& key, double timeoutInterval)
{
    if (plist.isNull()) {
        setData(std::nullopt, key, timeoutInterval);
        return;
    }
    std::string error;
    auto data = PropertyList::toData(plist, PropertyList::Format::Binary, &error);
    if (!data) {
        VXLogWarning("cannot cache a property list for ", key, ": ", error);
        return;
    }
    setData(std::move(*data), key, timeoutInterval);
}

void VXImageCache::copyFilePath(const std::string& path, const std::string& key)
{
    copyFilePath(path, key, defaultTimeoutInterval());
}

void VXImageCache::copyFilePath(const std::string& path, const std::string& key, double timeoutInterval)
{
    const std::string destination = pathForKey(key);
    if (destination.empty()) return;
    // Read and written atomically, so the copy replaces an older entry whole.
    m_state->diskQueueFor(destination)->async([path, destination] {
        std::string error;
        auto bytes = FileManager::readFile(path, &error);
        if (!bytes || !FileManager::writeAtomically(destination, *bytes, &error)) {
            VXLogWarning("cannot copy a file into the cache: ", error);
        }
    });
    updateIndex(key, timeoutInterval, true);
}

void VXImageCache::removeCacheForKey(const std::string& key)
{
    const std::string path = pathForKey(key);
    if (path.empty()) return;
    m_state->diskQueueFor(path)->async([path] { removeFileIfPresent(path); });
    updateIndex(key, 0, true);
}

bool VXImageCache::hasCacheForKey(const std::string& key) const
{
    const std::string path = pathForKey(key);
    if (path.empty()) return false;
    const auto snapshot = m_state->snapshot();
    const auto it = snapshot->find(key);
    if (it == snapshot->end() || it->second < currentDate()) return false;
    return FileManager::fileExists(path);
}

std::optional<VXImageCache::Date> VXImageCache::dateForKey(const std::string& key) const
{
    const auto snapshot = m_state->snapshot();
    const auto it = snapshot->find(key);
    if (it == snapshot->end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> VXImageCache::allKeys() const
{
    const auto snapshot = m_state->snapshot();
    std::vector<std::string> keys;
    keys.reserve(snapshot->size());
    for (const auto& entry : *snapshot) keys.push_back(entry.first);
    return keys;
}

std::optional<VXImageCache::Data> VXImageCache::dataForKey(const std::string& key) const
{
    if (!hasCacheForKey(key)) return std::nullopt;
    return FileManager::readFile(pathForKey(key));
}

std::optional<std::string> VXImageCache::stringForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data || !isValidUTF8(*data)) return std::nullopt;
    return std::string(data->begin(), data->end());
}

gfx::Image VXImageCache::imageForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data) return {};
    auto source = gfx::ImageSource::createWithData(std::move(*data));
    gfx::Image image = source->createImage();
    // The resolution carries the backing scale (72 dots per inch is one pixel per point).
    const double dpi = source->properties().dpiWidth;
    if (!image.isEmpty() && dpi > 0) image.setBackingScale(dpi / 72.0);
    return image;
}

base::Value VXImageCache::plistForKey(const std::string& key) const
{
    auto data = dataForKey(key);
    if (!data) return {};
    auto value = PropertyList::fromData(*data);
    return value ? *value : Value();
}

std::optional<VXImageCache::Data> VXImageCache::archive(const base::Value& root)
{
    Value::Dictionary archive;
    archive.emplace(kArchiverKey, Value(kArchiverName));
    archive.emplace(kRootKey, root);
    std::string error;
    auto data = PropertyList::toData(Value(std::move(archive)), PropertyList::Format::Binary, &error);
    if (!data) VXLogWarning("cannot archive an object for the cache: ", error);
    return data;
}

base::Value VXImageCache::unarchive(const Data& data)
{
    auto archive = PropertyList::fromData(data);
    if (!archive || (*archive)[kArchiverKey].asString() != kArchiverName) return {};
    return (*archive)[kRootKey];
}

void VXImageCache::clearCache() { clearCacheWithCompletion({}); }

void VXImageCache::clearCacheWithCompletion(std::function<void()> completion)
{
    auto state = m_state;
    state->frozenCacheInfoQueue->sync([&] {
        // Each file is removed on its disk lane, after the writes asked for before the clear
        // and before those asked for after it; the completion follows on the index queue.
        std::map<const DispatchQueue*, std::pair<std::shared_ptr<DispatchQueue>, std::vector<std::string>>> lanes;
        for (const auto& entry : *state->frozenCacheInfo) {
            std::string path = state->pathForName(*fileNameForKey(entry.first));
            const auto& queue = state->diskQueueFor(path);
            auto& lane = lanes[queue.get()];
            lane.first = queue;
            lane.second.push_back(std::move(path));
        }
        state->frozenCacheInfo = std::make_shared<Index>();
        base::DispatchGroup group;
        group.async(state->cacheInfoQueue, [state] {
            state->clear();
            state->scheduleSave(state);
        });
        for (auto& [key, lane] : lanes) {
            group.async(lane.first, [paths = std::move(lane.second)] {
                for (const auto& path : paths) removeFileIfPresent(path);
            });
        }
        if (completion) group.notify(state->cacheInfoQueue, std::move(completion));
    });
}

void VXImageCache::setNeedsSave()
{
    auto state = m_state;
    state->cacheInfoQueue->async([state] { state->scheduleSave(state); });
}

void VXImageCache::waitUntilIdle() const
{
    m_state->cacheInfoQueue->sync([] { });
    m_state->waitForDiskQueues();
    m_state->cacheInfoQueue->sync([] { });
}

int VXImageCache::indexSaveCount() const { return m_state->indexSaveCount; }
