#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"

#include "ImageIOTestSupport.h"
#include "ToneTable.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <random>

using namespace gfx;
using Name = ColorSpace::Name;

namespace {

std::vector<float> convert(std::vector<float> rgba, Name from, Name to)
{
    EXPECT_TRUE(ColorSpace::named(from)->convert(rgba.data(), rgba.size() / 4, *ColorSpace::named(to)));
    return rgba;
}

TEST(ColorSpace, SRGBToLinearFollowsTheStandardCurve)
{
    const std::vector<float> out = convert({0.0f, 0.5f, 1.0f, 0.25f, 0.04045f, 0.2f, 0.8f, 1.0f}, Name::SRGB, Name::LinearSRGB);
    EXPECT_NEAR(out[0], 0.0, 1e-4);
    EXPECT_NEAR(out[1], 0.214041, 1e-3);
    EXPECT_NEAR(out[2], 1.0, 1e-3);
    EXPECT_FLOAT_EQ(out[3], 0.25f); // alpha untouched
    EXPECT_NEAR(out[4], 0.04045 / 12.92, 1e-4);
    EXPECT_NEAR(out[6], 0.603827, 1e-3);
}

TEST(ColorSpace, KnownPrimariesMapAsExpected)
{
    // sRGB red is inside Display P3 and ProPhoto; the reference values come from the
    // published matrices of the spaces.
    const std::vector<float> p3 = convert({1, 0, 0, 1}, Name::SRGB, Name::DisplayP3);
    EXPECT_NEAR(p3[0], 0.9175, 3e-3);
    EXPECT_NEAR(p3[1], 0.2003, 3e-3);
    EXPECT_NEAR(p3[2], 0.1386, 3e-3);
    const std::vector<float> adobe = convert({0, 1, 0, 1}, Name::SRGB, Name::AdobeRGB1998);
    EXPECT_NEAR(adobe[0], 0.5647, 3e-3);
    EXPECT_NEAR(adobe[1], 1.0, 3e-3);
    EXPECT_NEAR(adobe[2], 0.2345, 3e-3);
}

TEST(ColorSpace, RoundTripsThroughEverySpace)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> colours(4 * 500);
    for (float& v : colours) v = unit(random);
    for (Name through : {Name::AdobeRGB1998, Name::ProPhotoRGB, Name::DisplayP3, Name::LinearSRGB}) {
        const std::vector<float> back = convert(convert(colours, Name::SRGB, through), through, Name::SRGB);
        for (size_t i = 0; i < colours.size(); ++i) ASSERT_NEAR(back[i], colours[i], 2e-3) << int(through) << " at " << i;
    }
}

TEST(ColorSpace, LinearWorkingSpaceKeepsValuesBeyondOne)
{
    const std::vector<float> back = convert(convert({1.5f, 0.5f, 2.0f, 1.0f}, Name::LinearSRGB, Name::ProPhotoRGB), Name::ProPhotoRGB,
                                            Name::LinearSRGB);
    EXPECT_NEAR(back[0], 1.5, 1e-2);
    EXPECT_NEAR(back[2], 2.0, 1e-2);
}

TEST(ColorSpace, LargeBuffersConvertOnThreadsToTheSameResult)
{
    std::vector<float> big(size_t(1200) * 900 * 4);
    for (size_t i = 0; i < big.size(); ++i) big[i] = float((i * 7919) % 1000) / 1000.0f;
    std::vector<float> piecewise = big;
    const auto from = ColorSpace::named(Name::SRGB), to = ColorSpace::named(Name::ProPhotoRGB);
    ASSERT_TRUE(from->convert(big.data(), big.size() / 4, *to));
    for (size_t first = 0; first < piecewise.size() / 4; first += 1000)
        ASSERT_TRUE(from->convert(piecewise.data() + first * 4, std::min<size_t>(1000, piecewise.size() / 4 - first), *to));
    EXPECT_EQ(big, piecewise);
}

TEST(ColorSpace, ProfilesToEmbedReadBack)
{
    for (Name name : {Name::SRGB, Name::AdobeRGB1998, Name::ProPhotoRGB, Name::DisplayP3, Name::LinearSRGB}) {
        const auto space = ColorSpace::named(name);
        const auto loaded = ColorSpace::createWithICCProfile(space->iccProfileData());
        ASSERT_TRUE(loaded) << space->name();
        EXPECT_EQ(loaded->name(), space->name());
        std::vector<float> a = {0.3f, 0.6f, 0.9f, 1.0f}, b = a;
        space->convert(a.data(), 1, *ColorSpace::workingSpace());
        loaded->convert(b.data(), 1, *ColorSpace::workingSpace());
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(a[i], b[i], 1e-3) << space->name();
    }
    EXPECT_EQ(ColorSpace::createWithICCProfile(std::vector<uint8_t>(200, 7)), nullptr);
}

// Adobe RGB with its pure gamma curve, as a version 2 profile stores it (a `curv` holding the
// gamma alone) or as a version 4 one (a formula); or with a tone curve of 16-bit entries.
std::vector<uint8_t> adobeRGBProfile(double version, const std::vector<uint16_t>& table = {})
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = table.empty() ? cmsBuildGamma(nullptr, 563.0 / 256.0)
                                        : cmsBuildTabulatedToneCurve16(nullptr, cmsUInt32Number(table.size()), table.data());
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsSetProfileVersion(profile, version);
    for (auto tag : {cmsSigRedTRCTag, cmsSigGreenTRCTag, cmsSigBlueTRCTag}) cmsWriteTag(profile, tag, gamma);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

std::vector<float> greyRamp16()
{
    std::vector<float> ramp(65536 * 4);
    for (size_t i = 0; i < 65536; ++i) {
        ramp[i * 4] = ramp[i * 4 + 1] = ramp[i * 4 + 2] = float(i) / 65535.0f;
        ramp[i * 4 + 3] = 1.0f;
    }
    return ramp;
}

// The same primaries under the sRGB curve hold every 16-bit value of the space, the darkest
// ones too, also once its profile is embedded and read back.
TEST(ColorSpace, TheSRGBCurveTwinKeepsEvery16BitStepOfAGammaSpace)
{
    for (double version : {2.1, 4.3}) {
        const auto space = ColorSpace::createWithICCProfile(adobeRGBProfile(version));
        ASSERT_TRUE(space);
        const auto twin = space->withSRGBToneCurve();
        ASSERT_TRUE(twin);
        const auto embedded = ColorSpace::createWithICCProfile(twin->iccProfileData());
        ASSERT_TRUE(embedded);
        std::vector<float> back = greyRamp16();
        ASSERT_TRUE(space->convert(back.data(), 65536, *embedded));
        ASSERT_TRUE(embedded->convert(back.data(), 65536, *space));
        long worst = 0, at = 0;
        for (size_t i = 0; i < 65536; ++i) {
            const long step = std::labs(std::lround(back[i * 4] * 65535.0f) - long(i));
            if (step > worst) std::tie(worst, at) = std::pair(step, long(i));
        }
        EXPECT_LE(worst, 1) << "a version " << int(version) << " profile: " << at << " came back " << worst << " steps away";
    }
}

class TableToneCurve : public testing::TestWithParam<size_t> { };

// A tone curve stored as a table (as camera and scanner profiles store it) is read between
// its entries: every 16-bit code taken into the sRGB-curve twin the engine edits in, and
// back, keeps the light the table gives it. Black stays black, codes the curve tells apart
// come back within a step, and codes in a run of equal entries (the same light) to that run
// (or the code just before it, when it starts between two codes).
TEST_P(TableToneCurve, EveryCodeKeepsItsLightThroughTheSRGBCurveTwin)
{
    const std::vector<uint16_t> table = solvane_test::gammaToneTable(GetParam(), 563.0 / 256.0);
    const auto space = ColorSpace::createWithICCProfile(adobeRGBProfile(2.1, table));
    ASSERT_TRUE(space);
    const auto twin = space->withSRGBToneCurve();
    ASSERT_TRUE(twin);
    std::vector<float> back = greyRamp16();
    ASSERT_TRUE(space->convert(back.data(), 65536, *twin));
    ASSERT_TRUE(twin->convert(back.data(), 65536, *space));
    EXPECT_EQ(std::lround(back[0] * 65535.0f), 0) << "black";
    long worst = 0, at = 0, lost = -1;
    for (int code = 0; code < 65536; ++code) {
        const long returned = std::lround(back[size_t(code) * 4 + 1] * 65535.0f);
        if (!solvane_test::toneTableTellsApart(table, code)) {
            const double light = solvane_test::toneTableLight(table, code);
            // The run starts between two codes: the nearest one may lie a step before it.
            bool inRun = false;
            for (long near = std::max(0L, returned - 1); near <= std::min(65535L, returned + 1); ++near)
                inRun = inRun || std::abs(solvane_test::toneTableLight(table, int(near)) - light) < 1e-9;
            if (lost < 0 && !inRun) lost = code;
            continue;
        }
        if (std::labs(returned - code) > worst) std::tie(worst, at) = std::pair(std::labs(returned - code), long(code));
    }
    EXPECT_LE(worst, 1) << at << " came back " << worst << " steps away";
    EXPECT_EQ(lost, -1) << "code " << lost << " came back with another light";
}

INSTANTIATE_TEST_SUITE_P(Entries, TableToneCurve, testing::Values(256, 1024, 4096),
                         [](const auto& info) { return std::to_string(info.param) + "_entries"; });

// A table that falls somewhere has no one place to go back to: such a profile is converted
// as lcms converts it, into numbers all the same.
TEST(ColorSpace, AFallingToneTableStillConverts)
{
    std::vector<uint16_t> table = solvane_test::gammaToneTable(256, 2.2);
    std::swap(table[100], table[101]);
    const auto space = ColorSpace::createWithICCProfile(adobeRGBProfile(2.1, table));
    ASSERT_TRUE(space);
    std::vector<float> ramp = greyRamp16();
    ASSERT_TRUE(space->convert(ramp.data(), 65536, *ColorSpace::workingSpace()));
    ASSERT_TRUE(ColorSpace::workingSpace()->convert(ramp.data(), 65536, *space));
    EXPECT_TRUE(std::all_of(ramp.begin(), ramp.end(), [](float v) { return std::isfinite(v); }));
}

TEST(ColorSpace, EmbeddedProfileOfAPhotoConvertsToTheWorkingSpace)
{
    auto source = ImageSource::createWithFile(testpaths::testdata("photos/exiv2-bug1199.webp"));
    ASSERT_EQ(source->properties().profileName, "Adobe RGB (1998)");
    const auto embedded = ColorSpace::createWithICCProfile(source->iccProfile());
    ASSERT_TRUE(embedded);
    const Image photo = source->createThumbnail(64);
    const Image linear = embedded->convert(photo, *ColorSpace::workingSpace());
    ASSERT_EQ(linear.format(), PixelFormat::RGBAFloat32);
    // The same as going through our own Adobe RGB space.
    const Image reference = ColorSpace::named(Name::AdobeRGB1998)->convert(photo, *ColorSpace::workingSpace());
    EXPECT_LT(imageiotest::difference(linear, reference).max, 1.0);
}

} // namespace
