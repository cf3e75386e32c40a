// Pictures in wide colour spaces survive an unedited round trip: exported in their own
// colour space, written by a batch in the original colour space, and handed to the editor
// and back by the edit plug-in or by the filter plug-in in automatic mode, they come back with
// their pixels (within one step at 8 bits; at 16 bits the codes they had) and their profile. The picture carries saturated patches outside sRGB and
// a ramp through the darkest values; its profiles are built here with lcms2, in the forms
// pictures come with: the curves as formulas (version 4), a pure gamma as the one-entry
// curve of a version 2 profile, as the common Adobe RGB profile has it, and the gamma as a
// table of 256 or 1024 entries, as camera and scanner profiles store it. A 16-bit picture
// that goes out unedited in its own colour space (export, batch, edit plug-in) comes back
// with every code it had, also the codes a table's run of equal entries gives one light.
// Through the filter plug-in, whose host's 16-bit range ends at 32768, the host gets back
// every code it handed over; with a table, whose runs of equal entries give the doubled code
// of the hand-over the light of its neighbours, the codes inside such a run are let off, all
// but black.

#include "../../Externals/FakeApertureEditManager.h"
#include "../Export/ExportTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchProcessingController.h"
#include "Clock.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RowName.h"
#include "ToneTable.h"
#include "VXBatchOptions.h"

#include <lcms2.h>

#include <sys/stat.h>

#include <array>

#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
#include "VXApertureEditPlugin.h"
#endif
#if defined(SOLVANE_FILTER_PLUGIN)
#include "VXFilterTestHost.h"
#include "Workspace.h"
#endif

namespace {

enum class Space { SRGB, DisplayP3, AdobeRGB, ProPhoto, AdobeRGBGammaCurve, ProPhotoGammaCurve, AdobeRGBTable256,
                   AdobeRGBTable1024 };
enum class Path { ExportOriginal, BatchOriginal, EditPlugin, FilterPlugin };

const char* nameOf(Space space)
{
    switch (space) {
    case Space::SRGB: return "srgb";
    case Space::DisplayP3: return "display_p3";
    case Space::AdobeRGB: return "adobe_rgb";
    case Space::ProPhoto: return "prophoto";
    case Space::AdobeRGBGammaCurve: return "adobe_rgb_gamma_curve";
    case Space::ProPhotoGammaCurve: return "prophoto_gamma_curve";
    case Space::AdobeRGBTable256: return "adobe_rgb_table_256";
    case Space::AdobeRGBTable1024: return "adobe_rgb_table_1024";
    }
    return "";
}

// The tone curve's table of a table-curve space; empty for the others.
std::vector<uint16_t> toneTable(Space space)
{
    if (space == Space::AdobeRGBTable256)
        return solvane_test::gammaToneTable(256, 563.0 / 256.0);
    if (space == Space::AdobeRGBTable1024)
        return solvane_test::gammaToneTable(1024, 563.0 / 256.0);
    return {};
}

const char* nameOf(Path path)
{
    switch (path) {
    case Path::ExportOriginal: return "export_original";
    case Path::BatchOriginal: return "batch_original";
    case Path::EditPlugin: return "edit_plugin";
    case Path::FilterPlugin: return "filter_plugin";
    }
    return "";
}

// The profile as a camera or another editor would write it: built from the space's
// primaries, white point and tone curve, under a description of its own. The gamma-curve
// and table forms are version 2 profiles, whose tone curve is a `curv` holding the gamma
// alone or the table.
std::vector<uint8_t> buildProfile(Space space)
{
    struct Definition {
        double rx, ry, gx, gy, bx, by, wx, wy;
        int curveType;
        std::vector<double> curve;
        const char* description;
    };
    const std::vector<double> srgbCurve { 2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045 };
    Definition d {};
    switch (space) {
    case Space::SRGB: d = { 0.64, 0.33, 0.30, 0.60, 0.15, 0.06, 0.3127, 0.3290, 4, srgbCurve, "sRGB test profile" }; break;
    case Space::DisplayP3:
        d = { 0.680, 0.320, 0.265, 0.690, 0.150, 0.060, 0.3127, 0.3290, 4, srgbCurve, "Display P3 test profile" };
        break;
    case Space::AdobeRGB:
        d = { 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290, 1, { 2.2 }, "Adobe RGB (1998) test profile" };
        break;
    case Space::ProPhoto:
        d = { 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585, 1, { 1.8 }, "ProPhoto RGB test profile" };
        break;
    case Space::AdobeRGBGammaCurve:
        d = { 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290, 1, { 563.0 / 256.0 }, "Adobe RGB (1998) v2 test profile" };
        break;
    case Space::ProPhotoGammaCurve:
        d = { 0.7347, 0.2653, 0.1596, 0.8404, 0.0366, 0.0001, 0.3457, 0.3585, 1, { 461.0 / 256.0 }, "ProPhoto RGB v2 test profile" };
        break;
    case Space::AdobeRGBTable256:
    case Space::AdobeRGBTable1024:
        d = { 0.64, 0.33, 0.21, 0.71, 0.15, 0.06, 0.3127, 0.3290, 0, {}, "Adobe RGB (1998) table test profile" };
        break;
    }
    const std::vector<uint16_t> table = toneTable(space);
    const bool version2 = space == Space::AdobeRGBGammaCurve || space == Space::ProPhotoGammaCurve || !table.empty();
    const cmsCIExyY white { d.wx, d.wy, 1.0 };
    const cmsCIExyYTRIPLE primaries { { d.rx, d.ry, 1.0 }, { d.gx, d.gy, 1.0 }, { d.bx, d.by, 1.0 } };
    cmsToneCurve* curve = table.empty()
        ? cmsBuildParametricToneCurve(nullptr, d.curveType, d.curve.data())
        : cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = { curve, curve, curve };
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    std::vector<uint8_t> bytes;
    if (profile && version2) {
        // Tags take the form of the profile's version as they are written.
        cmsSetProfileVersion(profile, 2.1);
        for (auto tag : { cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag })
            cmsWriteTag(profile, tag, curve);
    }
    cmsFreeToneCurve(curve);
    if (!profile)
        return bytes;
    cmsMLU* text = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(text, "en", "US", d.description);
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
    cmsMLUfree(text);
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

constexpr int kSide = 64;   // the editor refuses pictures under 50 pixels a side
constexpr int kPatch = 8;
constexpr int kRampRows = 16; // the bottom rows: a grey ramp through the darkest 1 % of values

// The picture's encoded values (0..1): patches of the space's most saturated colours (far
// outside sRGB in the wide spaces), mixtures, greys from black to white, and dark tones.
std::array<double, 3> patchColour(int index)
{
    static const std::array<double, 3> colours[] = {
        { 1, 0, 0 },          { 0, 1, 0 },          { 0, 0, 1 },          { 0, 1, 1 },
        { 1, 0, 1 },          { 1, 1, 0 },          { 0.95, 0.08, 0.02 }, { 0.05, 0.92, 0.12 },
        { 0.1, 0.2, 0.97 },   { 0.3, 0.85, 0.75 },  { 0.9, 0.55, 0.05 },  { 0.6, 0.05, 0.8 },
        { 0, 0, 0 },          { 1, 1, 1 },          { 0.5, 0.5, 0.5 },    { 0.25, 0.25, 0.25 },
        { 0.75, 0.75, 0.75 }, { 0.06, 0.03, 0.01 }, { 0.12, 0.02, 0.2 },  { 0.02, 0.15, 0.04 },
        { 0.4, 0.3, 0.2 },    { 0.85, 0.7, 0.6 },   { 0.33, 0.66, 0.99 }, { 0.99, 0.66, 0.33 },
    };
    return colours[index % std::size(colours)];
}

gfx::Image makePicture(int depth)
{
    const int maximum = depth == 16 ? 65535 : 255;
    const int rampStart = kSide - kRampRows;
    gfx::Image image(kSide, kSide, depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            std::array<int, 3> value;
            if (y < rampStart) {
                const auto c = patchColour((y / kPatch) * (kSide / kPatch) + x / kPatch);
                for (int k = 0; k < 3; ++k)
                    value[size_t(k)] = int(std::lround(c[size_t(k)] * maximum));
            } else {
                // Every step from 0 to 1 % of the range, the channels a little apart.
                const int step = (y - rampStart) * kSide + x;
                const int darkest = maximum / 100;
                const int v = step * darkest / (kRampRows * kSide - 1);
                value = { v, std::max(0, v - 1), std::min(darkest, v + 1) };
            }
            if (depth == 16) {
                auto* p = reinterpret_cast<uint16_t*>(image.mutableRow(y)) + x * 4;
                for (int k = 0; k < 3; ++k)
                    p[k] = uint16_t(value[size_t(k)]);
                p[3] = 65535;
            } else {
                uint8_t* p = image.mutableRow(y) + x * 4;
                for (int k = 0; k < 3; ++k)
                    p[k] = uint8_t(value[size_t(k)]);
                p[3] = 255;
            }
        }
    return image;
}

// Largest difference of a colour channel, in steps of the picture's depth. With a tone
// table, a code the table does not tell from its neighbours counts only when it is black.
int worstDifference(const gfx::Image& expected, const gfx::Image& actual, int depth, std::string* where,
                    const std::vector<uint16_t>& table = {})
{
    if (expected.pixelWidth() != actual.pixelWidth() || expected.pixelHeight() != actual.pixelHeight())
        return 1 << 20;
    const auto format = depth == 16 ? gfx::PixelFormat::RGBA16 : gfx::PixelFormat::RGBA8;
    const gfx::Image a = expected.converted(format), b = actual.converted(format);
    int worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            for (int k = 0; k < 3; ++k) {
                int u, v;
                if (depth == 16) {
                    u = reinterpret_cast<const uint16_t*>(a.row(y))[x * 4 + k];
                    v = reinterpret_cast<const uint16_t*>(b.row(y))[x * 4 + k];
                } else {
                    u = a.row(y)[x * 4 + k];
                    v = b.row(y)[x * 4 + k];
                }
                if (!table.empty() && u != 0 && !solvane_test::toneTableTellsApart(table, u))
                    continue;
                if (std::abs(u - v) > worst) {
                    worst = std::abs(u - v);
                    if (where)
                        *where = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(k)
                            + ": " + std::to_string(u) + " became " + std::to_string(v);
                }
            }
    return worst;
}

struct RoundTripCase {
    Space space;
    int depth;
    Path path;
    friend void PrintTo(const RoundTripCase& c, std::ostream* out)
    {
        *out << nameOf(c.path) << " " << nameOf(c.space) << " " << c.depth;
    }
};

std::vector<RoundTripCase> allCases()
{
    std::vector<RoundTripCase> cases;
    for (Path path : { Path::ExportOriginal, Path::BatchOriginal, Path::EditPlugin, Path::FilterPlugin })
        for (Space space : { Space::SRGB, Space::DisplayP3, Space::AdobeRGB, Space::ProPhoto, Space::AdobeRGBGammaCurve,
                             Space::ProPhotoGammaCurve, Space::AdobeRGBTable256, Space::AdobeRGBTable1024 })
            for (int depth : { 8, 16 })
                if (toneTable(space).empty() || depth == 16)
                    cases.push_back({ space, depth, path });
    return cases;
}

class WideGamutRoundTripTest : public ExportTest, public ::testing::WithParamInterface<RoundTripCase> {
protected:
    void TearDown() override
    {
        environment.reset();
        ExportTest::TearDown();
    }

    // The picture written as a TIFF with the profile embedded.
    std::string writeSource(const std::string& path)
    {
        gfx::ImageDestinationOptions options;
        options.bitsPerSample = GetParam().depth;
        options.iccProfile = profile;
        auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
        destination->addImage(picture, options);
        EXPECT_TRUE(destination->finalize()) << destination->errorMessage();
        return path;
    }

    // The file came back with the picture's pixels and its profile.
    void expectRoundTrip(const std::string& path)
    {
        auto written = gfx::ImageSource::createWithFile(path);
        ASSERT_TRUE(written);
        ASSERT_EQ(written->status(), gfx::ImageSourceStatus::Complete) << path;
        EXPECT_EQ(written->properties().depth, GetParam().depth);
        auto own = gfx::ColorSpace::createWithICCProfile(profile);
        auto kept = gfx::ColorSpace::createWithICCProfile(written->iccProfile());
        ASSERT_TRUE(kept) << "the written file carries no usable profile";
        EXPECT_TRUE(kept->isEquivalentTo(*own)) << "the profile changed: " << kept->name();
        std::string where;
        if (GetParam().depth == 16) {
            // Nothing to convert: the picture's own codes, each of them.
            EXPECT_EQ(worstDifference(picture, written->createImage(), 16, &where), 0) << where;
            return;
        }
        const int worst = worstDifference(picture, written->createImage(), GetParam().depth, &where, toneTable(GetParam().space));
        EXPECT_LE(worst, 1) << where;
    }

    // Host side of the plug-in path: real time, a private home and runtime folder, no display.
    void becomeHost()
    {
        base::Clock::setShared(nullptr);
        runtime = root + "/run";
        ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
        ::chmod(runtime.c_str(), 0700);
        const std::string temporary = root + "/tmp";
        ASSERT_TRUE(base::FileManager::createDirectory(temporary, true));
        environment = std::make_unique<ScopedEnvironment>();
        environment->set("SOLVANE_RUNTIME_DIR", runtime);
        environment->set("DISPLAY", std::nullopt);
        environment->set("WAYLAND_DISPLAY", std::nullopt);
        environment->set("HOME", root);
        environment->set("TMPDIR", temporary);
    }

    std::vector<uint8_t> profile;
    gfx::Image picture;
    std::string runtime;
    std::unique_ptr<ScopedEnvironment> environment;
};

TEST_P(WideGamutRoundTripTest, UneditedPictureComesBackWithItsPixelsAndProfile)
{
    const RoundTripCase& c = GetParam();
    profile = buildProfile(c.space);
    ASSERT_FALSE(profile.empty());
    picture = makePicture(c.depth);
    const std::string source = writeSource(root + "/picture.tif");

    switch (c.path) {
    case Path::ExportOriginal: {
        auto doc = openImage(source);
        ASSERT_FALSE(doc->isClosed());
        const std::string path = outFolder + "/exported.tif";
        ASSERT_TRUE(exportThroughPanel(*doc, path, [&](VXExportOptionsView& v) {
            v.setType(gfx::ImageType::TIFF);
            v.setDepthIndex(c.depth == 16 ? 1 : 0);
            v.setColorSpaceIndex(VXExportOptionsView::kOriginalColorSpaceIndex);
        }));
        ASSERT_TRUE(alerts.empty()) << alerts[0].message;
        expectRoundTrip(path);
        break;
    }
    case Path::BatchOriginal: {
        auto options = VXBatchOptions::create();
        options->setSaveType(gfx::ImageType::TIFF);
        options->setDepth(c.depth);
        options->setColorSpaceType(3); // the pictures' own colour space
        options->setChooseFolder(true);
        options->setOutputFolderPath(outFolder);
        auto engine = VXSolvaneBatchProcessingController::create();
        engine->setImageUrls({ source });
        engine->setBatchOptions(options);
        bool completed = false, succeeded = false;
        engine->processImagesWithImageStartProcessBlock([](const std::string&, const std::string&) {},
                                                        [&](const std::string&, int64_t, bool success,
                                                            const std::optional<VXBatchError>&, bool*) {
                                                            succeeded = success;
                                                        },
                                                        [&](bool) { completed = true; });
        ASSERT_TRUE(waitFor([&] { return completed; }, 120));
        ASSERT_TRUE(succeeded);
        expectRoundTrip(outFolder + "/picture.tif");
        break;
    }
    case Path::EditPlugin: {
#if defined(SOLVANE_APERTURE_EDIT_BUNDLE)
        const std::string editable = root + "/editable.tif";
        ASSERT_TRUE(base::FileManager::copyItem(source, editable));
        becomeHost();
        auto editor = std::make_shared<FakeEditManager>();
        editor->selected = { "v1" };
        editor->entries = { { { kExportKeyUniqueID, "v1" }, { kExportKeyReferencedMasterPath, "/masters/picture.tif" } } };
        editor->editablePaths["v1"] = editable;
        base::DistributedNotificationCenter center(runtime);
        auto plugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(editor));
        ASSERT_TRUE(plugin);
        plugin->setPluginBundlePath(SOLVANE_APERTURE_EDIT_BUNDLE);
        plugin->setApplicationURLProvider([] { return std::string(SOLVANE_APP_BUNDLE); });
        plugin->setNotificationCenter(&center);
        plugin->setAdditionalApplicationArguments({ "-VXShouldProcessAutomatically" });
        plugin->launchApplication();
        ASSERT_TRUE(runUntil([&] { return !plugin->isHelperRunning(); }, 180));
        runUntil([] { return false; }, 0.5);
        EXPECT_EQ(editor->ended, 1);
        EXPECT_EQ(editor->cancelled, 0);
        expectRoundTrip(editable);
#else
        GTEST_SKIP() << "the edit plug-in is not built";
#endif
        break;
    }
    case Path::FilterPlugin: {
#if defined(SOLVANE_FILTER_PLUGIN)
        std::string error;
        VXPluginMainProc plugin = VXFilterTestHost::loadPlugin(SOLVANE_FILTER_PLUGIN, &error);
        ASSERT_TRUE(plugin) << error;
        becomeHost();
        environment->set("XDG_DATA_HOME", root + "/data");
        ASSERT_TRUE(ui::Workspace::registerApplication(SOLVANE_APP_BUNDLE, &error)) << error;
        // The host's document holds the picture; its 16-bit range ends at 32768.
        VXFilterTestHost host(kSide, kSide, 3, c.depth);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                for (int p = 0; p < 3; ++p) {
                    if (c.depth == 16) {
                        const int value = reinterpret_cast<const uint16_t*>(picture.row(y))[x * 4 + p];
                        host.setSample(x, y, p, uint16_t((value + 1) / 2));
                    } else {
                        host.setSample(x, y, p, picture.row(y)[x * 4 + p]);
                    }
                }
        host.setICCProfile(profile);
        host.setTileSize(24, 40);
        // Recorded without its dialog and with an empty state: the application applies the
        // picture unedited, on its own.
        host.playInfo = 0;
        host.descriptorBlob = std::vector<uint8_t> {};
        ASSERT_EQ(host.run(plugin), 0) << "the hand-over ended as a cancel";
        if (c.depth == 16) {
            // The host's own codes, each of them.
            const std::vector<uint16_t> table = toneTable(c.space);
            int changed = 0;
            std::string first;
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    for (int p = 0; p < 3; ++p) {
                        const int code = host.sample(x, y, p), back = host.result(x, y, p);
                        if (!table.empty() && code != 0 && !solvane_test::toneTableTellsApart(table, std::min(65535, 2 * code)))
                            continue;
                        if (back != code && changed++ == 0)
                            first = "(" + std::to_string(x) + ", " + std::to_string(y) + ") channel " + std::to_string(p)
                                + ": " + std::to_string(code) + " became " + std::to_string(back);
                    }
            EXPECT_EQ(changed, 0) << "first " << first;
            break;
        }
        gfx::Image back(kSide, kSide, picture.format());
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x) {
                for (int p = 0; p < 3; ++p)
                    back.mutableRow(y)[x * 4 + p] = uint8_t(host.result(x, y, p));
                back.mutableRow(y)[x * 4 + 3] = 255;
            }
        std::string where;
        EXPECT_LE(worstDifference(picture, back, c.depth, &where, toneTable(c.space)), 1) << where;
#else
        GTEST_SKIP() << "the filter plug-in is not built";
#endif
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(ProfilesDepthsPaths, WideGamutRoundTripTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                             const RoundTripCase& c = info.param;
                             return solvane_test::rowName(std::string(nameOf(c.path)) + "_" + nameOf(c.space) + "_"
                                                          + std::to_string(c.depth));
                         });

} // namespace
