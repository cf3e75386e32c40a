#include "TempDir.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Layer.h"
#include "Transaction.h"
#include "VXRunNoAnimationBlock.h"
#include "VXSBezierPath.h"
#include "VXSColor.h"
#include "VXSFileManager.h"
#include "VXSNotification.h"
#include "VXSString.h"
#include "VXServiceUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

TEST(ServicesContainer, CreatedOnceAndSharedByEveryoneWithTheSameIdentifier)
{
    TempDir home;
    ::setenv("XDG_DATA_HOME", home.path().c_str(), 1);
    const std::string identifier = VXServiceUtils::containerIdentifier() + ".com.example.app";
    ASSERT_TRUE(VXSFileManager::configureWithContainerIdentifier(identifier));
    std::string first = VXSFileManager::containerDirectory();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.rfind(home.path(), 0), 0u) << first;
    EXPECT_TRUE(std::filesystem::is_directory(first));
    home.write(first.substr(home.path().size() + 1) + "/settings.plist", "x");

    // The extension configures the same identifier and lands in the same folder, contents kept.
    ASSERT_TRUE(VXSFileManager::configureWithContainerIdentifier(identifier));
    EXPECT_EQ(VXSFileManager::containerDirectory(), first);
    EXPECT_TRUE(std::filesystem::exists(first + "/settings.plist"));

    // An identifier that would leave the containers folder is refused and changes nothing.
    for (const char* bad : { "", "..", "a/b", "../../etc" })
        EXPECT_FALSE(VXSFileManager::configureWithContainerIdentifier(bad)) << bad;
    EXPECT_EQ(VXSFileManager::containerDirectory(), first);
    ::unsetenv("XDG_DATA_HOME");
}

TEST(ServicesFileManager, CountsFilesWithExtensionIgnoringCaseFoldersAndHiddenFiles)
{
    TempDir dir;
    dir.write("a.vxbatchpreset", "");
    dir.write("B.VXBATCHPRESET", "");
    dir.write("c.plist", "");
    dir.write(".hidden.vxbatchpreset", "");
    dir.write("vxbatchpreset", "");
    std::filesystem::create_directories(dir.file("folder.vxbatchpreset"));
    EXPECT_EQ(VXSFileManager::fileCountAtPath(dir.path(), "vxbatchpreset"), 2u);
    EXPECT_EQ(VXSFileManager::fileCountAtPath(dir.file("missing"), "plist"), 0u);
}

TEST(ServicesNotification, PostsFromAnyThreadAreDeliveredOnTheMainThread)
{
    base::RunLoop::main().removeAllWork();
    std::vector<std::pair<std::string, bool>> received;
    auto token = base::NotificationCenter::defaultCenter().addObserver("VXTestNote", nullptr,
        [&](const base::Notification& n) {
            received.emplace_back(n.userInfo["k"].asString(), base::RunLoop::main().isMainThread());
        });

    VXSNotification::mainThredPostNotificationName("VXTestNote", nullptr, base::Value::Dictionary { { "k", "main" } });
    ASSERT_EQ(received.size(), 1u); // already delivered: the caller is the main thread

    std::thread worker([] {
        VXSNotification::mainThredPostNotificationName("VXTestNote", nullptr, base::Value::Dictionary { { "k", "worker" } });
    });
    worker.join();
    EXPECT_EQ(received.size(), 1u);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1], std::make_pair(std::string("worker"), true));
}

TEST(ServicesString, TrimEmptyUnicodeAndTrailingSet)
{
    EXPECT_EQ(VXSString::trim(" \t\n Preset name \xC2\xA0\r\n"), "Preset name");
    EXPECT_EQ(VXSString::trim(" \n "), "");
    EXPECT_TRUE(VXSString::isEmpty(""));
    EXPECT_FALSE(VXSString::isEmpty(" "));
    EXPECT_EQ(VXSString::unicode("a"), u'a');
    EXPECT_EQ(VXSString::unicode("\xC3\xA9t\xC3\xA9"), 0x00E9);
    EXPECT_EQ(VXSString::unicode("\xF0\x9F\x98\x80"), 0xD83D); // high surrogate of U+1F600
    EXPECT_EQ(VXSString::unicode(""), 0);
    EXPECT_EQ(VXSString::unicode("\xFF"), 0);
    auto digits = [](char32_t c) { return c >= '0' && c <= '9'; };
    EXPECT_EQ(VXSString::stringByTrimmingTrailingCharactersInSet("Preset 12", digits), "Preset ");
    EXPECT_EQ(VXSString::stringByTrimmingTrailingCharactersInSet("Caf\xC3\xA9  ", VXSString::isWhitespaceOrNewline),
              "Caf\xC3\xA9");
    EXPECT_EQ(VXSString::stringByTrimmingTrailingCharactersInSet("123", digits), "");
}

TEST(ServicesString, ValidatesEmailAddresses)
{
    for (const char* good : { "a@b.co", "first.last+tag@mail.example.org", "x_y%z@sub-domain.de" })
        EXPECT_TRUE(VXSString::validateEmail(good)) << good;
    for (const char* bad : { "", "plain", "@example.com", "a@", "a@b", "a@b.c", "a b@c.de", "a@b.de ", "a@@b.de" })
        EXPECT_FALSE(VXSString::validateEmail(bad)) << bad;
}

TEST(ServicesColor, ComponentsIn255thsAndHexStringsAreCalibrated)
{
    gfx::Color orange = VXSColor::vxColorWithRed(255, 137, 24, 1);
    EXPECT_TRUE(orange.isEqual(gfx::Color(1, 137 / 255.0, 24 / 255.0, 1)));
    EXPECT_EQ(orange.space(), gfx::Color::Space::Calibrated);
    EXPECT_DOUBLE_EQ(VXSColor::vxColorWithRed(300, -1, 0, 2).red(), 1.0);

    auto hex = VXSColor::vxColorWithCalibratedHEXString("#3C3C3C");
    ASSERT_TRUE(hex);
    EXPECT_TRUE(hex->isEqual(VXSColor::vxColorWithRed(60, 60, 60, 1)));
    EXPECT_EQ(hex->space(), gfx::Color::Space::Calibrated);
    EXPECT_FALSE(VXSColor::vxColorWithCalibratedHEXString("#12345"));
    EXPECT_FALSE(VXSColor::vxColorWithCalibratedHEXString("orange"));
}

TEST(ServicesBezierPath, RoundsOnlyTheChosenCorners)
{
    gfx::Rect r(0, 0, 100, 50);
    // Top corners rounded (mask 3): the top-left corner point is outside, the bottom-left inside.
    gfx::Path top = VXSBezierPath::bezierPathWithRect(r, 10, VXSRectCornerTopLeft | VXSRectCornerTopRight);
    EXPECT_FALSE(top.contains({ 0.5, 49.5 }));
    EXPECT_FALSE(top.contains({ 99.5, 49.5 }));
    EXPECT_TRUE(top.contains({ 0.5, 0.5 }));
    EXPECT_TRUE(top.contains({ 99.5, 0.5 }));
    gfx::Path bottomLeft = VXSBezierPath::bezierPathWithRect(r, 10, VXSRectCornerBottomLeft);
    EXPECT_FALSE(bottomLeft.contains({ 0.5, 0.5 }));
    EXPECT_TRUE(bottomLeft.contains({ 0.5, 49.5 }));
    EXPECT_TRUE(bottomLeft.contains({ 99.5, 0.5 }));
}

// The block runs at once inside a transaction with actions off: layer changes made in it
// take effect without animating, and the setting ends with the block.
TEST(ServicesNoAnimation, RunsBlockAtOnceWithoutImplicitAnimations)
{
    auto layer = ui::Layer::create();
    int runs = 0;
    VXRunNoAnimationBlock([&] {
        ++runs;
        EXPECT_TRUE(ui::Transaction::disableActions());
        EXPECT_FALSE(ui::Transaction::shouldAnimateImplicitly());
        layer->setOpacity(0.5);
    });
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(layer->animationKeys().empty());
    EXPECT_EQ(layer->opacity(), 0.5);
    EXPECT_FALSE(ui::Transaction::disableActions());
    VXRunNoAnimationBlock({}); // nothing to run
}

} // namespace
