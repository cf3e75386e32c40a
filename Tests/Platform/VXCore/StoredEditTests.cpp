#include "ProcessorTestFixture.h"

#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXMaskBuffer.h"
#include "PropertyList.h"
#include "VXCoreStorage.h"
#include "VXHistoryManager.h"
#include "VXImageLayer.h"
#include "VXLayerMask.h"
#include "VXWorkspaceService.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <limits>

// Numbers read back from stored edits (history steps, presets, workspaces, masks) as a
// damaged disk or a crafted file would give them.

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::nan("");

class StoredEditTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
        VXCoreStorage::setContainerDirectory(temp.file("Container"));
    }
    void TearDown() override
    {
        VXHistoryManager::setHistoryRootDirectory({});
        VXCoreStorage::setContainerDirectory({});
        ProcessorTest::TearDown();
    }

    // A processor with a curves filter and an exposure filter that has a painted mask.
    std::shared_ptr<VXKavoProcessor> edited()
    {
        auto p = loadSynthetic(60, 40);
        addFilter(*p, "KAVOCurveEffect");
        auto exposure = addFilter(*p, "KAVOExposureEffect", { { "Exposure", 1.0 } });
        exposure->mask()->beginStroke();
        exposure->mask()->updateAtRelativePoint({ 0.5, 0.5 }, 0.2, 100, 0);
        exposure->mask()->endStroke();
        return p;
    }

    // Every pixel of a render is a real colour.
    bool rendersCleanly(VXKavoProcessor& p)
    {
        const gfx::Image image = renderNow(p, {}, { 60, 40 });
        if (image.isEmpty())
            return false;
        for (int y = 0; y < image.pixelHeight(); y += 3)
            for (int x = 0; x < image.pixelWidth(); x += 3) {
                const gfx::Color c = image.pixel(x, y);
                if (!std::isfinite(c.red()) || !std::isfinite(c.green()) || !std::isfinite(c.blue()))
                    return false;
            }
        return true;
    }
};

// Values are copied in and out: changes a copy of an array element and puts it back.
base::Value replaced(const base::Value& array, size_t index, const std::function<void(base::Value&)>& change)
{
    base::Value::Array items = array.asArray();
    change(items.at(index));
    return base::Value(std::move(items));
}

void editLayer(base::Value& state, const std::function<void(base::Value&)>& change)
{
    state.set("Layers", replaced(state["Layers"], 0, change));
}

void editFilter(base::Value& state, size_t index, const std::function<void(base::Value&)>& change)
{
    editLayer(state, [&](base::Value& layer) { layer.set("AdjustmentLayers", replaced(layer["AdjustmentLayers"], index, change)); });
}

void setParameter(base::Value& state, size_t filter, const std::string& key, const base::Value& entry)
{
    editFilter(state, filter, [&](base::Value& f) {
        f.set("Effects", replaced(f["Effects"], 0, [&](base::Value& effect) {
            base::Value parameters = effect["Parameters"];
            parameters.set(key, entry);
            effect.set("Parameters", parameters);
        }));
    });
}

void setMask(base::Value& state, const std::string& key, double value)
{
    editFilter(state, 1, [&](base::Value& f) {
        base::Value mask = f["Mask"];
        mask.set(key, value);
        f.set("Mask", mask);
    });
}

base::Value valueEntry(double value)
{
    base::Value entry = base::Value::Dictionary();
    entry.set("Value", value);
    return entry;
}

base::Value curveEntry(base::Value::Array points)
{
    base::Value entry = base::Value::Dictionary();
    entry.set("Value", 0.0);
    entry.set("OptionalData", base::Value(std::move(points)));
    entry.set("OptionalDataType", int64_t(kVXParameterOptionalDataCurve));
    return entry;
}

struct StoredCase {
    const char* name;
    std::function<void(base::Value& state)> damage;
    // What the restored processor must show; empty: the restore is refused.
    std::function<void(VXKavoProcessor& p)> check;
};

std::vector<StoredCase> storedCases()
{
    auto exposureValue = [](VXKavoProcessor& p) {
        return p.layers()[0]->subLayers()[1]->effects()[0]->parameterWithIdentifier("Exposure")->value();
    };
    auto exposureMask = [](VXKavoProcessor& p) {
        return std::static_pointer_cast<VXLayerMask>(p.layers()[0]->subLayers()[1]->mask());
    };
    auto curveData = [](VXKavoProcessor& p) {
        return p.layers()[0]->subLayers()[0]->effects()[0]->parameters()[0]->optionalData();
    };
    return {
        { "ParameterNaN", [](base::Value& s) { setParameter(s, 1, "Exposure", valueEntry(kNaN)); },
          [=](VXKavoProcessor& p) { EXPECT_EQ(exposureValue(p), 0.0); } },
        { "ParameterInfinite", [](base::Value& s) { setParameter(s, 1, "Exposure", valueEntry(kInf)); },
          [=](VXKavoProcessor& p) { EXPECT_EQ(exposureValue(p), 0.0); } },
        { "ParameterHuge", [](base::Value& s) { setParameter(s, 1, "Exposure", valueEntry(1e308)); },
          [=](VXKavoProcessor& p) { EXPECT_LE(exposureValue(p), 5.0); } },
        { "CurvePointNaN", [](base::Value& s) { setParameter(s, 0, "RGBCurve", curveEntry({ 0.5, 0.0, 0.0, kNaN, 0.5, 1.0, 1.0 })); },
          [=](VXKavoProcessor& p) { EXPECT_FALSE(curveData(p).isArray() && curveData(p).count() == 7); } },
        { "CurvePointFarOutside", [](base::Value& s) { setParameter(s, 0, "RGBCurve", curveEntry({ 0.5, 0.0, 0.0, 0.5, 3e12, 1.0, 1.0 })); },
          [=](VXKavoProcessor& p) { EXPECT_FALSE(curveData(p).isArray() && curveData(p).count() == 7); } },
        { "MaskFeatherHuge", [](base::Value& s) { setMask(s, "Feather", 1e10); },
          [=](VXKavoProcessor& p) { EXPECT_LE(exposureMask(p)->feather(), 1000.0); } },
        { "MaskFeatherOverflowing", [](base::Value& s) { setMask(s, "Feather", 1e308); },
          [=](VXKavoProcessor& p) { EXPECT_LE(exposureMask(p)->feather(), 1000.0); } },
        { "MaskDensityNaN", [](base::Value& s) { setMask(s, "Density", kNaN); },
          [=](VXKavoProcessor& p) { EXPECT_EQ(exposureMask(p)->density(), 100.0); } },
        { "LayerAmountNaN", [](base::Value& s) { editFilter(s, 1, [](base::Value& f) { f.set("Amount", kNaN); }); },
          [](VXKavoProcessor& p) { EXPECT_EQ(p.layers()[0]->subLayers()[1]->amount(), 1.0); } },
        { "LayerTransformInfinite", [](base::Value& s) {
             editLayer(s, [](base::Value& l) { l.set("Transform", base::Value::Array { 1.0, 0.0, 0.0, 1.0, kInf, 0.0 }); });
         }, nullptr },
        { "CropRotationInfinite", [](base::Value& s) {
             base::Value crop = base::Value::Dictionary();
             crop.set("Rect", base::Value::Array { 0.0, 0.0, 30.0, 20.0 });
             crop.set("Rotation", kInf);
             s.set("Crop", crop);
         }, nullptr },
    };
}

class StoredValues : public StoredEditTest, public ::testing::WithParamInterface<StoredCase> { };

} // namespace

TEST_P(StoredValues, AreCheckedBeforeUse)
{
    auto p = edited();
    base::Value state = p->stateDictionary();
    GetParam().damage(state);
    std::string error;
    const bool restored = p->restoreState(state, &error);
    if (!GetParam().check) {
        EXPECT_FALSE(restored);
        EXPECT_FALSE(error.empty());
    } else {
        ASSERT_TRUE(restored) << error;
        GetParam().check(*p);
    }
    EXPECT_TRUE(rendersCleanly(*p));
}

INSTANTIATE_TEST_SUITE_P(History, StoredValues, ::testing::ValuesIn(storedCases()),
                         [](const ::testing::TestParamInfo<StoredCase>& info) { return std::string(info.param.name); });

// The first mask file form: a header, then one float per pixel.
TEST_F(StoredEditTest, MaskBytesWithCoverageOutOfRangeAreClamped)
{
    const float huge = 3e12f, nan = std::nanf("");
    auto bytes = [&](float first) {
        std::vector<uint8_t> out;
        auto put = [&](const void* p, size_t n) { out.insert(out.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n); };
        put("VXMASK1", 8);
        const int32_t w = 4, h = 2;
        const uint8_t inverted = 0;
        const double density = 100, feather = 0;
        put(&w, 4);
        put(&h, 4);
        put(&inverted, 1);
        put(&density, 8);
        put(&feather, 8);
        for (int i = 0; i < 8; ++i) {
            const float v = i == 0 ? first : 0.5f;
            put(&v, 4);
        }
        return out;
    };
    auto read = VXLayerMask::fromSerializedBytes(bytes(huge));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->buffer()->at(0, 0), 1.0f);
    EXPECT_EQ(read->buffer()->at(1, 0), 0.5f);
    EXPECT_EQ(VXLayerMask::fromSerializedBytes(bytes(nan)), nullptr);
}

TEST_F(StoredEditTest, WorkspaceExpandingPastTheFilterLimitIsSkipped)
{
    auto p = loadSynthetic(60, 40);
    auto filter = addFilter(*p, "KAVOExposureEffect");
    const base::Value entry = std::static_pointer_cast<VXImageLayer>(filter)->stateDictionary();
    auto write = [&](const std::string& identifier, int count) {
        base::Value filters = base::Value::Array();
        for (int i = 0; i < count; ++i)
            filters.append(entry);
        base::Value dict = base::Value::Dictionary();
        dict.set("FormatVersion", int64_t(1));
        dict.set("Identifier", identifier);
        dict.set("Name", identifier);
        dict.set("Filters", std::move(filters));
        std::filesystem::create_directories(VXCoreStorage::workspacesDirectory());
        ASSERT_TRUE(base::PropertyList::writeFile(dict, VXCoreStorage::workspacesDirectory() + "/" + identifier + ".plist",
                                                  base::PropertyList::Format::Binary));
    };
    write("huge", 3000);
    write("fine", 32);
    // One filter holding 3000 others: nested filters count too.
    {
        base::Value nested = entry;
        base::Value inner = base::Value::Array();
        for (int i = 0; i < 3000; ++i)
            inner.append(entry);
        nested.set("AdjustmentLayers", std::move(inner));
        base::Value dict = base::Value::Dictionary();
        dict.set("FormatVersion", int64_t(1));
        dict.set("Identifier", "nested");
        dict.set("Name", "nested");
        dict.set("Filters", base::Value::Array { nested });
        ASSERT_TRUE(base::PropertyList::writeFile(dict, VXCoreStorage::workspacesDirectory() + "/nested.plist",
                                                  base::PropertyList::Format::Binary));
    }
    std::vector<std::string> loaded;
    for (const auto& w : VXWorkspaceService::loadFromLocaleForRaw(false, p))
        loaded.push_back(w->identifier);
    EXPECT_EQ(loaded, std::vector<std::string> { "fine" });
}

TEST(StoredEditKernels, CurvesNeverIndexWithNaN)
{
    vxcore::EffectSettings s;
    s.identifier = "KAVOCurveEffect";
    s.lists["RGBCurve"] = { 0.5, 0.0, 0.0, 0.5, 0.8, 1.0, 1.0 };
    vxcore::PixelBuffer tile(3, 1);
    const float values[3] = { std::nanf(""), std::numeric_limits<float>::infinity(), -1e30f };
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            tile.pixel(i, 0)[c] = values[i];
    vxcore::TileGeometry g;
    vxcore::kernelForEffect(s.identifier)->process(s, tile, g);
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_TRUE(std::isfinite(tile.pixel(i, 0)[c])) << i;
    // A stored list that is not a curve draws the straight line.
    s.lists["RGBCurve"] = { kNaN, 0.0, 0.0, 1.0, 1.0 };
    tile.pixel(0, 0)[0] = 0.5f;
    vxcore::kernelForEffect(s.identifier)->process(s, tile, g);
    EXPECT_NEAR(tile.pixel(0, 0)[0], 0.5f, 1e-3f);
}
