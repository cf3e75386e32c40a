#include "ProcessorTestFixture.h"
#include "RowName.h"

#include "FileManager.h"
#include "Pipeline/VXMaskBuffer.h"
#include "VXHistoryManager.h"
#include "VXLayerMask.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <zlib.h>

using vxcore::MaskBuffer;

namespace {

constexpr int kWidth = 2048, kHeight = 1536;
constexpr size_t kTileBytes = MaskBuffer::kTilePixels * sizeof(uint16_t);

// Bytes of tile values `after` holds that it does not share with `before`.
size_t unsharedBytes(const MaskBuffer& after, const MaskBuffer& before)
{
    size_t bytes = 0;
    for (int i = 0; i < after.tileCount(); ++i)
        if (&after.tileAt(i) != &before.tileAt(i))
            bytes += after.tileAt(i).values.size() * sizeof(uint16_t);
    return bytes;
}

uintmax_t folderBytes(const std::string& folder)
{
    uintmax_t bytes = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file())
            bytes += entry.file_size();
    return bytes;
}

// The first mask file form: a header, then one float per pixel.
std::vector<uint8_t> flatMaskBytes(const MaskBuffer& buffer)
{
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
    put("VXMASK1", 8);
    const int32_t w = buffer.width(), h = buffer.height();
    const uint8_t inverted = 0;
    const double density = 100, feather = 0;
    put(&w, 4);
    put(&h, 4);
    put(&inverted, 1);
    put(&density, 8);
    put(&feather, 8);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float v = buffer.at(x, y);
            put(&v, 4);
        }
    return out;
}

class MaskStorageTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
    }
    void TearDown() override
    {
        VXHistoryManager::setHistoryRootDirectory({});
        ProcessorTest::TearDown();
    }
    // A processor with a history and one filter whose mask holds a gradient over the whole
    // picture, so no tile of it is one value.
    std::shared_ptr<VXKavoProcessor> session(int width, int height)
    {
        auto p = loadSynthetic(width, height);
        p->setHistoryManager(std::make_shared<VXHistoryManager>());
        p->historyManager()->setDisableHistoryRegistration(true);
        addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
        p->historyManager()->setDisableHistoryRegistration(false);
        p->historyManager()->restoreHistory();
        auto mask = maskOf(*p);
        mask->generateGradientWithBlend(1.0, { 0.5, 0.5 }, 0.3, false, false);
        mask->applyGradient();
        return p;
    }
    static std::shared_ptr<VXLayerMaskProtocol> maskOf(VXKavoProcessor& p) { return p.layers()[0]->subLayers().at(0)->mask(); }
    // A horizontal stroke of the given radius and length (pixels) from (x, y), y from the top.
    static void stroke(VXKavoProcessor& p, double x, double y, double radius, double length)
    {
        const gfx::Size size = p.pictureSize();
        auto mask = maskOf(p);
        mask->beginStroke();
        const double side = std::min(size.width, size.height);
        for (double along = 0; along <= length; along += std::max(1.0, length / 8))
            mask->updateAtRelativePoint({ (x + along) / size.width, 1.0 - y / size.height }, radius / side, 100, 50);
        mask->endStroke();
    }
};

struct StrokeCase {
    const char* name;
    double radius, length;
};

class StrokeGrowth : public MaskStorageTest, public ::testing::WithParamInterface<StrokeCase> { };

// A stroke's step holds, in memory and in the history folder, about the tiles the stroke
// covers, however large the picture.
TEST_P(StrokeGrowth, HistoryGrowsByTheStrokesArea)
{
    const StrokeCase c = GetParam();
    auto p = session(kWidth, kHeight);
    auto history = p->historyManager();
    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    const std::string masks = history->historyPath() + "/masks";
    const uintmax_t folderBefore = folderBytes(masks);
    auto before = maskOf(*p)->buffer();
    ASSERT_NE(before, nullptr);
    const size_t whole = static_cast<size_t>(before->tileCount()) * kTileBytes;
    ASSERT_GT(before->heldBytes(), whole / 2) << "the gradient leaves few tiles of one value";

    const int level = history->currentLevelOfHistory();
    stroke(*p, 300, 700, c.radius, c.length);
    ASSERT_EQ(history->currentLevelOfHistory(), level + 1);
    auto after = maskOf(*p)->buffer();
    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    const uintmax_t folderGrowth = folderBytes(masks) - folderBefore;

    // The tiles the stroke's box reaches (a tile more each way for the anti-aliased rim).
    const double box = (std::ceil((c.length + 2 * c.radius) / MaskBuffer::kTileSize) + 2)
                     * (std::ceil(2 * c.radius / MaskBuffer::kTileSize) + 2);
    const size_t memoryGrowth = unsharedBytes(*after, *before);
    RecordProperty("memory_growth_bytes", std::to_string(memoryGrowth));
    RecordProperty("folder_growth_bytes", std::to_string(folderGrowth));
    EXPECT_GT(memoryGrowth, 0u);
    EXPECT_LE(memoryGrowth, box * kTileBytes) << "of " << whole << " for the whole mask";
    // Written deflated, and only what the stroke changed (plus a byte per other tile).
    EXPECT_GT(folderGrowth, 0u);
    EXPECT_LE(folderGrowth, box * kTileBytes + static_cast<size_t>(before->tileCount()) + 4096);

    // The step before is untouched.
    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(maskOf(*p)->buffer()->isEqual(*before));
}

INSTANTIATE_TEST_SUITE_P(Masks, StrokeGrowth,
                         ::testing::Values(StrokeCase { "dab", 8, 0 }, StrokeCase { "short", 30, 200 },
                                           StrokeCase { "long", 60, 1200 }, StrokeCase { "broad", 150, 800 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A history written a stroke at a time reads back step for step (files written against
// earlier ones included), keeps reading after it is written again, and reads old flat mask
// files.
TEST_F(MaskStorageTest, HistoryOfStrokesReadsBackStepForStep)
{
    auto p = session(600, 400);
    auto history = p->historyManager();
    std::vector<std::shared_ptr<const MaskBuffer>> levels;
    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    for (int i = 0; i < 5; ++i) {
        stroke(*p, 50 + i * 100, 100 + i * 40, 20, 60);
        ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    }
    for (int level = 0; level < history->levelsOfHistory(); ++level) {
        ASSERT_TRUE(history->setCurrentLevelOfHistory(level));
        auto mask = maskOf(*p);
        levels.push_back(mask ? mask->buffer() : nullptr);
    }
    // Later strokes' files build on earlier ones.
    int built = 0;
    for (const auto& name : base::FileManager::contentsOfDirectory(history->historyPath() + "/masks", true)) {
        auto bytes = base::FileManager::readFile(history->historyPath() + "/masks/" + name);
        ASSERT_TRUE(bytes);
        built += !VXLayerMask::serializedBaseName(*bytes).empty();
    }
    EXPECT_GE(built, 4);

    auto reopen = [&](VXHistoryManager& from) {
        const std::string folder = from.historyPath();
        auto fresh = loadSynthetic(600, 400);
        auto restored = VXHistoryManager::initHistoryInfoDict(from.historyDictWithResourcesData(false, true));
        EXPECT_NE(restored, nullptr);
        if (!restored)
            return std::pair { fresh, restored };
        std::filesystem::remove_all(restored->historyPath());
        EXPECT_TRUE(base::FileManager::copyItem(folder, restored->historyPath()));
        fresh->setHistoryManager(restored);
        EXPECT_TRUE(restored->restoreHistory());
        EXPECT_EQ(restored->unreadableStepsCount(), 0) << restored->restoreProblem();
        return std::pair { fresh, restored };
    };
    auto expectLevels = [&](VXKavoProcessor& q, VXHistoryManager& h) {
        ASSERT_EQ(h.levelsOfHistory(), static_cast<int>(levels.size()));
        for (int level = 0; level < h.levelsOfHistory(); ++level) {
            ASSERT_TRUE(h.setCurrentLevelOfHistory(level));
            auto mask = maskOf(q)->buffer();
            ASSERT_EQ(mask == nullptr, levels[static_cast<size_t>(level)] == nullptr) << level;
            if (mask) {
                EXPECT_TRUE(mask->isEqual(*levels[static_cast<size_t>(level)])) << "level " << level;
            }
        }
    };
    auto [fresh, restored] = reopen(*history);
    ASSERT_NE(restored, nullptr);
    expectLevels(*fresh, *restored);
    // Written again by the reader (a step more, then the same steps): every step still reads.
    ASSERT_TRUE(restored->setCurrentLevelOfHistory(restored->levelsOfHistory() - 1));
    stroke(*fresh, 500, 300, 20, 50);
    ASSERT_TRUE(restored->saveCurrentSatateIfNeaded());
    levels.push_back(maskOf(*fresh)->buffer());
    auto [third, again] = reopen(*restored);
    ASSERT_NE(again, nullptr);
    expectLevels(*third, *again);

    // Every mask file of the folder in the first form still reads.
    for (const auto& name : base::FileManager::contentsOfDirectory(restored->historyPath() + "/masks", true)) {
        const std::string path = restored->historyPath() + "/masks/" + name;
        auto bytes = base::FileManager::readFile(path);
        ASSERT_TRUE(bytes);
        std::map<std::string, std::shared_ptr<const MaskBuffer>> read;
        std::function<std::shared_ptr<const MaskBuffer>(const std::string&)> lookup = [&](const std::string& base) {
            auto b = base::FileManager::readFile(restored->historyPath() + "/masks/" + base);
            auto m = b ? VXLayerMask::fromSerializedBytes(*b, lookup) : nullptr;
            return m ? m->buffer() : nullptr;
        };
        auto mask = VXLayerMask::fromSerializedBytes(*bytes, lookup);
        ASSERT_NE(mask, nullptr) << name;
        ASSERT_TRUE(base::FileManager::writeAtomically(path, flatMaskBytes(*mask->buffer())));
    }
    auto [fourth, flat] = reopen(*restored);
    ASSERT_NE(flat, nullptr);
    expectLevels(*fourth, *flat);
}

// --- Damaged files

std::vector<uint8_t> tiledBytes(const std::shared_ptr<MaskBuffer>& buffer)
{
    auto mask = VXLayerMask::create({ double(buffer->width()), double(buffer->height()) });
    base::Value state = mask->stateDictionary();
    state.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(buffer)));
    mask->restoreState(state);
    return mask->serializedBytes();
}

// Header: magic 8, size 8, inverted 1, density and feather 16, tile size 2, base name 1.
constexpr size_t kHeader = 8 + 8 + 1 + 16 + 2 + 1;

template <typename T>
void poke(std::vector<uint8_t>& bytes, size_t at, T value)
{
    std::memcpy(bytes.data() + at, &value, sizeof(T));
}

std::vector<uint8_t> packedTileEntry(const std::vector<uint8_t>& raw)
{
    uLongf length = compressBound(raw.size());
    std::vector<uint8_t> packed(length);
    compress2(packed.data(), &length, raw.data(), raw.size(), 1);
    std::vector<uint8_t> out { 1 };
    const uint32_t n = static_cast<uint32_t>(length);
    out.insert(out.end(), reinterpret_cast<const uint8_t*>(&n), reinterpret_cast<const uint8_t*>(&n) + 4);
    out.insert(out.end(), packed.begin(), packed.begin() + length);
    return out;
}

struct DamageCase {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> damage;
};

class DamagedMaskFile : public ::testing::TestWithParam<DamageCase> { };

// A 200 x 100 mask: two tiles, the first half covered (one value), the second a ramp.
std::shared_ptr<MaskBuffer> sampleBuffer()
{
    auto buffer = std::make_shared<MaskBuffer>(200, 100, 0.0f);
    std::vector<float> row(200);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x)
            row[static_cast<size_t>(x)] = x < 128 ? 1.0f : (x - 128) / 72.0f;
        buffer->writeRow(y, 0, 200, row.data());
    }
    buffer->compact();
    return buffer;
}

TEST_P(DamagedMaskFile, IsRefused)
{
    auto bytes = tiledBytes(sampleBuffer());
    ASSERT_NE(VXLayerMask::fromSerializedBytes(bytes), nullptr) << "undamaged";
    GetParam().damage(bytes);
    EXPECT_EQ(VXLayerMask::fromSerializedBytes(bytes), nullptr);
    // Not even with a base at hand where the file names one.
    auto base = sampleBuffer();
    EXPECT_EQ(VXLayerMask::fromSerializedBytes(bytes, [&](const std::string&) { return base; }), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, DamagedMaskFile,
    ::testing::Values(
        DamageCase { "truncated", [](auto& b) { b.resize(b.size() - 5); } },
        DamageCase { "header_only", [](auto& b) { b.resize(kHeader - 3); } },
        DamageCase { "trailing_bytes", [](auto& b) { b.push_back(0); } },
        DamageCase { "negative_width", [](auto& b) { poke<int32_t>(b, 8, -200); } },
        DamageCase { "width_without_height", [](auto& b) { poke<int32_t>(b, 12, 0); } },
        // Claims far more tiles than the file holds entries for.
        DamageCase { "huge_size", [](auto& b) { poke<int32_t>(b, 8, 200000); poke<int32_t>(b, 12, 200000); } },
        DamageCase { "past_the_largest_side", [](auto& b) { poke<int32_t>(b, 8, (1 << 18) + 1); } },
        DamageCase { "other_tile_size", [](auto& b) { poke<uint16_t>(b, kHeader - 3, 64); } },
        DamageCase { "density_not_a_number", [](auto& b) { poke<double>(b, 17, std::nan("")); } },
        DamageCase { "unknown_tile_kind", [](auto& b) { b[kHeader] = 7; } },
        DamageCase { "uniform_above_full", [](auto& b) { poke<uint16_t>(b, kHeader + 1, uint16_t(40000)); } },
        DamageCase { "packed_length_past_the_end", [](auto& b) { poke<uint32_t>(b, kHeader + 4, 0x7fffffffu); } },
        DamageCase { "packed_stream_corrupt", [](auto& b) { b[kHeader + 3 + 4 + 6] ^= 0x5a; } },
        // A stream that inflates to more than one tile, or to less.
        DamageCase { "inflates_past_a_tile", [](auto& b) {
            b.resize(kHeader + 3);
            auto entry = packedTileEntry(std::vector<uint8_t>(kTileBytes * 4, 0));
            b.insert(b.end(), entry.begin(), entry.end());
        } },
        DamageCase { "inflates_short_of_a_tile", [](auto& b) {
            b.resize(kHeader + 3);
            auto entry = packedTileEntry(std::vector<uint8_t>(kTileBytes - 2, 0));
            b.insert(b.end(), entry.begin(), entry.end());
        } },
        DamageCase { "packed_value_above_full", [](auto& b) {
            b.resize(kHeader + 3);
            std::vector<uint8_t> raw(kTileBytes, 0);
            raw[1] = 0x90; // the first value: 0x9000
            auto entry = packedTileEntry(raw);
            b.insert(b.end(), entry.begin(), entry.end());
        } },
        // A tile taken from a base in a file that names none.
        DamageCase { "base_tile_without_base", [](auto& b) { b.resize(kHeader); b.push_back(2); b.push_back(2); } },
        // A base of another size than the mask.
        DamageCase { "base_of_another_size", [](auto& b) {
            std::vector<uint8_t> named(b.begin(), b.begin() + kHeader - 1);
            named.push_back(4);
            for (char ch : std::string("base"))
                named.push_back(static_cast<uint8_t>(ch));
            named.push_back(2);
            named.push_back(2);
            poke<int32_t>(named, 8, 190);
            b = named;
        } },
        DamageCase { "wrong_magic", [](auto& b) { b[6] = '9'; } }),
    [](const auto& info) { return std::string(info.param.name); });

// In a history folder, a damaged mask file, a chain of bases that returns to itself or a
// mask larger than the picture (whole and well formed, but claiming pixels the picture does
// not have) ends the readable history at the step that needs it.
TEST_F(MaskStorageTest, DamagedMaskFilesInAHistoryEndItCleanly)
{
    enum class Damage { Truncated, Cycle, LargerThanThePicture };
    for (const Damage damage : { Damage::Truncated, Damage::Cycle, Damage::LargerThanThePicture }) {
        const char* name = damage == Damage::Truncated ? "truncated" : damage == Damage::Cycle ? "cycle" : "larger";
        SCOPED_TRACE(name);
        auto p = session(300, 200);
        auto history = p->historyManager();
        ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
        auto files = base::FileManager::contentsOfDirectory(history->historyPath() + "/masks", true);
        stroke(*p, 100, 100, 10, 40);
        ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
        const int levels = history->levelsOfHistory();
        ASSERT_GE(levels, 3);
        // The stroke's mask file: the one the last write added.
        std::string newest;
        for (const auto& name : base::FileManager::contentsOfDirectory(history->historyPath() + "/masks", true))
            if (std::find(files.begin(), files.end(), name) == files.end())
                newest = name;
        ASSERT_FALSE(newest.empty());
        const std::string path = history->historyPath() + "/masks/" + newest;
        auto bytes = base::FileManager::readFile(path);
        ASSERT_TRUE(bytes);
        if (damage == Damage::Cycle) {
            // Names itself as its base.
            const std::string base = VXLayerMask::serializedBaseName(*bytes);
            ASSERT_EQ(base.size(), newest.size()) << "the stroke's file builds on the gradient's";
            std::memcpy(bytes->data() + kHeader, newest.data(), newest.size());
        } else if (damage == Damage::Truncated) {
            bytes->resize(bytes->size() / 2);
        } else {
            // 4096 x 4096 of one value in a 3 KB file, for a 300 x 200 picture.
            *bytes = tiledBytes(std::make_shared<MaskBuffer>(4096, 4096, 0.5f));
            ASSERT_NE(VXLayerMask::fromSerializedBytes(*bytes), nullptr) << "well formed";
            EXPECT_LT(bytes->size(), 4096u);
            EXPECT_EQ(VXLayerMask::fromSerializedBytes(*bytes, {}, { 300, 200 }), nullptr);
            EXPECT_EQ(VXLayerMask::fromSerializedBytes(tiledBytes(std::make_shared<MaskBuffer>(300, 201, 0.5f)), {},
                                                       { 300, 200 }),
                      nullptr);
            EXPECT_NE(VXLayerMask::fromSerializedBytes(tiledBytes(std::make_shared<MaskBuffer>(300, 200, 0.5f)), {},
                                                       { 300, 200 }),
                      nullptr);
        }
        ASSERT_TRUE(base::FileManager::writeAtomically(path, *bytes));
        auto fresh = loadSynthetic(300, 200);
        auto restored = VXHistoryManager::initHistoryInfoDict(history->historyDictWithResourcesData(false, true));
        ASSERT_NE(restored, nullptr);
        std::filesystem::remove_all(restored->historyPath());
        ASSERT_TRUE(base::FileManager::copyItem(history->historyPath(), restored->historyPath()));
        fresh->setHistoryManager(restored);
        EXPECT_TRUE(restored->restoreHistory());
        EXPECT_EQ(restored->levelsOfHistory(), levels - 1);
        EXPECT_NE(restored->restoreProblem().find("mask"), std::string::npos) << restored->restoreProblem();
    }
}

} // namespace
