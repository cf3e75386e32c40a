#include "Bundle.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "PropertyList.h"
#include "Task.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// The SolvaneExtension program played as the host would: a turned photo in, a scripted
// edit, the session ended, and what came back read from the output folder.
class ExtensionHarnessTest : public ::testing::Test {
protected:
    void SetUp() override { root = base::FileManager::makeTemporaryDirectory("solvane-extension-"); }
    void TearDown() override { base::FileManager::removeItem(root); }

    base::Task::CaptureResult run(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), { SOLVANE_EXTENSION_EXECUTABLE, "--headless" });
        return base::Task::capture(arguments, {}, 240.0);
    }

    std::string turnedPhoto() const { return testpaths::testdata("orientation/landscape_6.jpg"); }

    // Mean absolute difference of two images' colour on a coarse grid (0..1).
    static double difference(const gfx::Image& a, const gfx::Image& b)
    {
        double sum = 0;
        int count = 0;
        for (int gy = 0; gy < 30; ++gy)
            for (int gx = 0; gx < 40; ++gx) {
                auto pa = a.pixel(gx * a.pixelWidth() / 40, gy * a.pixelHeight() / 30);
                auto pb = b.pixel(gx * b.pixelWidth() / 40, gy * b.pixelHeight() / 30);
                sum += std::fabs(pa.red() - pb.red()) + std::fabs(pa.green() - pb.green()) + std::fabs(pa.blue() - pb.blue());
                count += 3;
            }
        return sum / count;
    }

    static double brightness(const gfx::Image& image)
    {
        double sum = 0;
        for (int y = 0; y < image.pixelHeight(); y += 7)
            for (int x = 0; x < image.pixelWidth(); x += 7) {
                auto p = image.pixel(x, y);
                sum += p.red() + p.green() + p.blue();
            }
        return sum;
    }

    std::string root;
};

TEST_F(ExtensionHarnessTest, TurnedPhotoComesBackUprightSixteenBitSRGBWithTheEditAndItsAdjustmentData)
{
    const std::string plain = root + "/plain", edited = root + "/edited";
    auto plainRun = run({ "--input", turnedPhoto(), "--output", plain, "--finish" });
    ASSERT_TRUE(plainRun.succeeded()) << plainRun.standardError;
    auto editedRun = run({ "--input", turnedPhoto(), "--output", edited, "--exposure", "1", "--finish" });
    ASSERT_TRUE(editedRun.succeeded()) << editedRun.standardError;

    auto source = gfx::ImageSource::createWithFile(edited + "/RenderedContent.tiff");
    ASSERT_EQ(source->status(), gfx::ImageSourceStatus::Complete);
    EXPECT_EQ(source->type(), "public.tiff");
    const auto& properties = source->properties();
    // Stored 450 x 600 with orientation 6: upright it is 600 x 450, and the file says nothing more to turn.
    EXPECT_EQ(properties.pixelWidth, 600);
    EXPECT_EQ(properties.pixelHeight, 450);
    EXPECT_EQ(properties.orientation, 1);
    EXPECT_EQ(properties.depth, 16);
    EXPECT_NE(properties.profileName.find("sRGB"), std::string::npos) << properties.profileName;

    // Upright: the plain render matches the photo stored upright, not a half-turned copy.
    gfx::Image plainImage = gfx::ImageSource::createWithFile(plain + "/RenderedContent.tiff")->createImage();
    gfx::Image upright = gfx::ImageSource::createWithFile(testpaths::testdata("orientation/landscape_1.jpg"))->createImage();
    gfx::Image upsideDown = gfx::ImageSource::applyOrientation(upright, 3);
    ASSERT_FALSE(plainImage.isEmpty());
    EXPECT_LT(difference(plainImage, upright), 0.05);
    EXPECT_GT(difference(plainImage, upsideDown), 2 * difference(plainImage, upright));

    // The edit: one stop more exposure is clearly brighter than the unedited render.
    gfx::Image editedImage = source->createImage();
    EXPECT_GT(brightness(editedImage), 1.3 * brightness(plainImage));

    auto stored = base::PropertyList::fromFile(edited + "/AdjustmentData.plist");
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ((*stored)["formatIdentifier"].asString(), base::Bundle(SOLVANE_APP_BUNDLE).bundleIdentifier());
    EXPECT_EQ((*stored)["formatVersion"].asString(), "1.0");
    const auto& data = (*stored)["data"].asData();
    EXPECT_EQ(std::string(data.begin(), data.end()), "SolvaneExtentionAdjustData");
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;
    bool blockTheRenderedFile;
};

class ExtensionHarnessFailureTest : public ExtensionHarnessTest, public ::testing::WithParamInterface<FailureCase> { };

// A failed session reports failure and leaves no adjustment data behind.
TEST_P(ExtensionHarnessFailureTest, FailedRenderIsReportedAndNoAdjustmentDataIsGiven)
{
    const std::string output = root + "/out";
    if (GetParam().blockTheRenderedFile) {
        ASSERT_TRUE(base::FileManager::createDirectory(output + "/RenderedContent.tiff", true));
    }
    std::vector<std::string> arguments = { "--input", turnedPhoto(), "--output", output };
    arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
    auto result = run(arguments);
    ASSERT_TRUE(result.launched) << result.error;
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.termination.status, 1) << result.standardError;
    EXPECT_NE(result.standardError.find("the edit failed"), std::string::npos) << result.standardError;
    EXPECT_FALSE(base::FileManager::fileExists(output + "/AdjustmentData.plist"));
}

INSTANTIATE_TEST_SUITE_P(Sessions, ExtensionHarnessFailureTest,
    ::testing::Values(FailureCase { "FinishedBeforeThePhotoLoaded", { "--finish-at-once" }, false },
                      FailureCase { "RenderedFileCannotBeWritten", { "--finish" }, true }),
    [](const auto& info) { return std::string(info.param.name); });

// A photo the extension cannot read ends the session at once with the extension's status
// for a failed load (527, seen as 527 modulo 256 by the parent), and nothing comes back.
TEST_F(ExtensionHarnessTest, AnUnreadablePhotoEndsTheSessionWithTheLoadFailureStatus)
{
    const std::string photo = root + "/not-a-photo.jpg";
    ASSERT_TRUE(base::FileManager::writeAtomically(photo, std::string_view("not a photograph")));
    const std::string output = root + "/out";
    auto result = run({ "--input", photo, "--output", output });
    ASSERT_TRUE(result.launched) << result.error;
    EXPECT_FALSE(result.timedOut) << "the session never ended";
    EXPECT_EQ(result.termination.reason, base::Task::TerminationReason::Exit);
    EXPECT_EQ(result.termination.status, 527 % 256) << result.standardError;
    EXPECT_FALSE(base::FileManager::fileExists(output + "/RenderedContent.tiff"));
    EXPECT_FALSE(base::FileManager::fileExists(output + "/AdjustmentData.plist"));
}
