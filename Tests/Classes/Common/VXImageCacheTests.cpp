#include "Common/VXImageCache.h"
#include "RowName.h"

#include "Clock.h"
#include "FileManager.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using base::FileManager;
using base::Value;
using Data = VXImageCache::Data;

namespace {

// The manual clock's time is the cache's date in seconds since the reference date.
constexpr double kStart = 800000000.0;

void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string readText(const std::string& path)
{
    auto data = FileManager::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<missing>");
}

// Sets an environment variable for the life of the guard.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::string& value)
        : m_name(name)
    {
        if (const char* previous = std::getenv(name)) m_previous = previous;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnvironment()
    {
        if (m_previous) {
            setenv(m_name, m_previous->c_str(), 1);
        } else {
            unsetenv(m_name);
        }
    }

private:
    const char* m_name;
    std::optional<std::string> m_previous;
};

// A small object that archives itself for setObject.
class CachedThing : public base::Object {
public:
    CachedThing(std::string name, int64_t count)
        : name(std::move(name))
        , count(count)
    {
    }

    base::Value encodeWithCoder() const
    {
        Value::Dictionary coded;
        coded.emplace("name", Value(name));
        coded.emplace("count", Value(count));
        return Value(std::move(coded));
    }
    static std::shared_ptr<CachedThing> initWithCoder(const base::Value& coded)
    {
        if (!coded["name"].isString() || !coded["count"].isInteger()) return nullptr;
        return std::make_shared<CachedThing>(coded["name"].asString(), coded["count"].asInt());
    }

    std::string name;
    int64_t count;
};

class VXImageCacheTests : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock = std::make_shared<base::ManualClock>(kStart);
        base::Clock::setShared(clock);
        root = FileManager::makeTemporaryDirectory("vximagecache-");
        ASSERT_FALSE(root.empty());
        directory = root + "/cache";
    }

    void TearDown() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        std::error_code code;
        fs::remove_all(root, code);
    }

    std::shared_ptr<VXImageCache> makeCache() { return std::make_shared<VXImageCache>(directory); }

    // Lets the delayed index save (and everything before it) run.
    void saveIndex(const std::shared_ptr<VXImageCache>& cache)
    {
        cache->waitUntilIdle();
        base::RunLoop::main().advance(0.5);
        cache->waitUntilIdle();
    }

    std::string indexPath() const { return directory + "/" + VXImageCache::kIndexFileName; }

    // The index file as written: key -> seconds since the reference date.
    std::map<std::string, double> indexOnDisk() const
    {
        std::map<std::string, double> result;
        auto plist = base::PropertyList::fromFile(indexPath());
        if (!plist) return result;
        for (const auto& [key, value] : plist->asDictionary()) result[key] = value.asDate().secondsSinceReferenceDate;
        return result;
    }

    std::shared_ptr<base::ManualClock> clock;
    std::string root;
    std::string directory;
};

TEST_F(VXImageCacheTests, EveryValueKindRoundTrips)
{
    auto cache = makeCache();
    const Data raw { 0x00, 0xff, 0x10, 0x0a };
    cache->setData(raw, "raw");
    cache->setString(std::string("Grüße, 世界"), "text");
    Value::Dictionary plist;
    plist.emplace("when", Value(Value::Date { 1234.5 }));
    plist.emplace("list", Value(Value::Array { Value(1), Value("two"), Value(Data { 3 }) }));
    cache->setPlist(Value(plist), "plist");
    cache->setObject(std::make_shared<CachedThing>("thumb", 42), "object");
    const std::string source = root + "/source.bin";
    writeFile(source, "copied bytes");
    cache->copyFilePath(source, "file");
    cache->waitUntilIdle();

    EXPECT_EQ(cache->dataForKey("raw"), raw);
    EXPECT_EQ(cache->stringForKey("text"), "Grüße, 世界");
    EXPECT_EQ(cache->plistForKey("plist"), Value(plist));
    auto thing = cache->objectForKey<CachedThing>("object");
    ASSERT_TRUE(thing);
    EXPECT_EQ(thing->name, "thumb");
    EXPECT_EQ(thing->count, 42);
    EXPECT_EQ(cache->stringForKey("file"), "copied bytes");

    // One file per key holding exactly the value's bytes; "/" becomes "_" in its name.
    cache->setString(std::string("nested"), "preset/42/thumb");
    cache->waitUntilIdle();
    EXPECT_EQ(readText(directory + "/preset_42_thumb"), "nested");
    EXPECT_EQ(readText(directory + "/raw"), std::string("\x00\xff\x10\x0a", 4));
    // The property list is stored in the binary format.
    Data stored = *FileManager::readFile(directory + "/plist");
    EXPECT_EQ(std::string(stored.begin(), stored.begin() + 6), "bplist");
}

TEST_F(VXImageCacheTests, ImagesRoundTripAsTIFF)
{
    auto cache = makeCache();
    gfx::Image eight(3, 2, gfx::PixelFormat::RGBA8, 2.0);
    gfx::Image sixteen(2, 2, gfx::PixelFormat::RGBA16);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            uint8_t* p = eight.mutableRow(y) + x * 4;
            p[0] = uint8_t(40 * x), p[1] = uint8_t(100 * y), p[2] = 7, p[3] = 255;
        }
        for (int x = 0; x < 2; ++x) {
            uint16_t* p = sixteen.mutableRow16(y) + x * 4;
            p[0] = uint16_t(1000 + x), p[1] = uint16_t(30000 * y + 1), p[2] = 65535, p[3] = 65535;
        }
    }
    cache->setImage(eight, "eight");
    cache->setImage(sixteen, "sixteen");
    cache->waitUntilIdle();

    const std::string magic = readText(directory + "/eight").substr(0, 4);
    EXPECT_TRUE(magic == std::string("II*\0", 4) || magic == std::string("MM\0*", 4)); // a TIFF file
    gfx::Image read8 = cache->imageForKey("eight");
    ASSERT_FALSE(read8.isEmpty());
    EXPECT_TRUE(read8.converted(gfx::PixelFormat::RGBA8).hasSamePixels(eight));
    EXPECT_EQ(read8.backingScale(), 2.0);
    gfx::Image read16 = cache->imageForKey("sixteen");
    ASSERT_FALSE(read16.isEmpty());
    EXPECT_TRUE(read16.converted(gfx::PixelFormat::RGBA16).hasSamePixels(sixteen));
}

TEST_F(VXImageCacheTests, ReadsGiveNothingForMissingOrUndecodableValues)
{
    auto cache = makeCache();
    cache->setData(Data { 0xff, 0xfe, 0x00 }, "binary");
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->dataForKey("missing"));
    EXPECT_FALSE(cache->stringForKey("binary")); // not UTF-8
    EXPECT_TRUE(cache->plistForKey("binary").isNull());
    EXPECT_FALSE(cache->objectForKey<CachedThing>("binary"));
    EXPECT_TRUE(cache->imageForKey("binary").isEmpty());
}

TEST_F(VXImageCacheTests, APropertyListThatCannotBeWrittenStoresNothing)
{
    auto cache = makeCache();
    Value good = Value(Value::Array { Value(1) });
    cache->setPlist(good, "settings");
    cache->waitUntilIdle();
    const auto expiry = cache->dateForKey("settings");

    clock->advance(100);
    Value bad = Value(Value::Array { Value(std::make_shared<CachedThing>("x", 1)) });
    cache->setPlist(bad, "settings");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->plistForKey("settings"), good);
    EXPECT_EQ(cache->dateForKey("settings"), expiry);
}

TEST_F(VXImageCacheTests, AnEntryExpiresAfterItsDeadline)
{
    auto cache = makeCache();
    cache->setString(std::string("v"), "key", 10);
    cache->setString(std::string("v"), "default");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->dateForKey("key")->secondsSinceReferenceDate, kStart + 10);
    EXPECT_EQ(cache->dateForKey("default")->secondsSinceReferenceDate, kStart + 86400);

    clock->advance(9.5);
    EXPECT_TRUE(cache->hasCacheForKey("key"));
    clock->advance(0.5); // exactly at the deadline: still served
    EXPECT_TRUE(cache->hasCacheForKey("key"));
    EXPECT_EQ(cache->stringForKey("key"), "v");
    clock->advance(0.001);
    EXPECT_FALSE(cache->hasCacheForKey("key"));
    EXPECT_FALSE(cache->stringForKey("key"));
    EXPECT_TRUE(cache->hasCacheForKey("default"));
}

TEST_F(VXImageCacheTests, ExpiryChangesAndZeroIntervals)
{
    auto cache = makeCache();
    cache->setString(std::string("v"), "key", 10);
    cache->waitUntilIdle();
    cache->setCacheTimeoutInterval(100, "key");
    clock->advance(50);
    EXPECT_TRUE(cache->hasCacheForKey("key"));

    // Zero or less takes the key out of the index; the stored file alone is not an entry.
    cache->setCacheTimeoutInterval(0, "key");
    EXPECT_FALSE(cache->hasCacheForKey("key"));
    EXPECT_FALSE(cache->dateForKey("key"));

    cache->setString(std::string("w"), "zero", 0);
    cache->waitUntilIdle();
    EXPECT_EQ(readText(directory + "/zero"), "w");
    EXPECT_FALSE(cache->hasCacheForKey("zero"));

    cache->setDefaultTimeoutInterval(5);
    cache->setString(std::string("x"), "short");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->dateForKey("short")->secondsSinceReferenceDate, clock->now() + 5);
}

TEST_F(VXImageCacheTests, ManyStoresWithinHalfASecondMakeOneIndexWrite)
{
    auto cache = makeCache();
    for (int i = 0; i < 20; ++i) cache->setString(std::to_string(i), "key" + std::to_string(i), 60 + i);
    cache->removeCacheForKey("key19");
    EXPECT_EQ(cache->allKeys().size(), 19u); // every store is visible at once
    cache->waitUntilIdle();
    base::RunLoop::main().advance(0.4);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->indexSaveCount(), 0);
    EXPECT_FALSE(FileManager::fileExists(indexPath()));

    base::RunLoop::main().advance(0.1);
    cache->waitUntilIdle();
    EXPECT_EQ(cache->indexSaveCount(), 1);
    auto index = indexOnDisk();
    ASSERT_EQ(index.size(), 19u);
    EXPECT_EQ(index["key0"], kStart + 60);
    EXPECT_EQ(index["key18"], kStart + 78);
    // The index is a standard XML property list.
    EXPECT_NE(readText(indexPath()).find("<plist"), std::string::npos);

    // Later changes make a later write of their own.
    cache->setString(std::string("late"), "late");
    saveIndex(cache);
    EXPECT_EQ(cache->indexSaveCount(), 2);
    EXPECT_EQ(indexOnDisk().count("late"), 1u);
}

TEST_F(VXImageCacheTests, EntriesSurviveANewCacheOnTheSameFolder)
{
    {
        // Going away before the delayed save is due still writes the index.
        auto cache = makeCache();
        cache->setString(std::string("kept"), "a/b", 100);
    }
    auto reopened = makeCache();
    EXPECT_EQ(reopened->stringForKey("a/b"), "kept");
    EXPECT_EQ(reopened->dateForKey("a/b")->secondsSinceReferenceDate, kStart + 100);
}

void ageByTwoDays(const std::string& path)
{
    fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(48));
}

TEST_F(VXImageCacheTests, StartUpPurgesExpiredEntriesAndStaleFilesTheIndexDoesNotName)
{
    {
        auto cache = makeCache();
        cache->setString(std::string("expires now"), "due", 10);
        cache->setString(std::string("expired"), "old", 5);
        cache->setString(std::string("live"), "live", 11);
        saveIndex(cache);
    }
    writeFile(directory + "/stray", "no key names me");
    writeFile(directory + "/.live.tmp-abc123", "an interrupted write");
    ageByTwoDays(directory + "/stray");
    ageByTwoDays(directory + "/.live.tmp-abc123");
    writeFile(directory + "/fresh", "written a moment ago by someone else");
    clock->advanceTo(kStart + 10); // "due" expires exactly now

    auto cache = makeCache();
    EXPECT_EQ(cache->allKeys(), std::vector<std::string> { "live" });
    EXPECT_FALSE(FileManager::fileExists(directory + "/due"));
    EXPECT_FALSE(FileManager::fileExists(directory + "/old"));
    EXPECT_FALSE(FileManager::fileExists(directory + "/stray"));
    EXPECT_FALSE(FileManager::fileExists(directory + "/.live.tmp-abc123"));
    EXPECT_TRUE(FileManager::fileExists(directory + "/fresh"));
    EXPECT_EQ(cache->stringForKey("live"), "live");
    // The purge itself does not rewrite the index; the next save does.
    EXPECT_EQ(indexOnDisk().size(), 3u);
    cache->setNeedsSave();
    saveIndex(cache);
    EXPECT_EQ(indexOnDisk().size(), 1u);
}

// A second instance of the application opens the same folder while the first has entries
// its saved index does not name yet and a write in flight: the newcomer leaves them alone.
TEST_F(VXImageCacheTests, ASecondCacheOnTheSameFolderKeepsTheFirstOnesFreshFiles)
{
    auto first = makeCache();
    first->setString(std::string("older"), "saved", 100);
    saveIndex(first);
    first->setString(std::string("fresh value"), "fresh", 100);
    first->waitUntilIdle(); // the file is there; the index save is still 0.5 s away
    ASSERT_EQ(indexOnDisk().count("fresh"), 0u);
    writeFile(directory + "/.fresh.tmp-in-flight", "half a write");

    auto second = makeCache();
    EXPECT_EQ(second->allKeys(), std::vector<std::string> { "saved" });
    EXPECT_TRUE(FileManager::fileExists(directory + "/.fresh.tmp-in-flight"));
    EXPECT_EQ(first->stringForKey("fresh"), "fresh value");
    EXPECT_EQ(first->stringForKey("saved"), "older");
}

// Two instances of the application on one cache folder: neither's index save loses the
// other's keys, and each comes to find the entries the other stored.
TEST_F(VXImageCacheTests, TwoCachesOnOneFolderKeepEachOthersKeys)
{
    using Keys = std::vector<std::string>;
    auto keysOnDisk = [&] {
        Keys keys;
        for (const auto& [key, expiry] : indexOnDisk()) keys.push_back(key);
        return keys;
    };
    auto first = makeCache();
    auto second = makeCache();
    first->setString(std::string("one"), "a", 100);
    saveIndex(first);
    second->setString(std::string("two"), "b", 100);
    saveIndex(second);
    EXPECT_EQ(keysOnDisk(), (Keys { "a", "b" }));
    EXPECT_EQ(second->stringForKey("a"), "one");

    // A removal stays removed when the other cache saves what it knows.
    first->removeCacheForKey("a");
    saveIndex(first);
    EXPECT_EQ(first->stringForKey("b"), "two");
    second->setString(std::string("three"), "c", 100);
    saveIndex(second);
    EXPECT_EQ(keysOnDisk(), (Keys { "b", "c" }));
    EXPECT_FALSE(second->hasCacheForKey("a"));

    // A third instance starts from the whole index.
    auto third = makeCache();
    EXPECT_EQ(third->allKeys(), (Keys { "b", "c" }));
}

TEST_F(VXImageCacheTests, StartUpDropsKeysWhoseFileIsGone)
{
    {
        auto cache = makeCache();
        cache->setString(std::string("x"), "gone");
        cache->setString(std::string("y"), "here");
        saveIndex(cache);
    }
    fs::remove(directory + "/gone");
    auto cache = makeCache();
    EXPECT_EQ(cache->allKeys(), std::vector<std::string> { "here" });
}

TEST_F(VXImageCacheTests, AMissingOrUnreadableIndexStartsEmpty)
{
    fs::create_directories(directory);
    writeFile(indexPath(), "not a property list");
    auto cache = makeCache();
    EXPECT_TRUE(cache->allKeys().empty());
    cache->setString(std::string("v"), "first");
    saveIndex(cache);
    EXPECT_EQ(indexOnDisk().count("first"), 1u);

    fs::remove_all(directory);
    auto fresh = makeCache();
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fresh->allKeys().empty());
}

TEST_F(VXImageCacheTests, RemovalAndClear)
{
    auto cache = makeCache();
    cache->setString(std::string("1"), "one");
    cache->setString(std::string("2"), "two");
    cache->setString(std::string("3"), "three");
    cache->waitUntilIdle();

    cache->removeCacheForKey("one");
    EXPECT_FALSE(cache->hasCacheForKey("one")); // at once, before the file is gone
    cache->waitUntilIdle();
    EXPECT_FALSE(FileManager::fileExists(directory + "/one"));

    std::atomic<bool> ranOnMainThread { true };
    std::atomic<bool> done { false };
    std::vector<std::string> keysSeen { "unset" };
    const auto mainThread = std::this_thread::get_id();
    cache->clearCacheWithCompletion([&] {
        ranOnMainThread = std::this_thread::get_id() == mainThread;
        keysSeen = cache->allKeys();
        done = true;
    });
    cache->waitUntilIdle();
    ASSERT_TRUE(done);
    EXPECT_FALSE(ranOnMainThread);
    EXPECT_TRUE(keysSeen.empty());
    EXPECT_FALSE(cache->hasCacheForKey("two"));
    EXPECT_FALSE(FileManager::fileExists(directory + "/two"));
    EXPECT_FALSE(FileManager::fileExists(directory + "/three"));

    // A store made right after a clear survives it.
    cache->setString(std::string("4"), "four");
    cache->clearCache();
    cache->setString(std::string("5"), "five");
    cache->waitUntilIdle();
    EXPECT_FALSE(cache->hasCacheForKey("four"));
    EXPECT_EQ(cache->stringForKey("five"), "5");
}

TEST_F(VXImageCacheTests, StoresFromSeveralThreadsAllLand)
{
    auto cache = makeCache();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([cache, t] {
            for (int i = 0; i < 25; ++i) {
                const std::string key = "t" + std::to_string(t) + "/" + std::to_string(i);
                cache->setString(key, key);
                cache->hasCacheForKey(key);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    cache->waitUntilIdle();
    EXPECT_EQ(cache->allKeys().size(), 100u);
    EXPECT_EQ(cache->stringForKey("t3/24"), "t3/24");
    saveIndex(cache);
    EXPECT_EQ(indexOnDisk().size(), 100u);
}

TEST_F(VXImageCacheTests, TheLastOfManyStoresToOneKeyWins)
{
    auto cache = makeCache();
    for (int i = 0; i < 20; ++i) cache->setString(std::to_string(i), "key");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->stringForKey("key"), "19");
}

// Keys that name no plain file inside the cache folder are refused by every operation;
// removing one must not delete the folder or its parent.
class VXImageCacheUnsafeKeyTests : public VXImageCacheTests, public ::testing::WithParamInterface<std::string> { };

TEST_P(VXImageCacheUnsafeKeyTests, NeverTouchesAnythingOutsideItsEntries)
{
    auto cache = makeCache();
    cache->setString(std::string("safe"), "neighbour");
    cache->waitUntilIdle();
    writeFile(root + "/sentinel", "parent content");
    const std::string source = root + "/source";
    writeFile(source, "copied");

    const std::string key = GetParam();
    cache->setString(std::string("x"), key);
    cache->copyFilePath(source, key);
    cache->removeCacheForKey(key);
    cache->waitUntilIdle();
    cache->setCacheTimeoutInterval(10, key);

    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_EQ(readText(root + "/sentinel"), "parent content");
    EXPECT_EQ(cache->stringForKey("neighbour"), "safe");
    EXPECT_FALSE(cache->hasCacheForKey(key));
    EXPECT_FALSE(cache->dataForKey(key));
    EXPECT_TRUE(cache->pathForKey(key).empty());
    EXPECT_EQ(cache->allKeys(), std::vector<std::string> { "neighbour" });
}

INSTANTIATE_TEST_SUITE_P(Keys, VXImageCacheUnsafeKeyTests,
                         ::testing::Values(std::string(), std::string("."), std::string(".."),
                                           std::string("a\0b", 3), std::string("VXImageCache.plist")),
                         [](const auto& info) {
                             // Spell out the characters the key is about, which a test name cannot hold.
                             std::string spelled;
                             for (char c : info.param)
                                 spelled += c == '.' ? std::string("Dot") : c == '\0' ? std::string("Nul") : std::string(1, c);
                             return spelled.empty() ? std::string("Empty") : solvane_test::rowName(spelled);
                         });

TEST_F(VXImageCacheTests, KeysWithSlashesStayInsideTheFolder)
{
    auto cache = makeCache();
    cache->setString(std::string("v"), "../../escape");
    cache->setString(std::string("w"), "/");
    cache->waitUntilIdle();
    EXPECT_EQ(readText(directory + "/.._.._escape"), "v");
    EXPECT_EQ(readText(directory + "/_"), "w");
    EXPECT_FALSE(fs::exists(root + "/escape"));
}

TEST_F(VXImageCacheTests, CopyingAFileOverTheIndexNameIsRefused)
{
    auto cache = makeCache();
    const std::string source = root + "/source";
    writeFile(source, "not an index");
    cache->copyFilePath(source, VXImageCache::kIndexFileName);
    cache->waitUntilIdle();
    EXPECT_FALSE(FileManager::fileExists(indexPath()));
    EXPECT_TRUE(cache->allKeys().empty());

    cache->setString(std::string("v"), "key");
    saveIndex(cache);
    cache->copyFilePath(source, VXImageCache::kIndexFileName);
    cache->removeCacheForKey(VXImageCache::kIndexFileName);
    cache->waitUntilIdle();
    EXPECT_EQ(indexOnDisk().count("key"), 1u);
    EXPECT_EQ(cache->allKeys(), std::vector<std::string> { "key" });
}

TEST_F(VXImageCacheTests, CopyingAFileOverAnEntryReplacesItsBytes)
{
    auto cache = makeCache();
    cache->setString(std::string("old bytes"), "entry");
    cache->waitUntilIdle();
    const std::string source = root + "/new";
    writeFile(source, "new bytes");
    cache->copyFilePath(source, "entry");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->stringForKey("entry"), "new bytes");
    EXPECT_EQ(readText(source), "new bytes");

    // A copy that fails keeps the old value.
    cache->copyFilePath(root + "/does-not-exist", "entry");
    cache->waitUntilIdle();
    EXPECT_EQ(cache->stringForKey("entry"), "new bytes");
}

// Storing a null value of any kind must not leave an older file of the key to be served.
TEST_F(VXImageCacheTests, StoringANullValueRemovesTheEntry)
{
    const std::vector<std::pair<const char*, std::function<void(VXImageCache&, const std::string&)>>> nulls {
        { "data", [](VXImageCache& c, const std::string& k) { c.setData(std::nullopt, k); } },
        { "string", [](VXImageCache& c, const std::string& k) { c.setString(std::nullopt, k); } },
        { "image", [](VXImageCache& c, const std::string& k) { c.setImage(gfx::Image(), k); } },
        { "plist", [](VXImageCache& c, const std::string& k) { c.setPlist(Value(), k); } },
        { "object", [](VXImageCache& c, const std::string& k) { c.setObject(std::shared_ptr<CachedThing>(), k); } },
    };
    auto cache = makeCache();
    for (const auto& [kind, storeNull] : nulls) {
        SCOPED_TRACE(kind);
        cache->setString(std::string("older value"), "key");
        cache->waitUntilIdle();
        storeNull(*cache, "key");
        cache->waitUntilIdle();
        EXPECT_FALSE(cache->hasCacheForKey("key"));
        EXPECT_FALSE(cache->stringForKey("key"));
        EXPECT_FALSE(FileManager::fileExists(directory + "/key"));
    }
}

TEST_F(VXImageCacheTests, AKeyWithUnderscoreReplacesTheSlashKeyOfTheSameFile)
{
    auto cache = makeCache();
    cache->setString(std::string("first"), "preset/1");
    cache->waitUntilIdle();
    cache->setString(std::string("second"), "preset_1");
    cache->waitUntilIdle();

    EXPECT_EQ(cache->stringForKey("preset_1"), "second");
    EXPECT_FALSE(cache->hasCacheForKey("preset/1"));
    EXPECT_FALSE(cache->stringForKey("preset/1"));
    EXPECT_EQ(cache->allKeys(), std::vector<std::string> { "preset_1" });

    // The index on disk agrees, and removing one spelling leaves neither behind.
    saveIndex(cache);
    EXPECT_EQ(indexOnDisk().count("preset/1"), 0u);
    cache->setString(std::string("third"), "preset/1");
    cache->removeCacheForKey("preset_1");
    cache->waitUntilIdle();
    EXPECT_TRUE(cache->allKeys().empty());
    EXPECT_FALSE(FileManager::fileExists(directory + "/preset_1"));
}

TEST_F(VXImageCacheTests, TheDefaultCacheLivesUnderTheBundleIdentifierAndDropsTheOldFolder)
{
    const std::string caches = root + "/caches";
    ScopedEnvironment cacheHome("XDG_CACHE_HOME", caches);

    // The main bundle, unless an earlier test in this process already looked it up.
    const std::string bundle = root + "/Test.app";
    fs::create_directories(bundle + "/Contents");
    Value::Dictionary info;
    info.emplace("CFBundleIdentifier", Value("com.example.cache-tests"));
    ASSERT_TRUE(base::PropertyList::writeFile(Value(info), bundle + "/Contents/Info.plist",
                                              base::PropertyList::Format::XML));
    ScopedEnvironment mainBundle("SOLVANE_APP_BUNDLE", bundle);

    const std::string oldFolder = caches + "/" + program_invocation_short_name + "/VXImageCache";
    const std::string expected = VXImageCache::defaultCacheDirectory();
    if (expected == oldFolder) GTEST_SKIP() << "the main bundle has no identifier of its own here";
    fs::create_directories(oldFolder);
    writeFile(oldFolder + "/entry", "old");
    EXPECT_EQ(fs::path(expected).parent_path().parent_path(), fs::path(caches));
    EXPECT_EQ(fs::path(expected).filename(), "VXImageCache");
    {
        VXImageCache cache;
        EXPECT_EQ(cache.directory(), expected);
        EXPECT_TRUE(fs::is_directory(expected));
    }
    EXPECT_FALSE(fs::exists(oldFolder));
}

} // namespace
