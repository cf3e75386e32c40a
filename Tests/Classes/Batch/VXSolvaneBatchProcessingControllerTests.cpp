#include "BatchTestSupport.h"

#include "Application/UserStories/Batch/VXBatchSettings.h"

#include "Image.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "RowName.h"
#include "VXEffectParameterProtocol.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXPresetService.h"

#include <algorithm>
#include <array>
#include <map>
#include <cmath>
#include <filesystem>

namespace {

const char* kCanon = "photos/Canon_40D.jpg";     // 100 x 68
const char* kReagan = "photos/ReaganSmallPng.png"; // 200 x 130

std::string fileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

double meanLevel(const gfx::Image& image)
{
    double sum = 0;
    for (int y = 0; y < image.pixelHeight(); ++y)
        for (int x = 0; x < image.pixelWidth(); ++x) {
            gfx::Color c = image.pixel(x, y);
            sum += c.red() + c.green() + c.blue();
        }
    return sum / (3.0 * image.pixelWidth() * image.pixelHeight());
}

struct TypeCase {
    std::string type;
    std::string extension;
    int depth;
};

class BatchOutputTypeTest : public BatchEngineTest, public ::testing::WithParamInterface<TypeCase> { };

TEST_P(BatchOutputTypeTest, EachImageIsWrittenAsTheChosenTypeAndSize)
{
    const auto& row = GetParam();
    options->setSaveType(row.type);
    options->setDepth(row.depth);
    options->setSizeToFitType(1);
    options->setLongEdge(50);
    const Run r = run({ photo(kCanon), photo(kReagan) });

    ASSERT_EQ(r.completions, std::vector<bool> { true });
    ASSERT_EQ(r.starts.size(), 2u);
    ASSERT_EQ(r.ends.size(), 2u);
    const std::pair<std::string, int> expected[] = { { "Canon_40D", 34 }, { "ReaganSmallPng", 32 } };
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(expected[i].first);
        EXPECT_TRUE(r.ends[i].success);
        EXPECT_EQ(r.ends[i].index, static_cast<int64_t>(i));
        const std::string out = outFolder + "/" + expected[i].first + "." + row.extension;
        EXPECT_EQ(r.starts[i].second, out);
        auto written = gfx::ImageSource::createWithFile(out);
        ASSERT_EQ(written->status(), gfx::ImageSourceStatus::Complete) << written->errorMessage();
        EXPECT_EQ(written->type(), row.type);
        EXPECT_EQ(written->properties().pixelWidth, 50);
        EXPECT_EQ(written->properties().pixelHeight, expected[i].second);
        EXPECT_EQ(written->properties().depth, row.depth);
    }
}

INSTANTIATE_TEST_SUITE_P(Types, BatchOutputTypeTest,
    ::testing::Values(TypeCase { gfx::ImageType::JPEG, "jpg", 8 }, TypeCase { gfx::ImageType::PNG, "png", 16 },
        TypeCase { gfx::ImageType::TIFF, "tif", 8 }, TypeCase { gfx::ImageType::WebP, "webp", 8 }),
    [](const auto& info) { return solvane_test::rowName(info.param.extension, info.param.depth); });

TEST_F(BatchEngineTest, JpegQualityComesFromTheOptions)
{
    std::vector<uint64_t> sizes;
    for (double quality : { 0.1, 1.0 }) {
        options->setCompressionQuality(quality);
        options->setAskForPermission(false);
        run({ photo(kReagan) });
        sizes.push_back(base::FileManager::fileSize(outFolder + "/ReaganSmallPng.jpg").value_or(0));
    }
    EXPECT_GT(sizes[0], 0u);
    EXPECT_LT(sizes[0] * 2, sizes[1]);
}

TEST_F(BatchEngineTest, ATurnedSourceIsSizedUprightAndWrittenWithoutOrientation)
{
    // Stored 450 x 600 with orientation 6: upright it is 600 x 450.
    options->setSizeToFitType(1);
    options->setLongEdge(300);
    const Run r = run({ photo("orientation/landscape_6.jpg") });
    ASSERT_EQ(r.completions, std::vector<bool> { true });
    auto written = gfx::ImageSource::createWithFile(outFolder + "/landscape_6.jpg");
    EXPECT_EQ(written->properties().pixelWidth, 300);
    EXPECT_EQ(written->properties().pixelHeight, 225);
    EXPECT_EQ(written->properties().orientation, 1);
    EXPECT_EQ(written->properties().tiff["Orientation"].asInt(1), 1);
}

TEST_F(BatchEngineTest, AnOutputLargerThanThePictureIsRenderedAtItsSizeAndScaledUp)
{
    options->setSizeToFitType(3);
    options->setDimensions({ 300, 300 });
    const Run r = run({ photo(kCanon) });
    ASSERT_TRUE(r.ends.at(0).success);
    auto written = gfx::ImageSource::createWithFile(outFolder + "/Canon_40D.jpg");
    EXPECT_EQ(written->properties().pixelWidth, 300);
    EXPECT_EQ(written->properties().pixelHeight, 204);
}

TEST_F(BatchEngineTest, TheSettingsPresetEditsEveryImageAndAMissingPresetIsNoError)
{
    base::Value exposure = base::Value::Dictionary();
    exposure.set("Value", 1.5);
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Exposure", exposure);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", parameters);
    base::Value filter = base::Value::Dictionary();
    filter.set("Identifier", "KAVOExposureEffect");
    filter.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { filter });
    preset.set(kVXPresetIdentifierKey, "Bright.slvp");
    const std::string uuid = VXPresetService::createPresetWithDic(preset);
    ASSERT_FALSE(uuid.empty());

    std::vector<double> levels;
    for (const std::string& id : { std::string(), uuid, std::string("no-such-preset") }) {
        base::Value settings = base::Value::Dictionary();
        settings.set(kVXBatchSettingsPresetUUID, id);
        options->setImageProcessingSettings(settings);
        options->setSaveType(gfx::ImageType::PNG);
        options->setAskForPermission(false);
        const Run r = run({ photo(kCanon) });
        ASSERT_TRUE(r.ends.at(0).success) << id;
        levels.push_back(meanLevel(gfx::ImageSource::createWithFile(outFolder + "/Canon_40D.png")->createImage()));
    }
    EXPECT_GT(levels[1], levels[0] + 0.05) << "the preset brightens the output";
    EXPECT_NEAR(levels[2], levels[0], 1e-6) << "an unknown preset leaves the image unedited";
}

struct SharpenCase {
    int64_t level;
    std::optional<std::array<double, 3>> values; // none: the effect's own values
};

class BatchSharpeningTest : public BatchEngineTest, public ::testing::WithParamInterface<SharpenCase> { };

TEST_P(BatchSharpeningTest, SharpeningAddsOneLayerAboveTheEditedLayer)
{
    const auto& row = GetParam();
    base::Value settings = base::Value::Dictionary();
    settings.set(kVXSolvaneBatchSettingsSharpeningLevel, row.level);
    options->setImageProcessingSettings(settings);
    const Run r = run({ photo(kCanon) });
    ASSERT_TRUE(r.ends.at(0).success);

    auto processor = engine->imageProcessor();
    ASSERT_TRUE(processor);
    const auto& layers = processor->layers();
    auto active = processor->activeLayer();
    // The picture's layer, the layer made for the preset, and the sharpening layer when asked.
    ASSERT_EQ(layers.size(), row.level == 0 ? 2u : 3u);
    if (row.level == 0) {
        EXPECT_EQ(active, layers.back());
        EXPECT_TRUE(active->effects().empty());
        return;
    }
    EXPECT_EQ(active, layers.back());
    ASSERT_EQ(active->effects().size(), 1u);
    const auto& effect = active->effects()[0];
    EXPECT_EQ(effect->identifier(), "KAVOSharpenEffect");
    auto defaults = VXIPEffectsProvider::sharedEffectsProvider()->effectWithIdentifier("KAVOSharpenEffect");
    for (size_t i = 0; i < 3; ++i) {
        const double expected = row.values ? (*row.values)[i] : defaults->parameters()[i]->value();
        EXPECT_DOUBLE_EQ(effect->parameters()[i]->value(), expected) << "parameter " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, BatchSharpeningTest,
    ::testing::Values(SharpenCase { 0, std::nullopt }, SharpenCase { 1, std::array<double, 3> { 64, 38, 33 } },
        SharpenCase { 2, std::array<double, 3> { 79, 49, 30 } }, SharpenCase { 3, std::array<double, 3> { 100, 54, 37 } },
        SharpenCase { 5, std::nullopt }),
    [](const auto& info) { return solvane_test::rowName("level", info.param.level); });

struct FailureCase {
    std::string name;
    bool stop;
};

class BatchFailureTest : public BatchEngineTest, public ::testing::WithParamInterface<FailureCase> { };

TEST_P(BatchFailureTest, AnUnreadableFileIsReportedAndTheEndCallbackDecides)
{
    const auto& row = GetParam();
    const Run r = run({ photo(kCanon), photo("bad/issue_1815_poc.jpg"), photo(kReagan) }, row.stop);
    ASSERT_GE(r.ends.size(), 2u);
    EXPECT_TRUE(r.ends[0].success);
    EXPECT_FALSE(r.ends[1].success);
    ASSERT_TRUE(r.ends[1].error);
    EXPECT_EQ(r.ends[1].error->domain, "com.veltrix.batchprocessing");
    EXPECT_EQ(r.ends[1].error->code, 2);
    EXPECT_EQ(r.ends[1].error->localizedDescription, "Can't open image at selected path");
    EXPECT_FALSE(base::FileManager::fileExists(outFolder + "/issue_1815_poc.jpg"));
    if (row.stop) {
        EXPECT_EQ(r.ends.size(), 2u);
        EXPECT_EQ(r.starts.size(), 2u);
        EXPECT_EQ(r.completions, std::vector<bool> { false });
        EXPECT_FALSE(base::FileManager::fileExists(outFolder + "/ReaganSmallPng.jpg"));
    } else {
        ASSERT_EQ(r.ends.size(), 3u);
        EXPECT_TRUE(r.ends[2].success);
        EXPECT_EQ(r.completions, std::vector<bool> { true });
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BatchFailureTest,
    ::testing::Values(FailureCase { "continue", false }, FailureCase { "stop", true }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// A JPEG cut short decodes only in part: it is listed among the failures, not written grey.
TEST_F(BatchEngineTest, ACutShortPhotoIsListedAsFailed)
{
    const std::string cut = root + "/cut.jpg";
    auto bytes = base::FileManager::readFile(photo("photos/DSCN0010.jpg"));
    ASSERT_TRUE(bytes);
    bytes->resize(bytes->size() * 3 / 5);
    ASSERT_TRUE(base::FileManager::writeAtomically(cut, *bytes));
    const Run r = run({ cut, photo(kCanon) });
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_FALSE(r.ends[0].success);
    ASSERT_TRUE(r.ends[0].error);
    EXPECT_EQ(r.ends[0].error->code, 2);
    EXPECT_NE(r.ends[0].error->localizedDescription.find("damaged or incomplete"), std::string::npos)
        << r.ends[0].error->localizedDescription;
    EXPECT_FALSE(base::FileManager::fileExists(outFolder + "/cut.jpg"));
    EXPECT_TRUE(r.ends[1].success);
    EXPECT_EQ(r.completions, std::vector<bool> { true });
}

TEST_F(BatchEngineTest, AFailedWriteIsReportedNotPassedAsSuccess)
{
    // The output "folder" is a file: nothing can be written under it.
    const std::string blocked = root + "/blocked";
    ASSERT_TRUE(base::FileManager::writeAtomically(blocked, std::string_view("x")));
    options->setOutputFolderPath(blocked);
    const Run r = run({ photo(kCanon) });
    ASSERT_EQ(r.ends.size(), 1u);
    EXPECT_FALSE(r.ends[0].success);
    ASSERT_TRUE(r.ends[0].error);
    EXPECT_FALSE(r.ends[0].error->localizedDescription.empty());
    EXPECT_EQ(r.completions, std::vector<bool> { true });
}

TEST_F(BatchEngineTest, AnEmptyListCompletesAtOnceWithoutImageCallbacks)
{
    const Run r = run({});
    EXPECT_EQ(r.completions, std::vector<bool> { true });
    EXPECT_TRUE(r.starts.empty());
    EXPECT_TRUE(r.ends.empty());
}

TEST_F(BatchEngineTest, MissingOutputFoldersAreCreatedAndNamesStayInsideTheFolder)
{
    const std::string deep = root + "/a/b/c";
    options->setOutputFolderPath(deep);
    options->prefixNamingOptions()->setStringValue("../../");
    const Run r = run({ photo(kCanon) });
    ASSERT_TRUE(r.ends.at(0).success);
    ASSERT_EQ(r.starts.size(), 1u);
    EXPECT_EQ(std::filesystem::path(r.starts[0].second).parent_path().string(), deep);
    const auto files = base::FileManager::contentsOfDirectory(deep, true);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fileName(files[0]), fileName(r.starts[0].second));
    EXPECT_EQ(fileName(files[0]).find('/'), std::string::npos);
    EXPECT_FALSE(base::FileManager::fileExists(root + "/a/Canon_40D.jpg"));
}

TEST_F(BatchEngineTest, WithoutChoosingAFolderTheOutputGoesBesideTheSource)
{
    const std::string in = root + "/in";
    base::FileManager::createDirectory(in, true);
    const std::string source = copyTo(kReagan, in + "/Reagan.png");
    options->setChooseFolder(false);
    options->suffixNamingOptions()->setStringValue("-edit");
    const Run r = run({ source });
    ASSERT_TRUE(r.ends.at(0).success);
    EXPECT_TRUE(base::FileManager::fileExists(in + "/Reagan-edit.jpg"));
}

TEST_F(BatchEngineTest, ACancelEndsTheRunOnceUnfinished)
{
    const Run r = run({ photo(kCanon), photo(kReagan) }, false, [this] { engine->cancelProcessing(); });
    EXPECT_EQ(r.starts.size(), 1u);
    EXPECT_TRUE(r.ends.empty());
    EXPECT_EQ(r.completions, std::vector<bool> { false });
    EXPECT_TRUE(engine->canceled());
}

// The replace, stop or keep-both question for an output file that exists.
struct ConflictCase {
    std::string name;
    bool ask;
    std::optional<int> button; // none: the alert is dismissed without an answer
    bool replaced;
    std::string written;       // the file written, empty when none
    bool finished;
};

class BatchConflictTest : public BatchEngineTest, public ::testing::WithParamInterface<ConflictCase> { };

TEST_P(BatchConflictTest, AnExistingOutputIsReplacedOnlyAsAnswered)
{
    const auto& row = GetParam();
    const std::string existing = outFolder + "/Canon_40D.jpg";
    ASSERT_TRUE(base::FileManager::writeAtomically(existing, std::string_view("keep me")));
    ASSERT_TRUE(base::FileManager::writeAtomically(outFolder + "/Canon_40D 2.jpg", std::string_view("keep me too")));
    options->setAskForPermission(row.ask);
    if (row.button)
        answers.push_back({ *row.button });

    const Run r = run({ photo(kCanon) });

    ASSERT_EQ(alerts.size(), row.ask ? 1u : 0u);
    if (row.ask) {
        EXPECT_EQ(alerts[0].message, "An item named \"Canon_40D\" already exists in this location. Do you want to "
                                     "replace it with the one you’re moving?");
        EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Replace", "Stop", "Keep both" }));
        EXPECT_TRUE(alerts[0].suppression);
    }
    EXPECT_EQ(base::FileManager::readFile(existing).value_or(std::vector<uint8_t> {}).size() > 100, row.replaced);
    EXPECT_EQ(base::FileManager::readFile(outFolder + "/Canon_40D 2.jpg")->size(), 11u);
    EXPECT_EQ(r.completions, std::vector<bool> { row.finished });
    if (row.written.empty()) {
        EXPECT_TRUE(r.starts.empty()) << "a stopped image is never started";
        EXPECT_TRUE(r.ends.empty());
    } else {
        ASSERT_EQ(r.starts.size(), 1u);
        EXPECT_EQ(fileName(r.starts[0].second), row.written);
        EXPECT_TRUE(gfx::ImageSource::createWithFile(outFolder + "/" + row.written)->status()
                    == gfx::ImageSourceStatus::Complete);
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, BatchConflictTest,
    ::testing::Values(ConflictCase { "replace", true, 0, true, "Canon_40D.jpg", true },
        ConflictCase { "stop", true, 1, false, "", false },
        ConflictCase { "keep_both", true, 2, false, "Canon_40D 3.jpg", true },
        ConflictCase { "no_answer", true, std::nullopt, false, "", false },
        ConflictCase { "not_asked", false, std::nullopt, true, "Canon_40D.jpg", true }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(BatchEngineTest, ApplyToAllAnswersTheRestOfTheRunAndANewRunAsksAgain)
{
    for (const char* name : { "Canon_40D.jpg", "ReaganSmallPng.jpg" })
        ASSERT_TRUE(base::FileManager::writeAtomically(outFolder + "/" + name, std::string_view("old")));
    answers.push_back({ 0, true });
    Run r = run({ photo(kCanon), photo(kReagan) });
    EXPECT_EQ(alerts.size(), 1u);
    ASSERT_EQ(r.ends.size(), 2u);
    EXPECT_TRUE(r.ends[0].success && r.ends[1].success);
    EXPECT_GT(base::FileManager::fileSize(outFolder + "/ReaganSmallPng.jpg").value_or(0), 3u);

    answers.push_back({ 2 });
    answers.push_back({ 2 });
    r = run({ photo(kCanon), photo(kReagan) });
    EXPECT_EQ(alerts.size(), 3u) << "each conflict of a new run is asked again";
    EXPECT_TRUE(base::FileManager::fileExists(outFolder + "/Canon_40D 2.jpg"));
    EXPECT_TRUE(base::FileManager::fileExists(outFolder + "/ReaganSmallPng 2.jpg"));
}

} // namespace

namespace {

TEST_F(BatchEngineTest, EveryBrokenFileEndsCleanlyAndTheRunGoesOn)
{
    std::vector<std::string> urls;
    for (const auto& path : base::FileManager::contentsOfDirectory(photo("bad")))
        urls.push_back(path);
    urls.push_back(photo(kCanon));
    options->setSaveType(gfx::ImageType::PNG);
    const Run r = run(urls);
    ASSERT_EQ(r.completions, std::vector<bool> { true });
    ASSERT_EQ(r.ends.size(), urls.size());
    int failed = 0;
    for (size_t i = 0; i < r.ends.size(); ++i) {
        const auto& end = r.ends[i];
        SCOPED_TRACE(fileName(end.source));
        EXPECT_EQ(end.index, static_cast<int64_t>(i));
        EXPECT_EQ(end.success, !end.error.has_value());
        if (!end.success) {
            ++failed;
            EXPECT_EQ(end.error->code, 2);
            continue;
        }
        // Whatever could be read is written as a whole file.
        const std::string out = outFolder + "/" + std::filesystem::path(end.source).stem().string() + ".png";
        EXPECT_EQ(gfx::ImageSource::createWithFile(out)->status(), gfx::ImageSourceStatus::Complete);
    }
    EXPECT_GT(failed, 0);
    EXPECT_TRUE(r.ends.back().success);
}

} // namespace

namespace {

// The user's originals are never written by a run, whatever the naming, the folder, the
// answer to the conflict question or the links between the files.
struct SourceGuardCase {
    std::string name;
    bool besideSources;                 // no folder chosen: outputs go beside their sources
    bool ask;
    std::vector<std::pair<int, bool>> answers; // button, apply to all
    std::vector<std::string> sources;   // test images copied into the input folder
    std::vector<std::string> existing;  // other files already in the output folder
    std::string linkedSourceName;       // a link of this name in the output folder to the first source
    std::vector<std::string> written;   // the outputs, in image order
    std::vector<std::string> replaced;  // existing files that the answer allowed to replace
    size_t questions;
};

class BatchSourceGuardTest : public BatchEngineTest, public ::testing::WithParamInterface<SourceGuardCase> { };

TEST_P(BatchSourceGuardTest, NoSourceIsWrittenAndOutputsOfOneRunNeverCollide)
{
    const auto& row = GetParam();
    const std::string in = root + "/in";
    ASSERT_TRUE(base::FileManager::createDirectory(in, true));
    std::vector<std::string> urls;
    std::map<std::string, std::vector<uint8_t>> before;
    for (const auto& name : row.sources) {
        const std::string path = copyTo(std::string("photos/") + name, in + "/" + name);
        urls.push_back(path);
        before[path] = *base::FileManager::readFile(path);
    }
    const std::string folder = row.besideSources ? in : outFolder;
    options->setChooseFolder(!row.besideSources);
    options->setAskForPermission(row.ask);
    for (const auto& name : row.existing)
        ASSERT_TRUE(base::FileManager::writeAtomically(folder + "/" + name, std::string_view("old")));
    if (!row.linkedSourceName.empty())
        std::filesystem::create_symlink(urls.front(), folder + "/" + row.linkedSourceName);
    for (const auto& [button, all] : row.answers)
        answers.push_back({ button, all });

    const Run r = run(urls);

    EXPECT_EQ(r.completions, std::vector<bool> { true });
    EXPECT_EQ(alerts.size(), row.questions);
    ASSERT_EQ(r.ends.size(), urls.size());
    ASSERT_EQ(r.starts.size(), row.written.size());
    for (size_t i = 0; i < row.written.size(); ++i) {
        SCOPED_TRACE(row.written[i]);
        EXPECT_TRUE(r.ends[i].success);
        EXPECT_EQ(r.starts[i].second, folder + "/" + row.written[i]);
        auto written = gfx::ImageSource::createWithFile(folder + "/" + row.written[i]);
        EXPECT_EQ(written->status(), gfx::ImageSourceStatus::Complete);
    }
    for (const auto& [path, bytes] : before)
        EXPECT_EQ(base::FileManager::readFile(path), bytes) << fileName(path) << " was changed";
    if (!row.linkedSourceName.empty()) {
        EXPECT_TRUE(std::filesystem::is_symlink(folder + "/" + row.linkedSourceName));
    }
    for (const auto& name : row.existing) {
        const bool replaced = std::find(row.replaced.begin(), row.replaced.end(), name) != row.replaced.end();
        EXPECT_EQ(base::FileManager::fileSize(folder + "/" + name).value_or(0) > 3, replaced) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BatchSourceGuardTest,
    ::testing::Values(
        SourceGuardCase { "beside_sources_asking", true, true, {}, { "Canon_40D.jpg", "ReaganSmallPng.png" }, {}, {},
            { "Canon_40D 2.jpg", "ReaganSmallPng.jpg" }, {}, 0 },
        SourceGuardCase { "beside_sources_not_asking", true, false, {}, { "Canon_40D.jpg" }, {}, {},
            { "Canon_40D 2.jpg" }, {}, 0 },
        SourceGuardCase { "replace_all_spares_the_sources", true, true, { { 0, true } },
            { "Canon_40D.jpg", "Reagan.tiff" }, { "Reagan.jpg" }, {}, { "Canon_40D 2.jpg", "Reagan.jpg" },
            { "Reagan.jpg" }, 1 },
        SourceGuardCase { "same_stem", false, true, {}, { "Reagan.jp2", "Reagan.tiff" }, {}, {},
            { "Reagan.jpg", "Reagan 2.jpg" }, {}, 0 },
        SourceGuardCase { "same_stem_replacing", false, false, {}, { "Reagan.jp2", "Reagan.tiff" }, { "Reagan 2.jpg" },
            {}, { "Reagan.jpg", "Reagan 3.jpg" }, {}, 0 },
        SourceGuardCase { "linked_source", false, false, {}, { "Canon_40D.jpg" }, {}, "Canon_40D.jpg",
            { "Canon_40D 2.jpg" }, {}, 0 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
