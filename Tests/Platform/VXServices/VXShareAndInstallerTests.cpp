#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXSPluginsInstaller.h"
#include "VXShareManager.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(ShareManager, EveryExportTargetHasItsOwnMenuIcon)
{
    gfx::Image::setNamedImageSearchPath(std::string(SOLVANE_APP_BUNDLE) + "/Contents/Resources/Images");
    std::set<std::string> names;
    for (int id = VXExportToHalcyon2017; id <= VXExportToMendix; ++id) {
        names.insert(VXShareManager::imageNameForExportToID(id));
        gfx::Image icon = VXShareManager::imageForExportToID(id, 2.0);
        EXPECT_EQ(icon.pixelWidth(), 32) << id;
        EXPECT_EQ(icon.pixelHeight(), 32) << id;
    }
    EXPECT_EQ(names.size(), 7u);
    EXPECT_EQ(VXShareManager::imageNameForExportToID(1300), "");
    EXPECT_EQ(VXShareManager::imageNameForExportToID(1308), "");
    EXPECT_EQ(VXShareManager::imageForExportToID(1308).pixelWidth(), 0);
}

TEST(ShareManager, RegisteredTargetsAreReplacedByIdentifierAndReceiveItems)
{
    VXShareManager::removeAllSharingsForTesting();
    std::vector<std::string> received;
    VXShareManager::addSharingWithIdentifier("SmugMug", "SmugMug", "share_smugmug_icon", "share_smugmug", {});
    VXShareManager::addSharingWithIdentifier("500px", "500px", "500px_logo", "share_500px", {});
    VXShareManager::addSharingWithIdentifier("SmugMug", "SmugMug", "share_smugmug_icon", "share_smugmug",
        [&](const std::vector<std::string>& items) { received = items; });
    EXPECT_EQ(VXShareManager::sharings().size(), 2u);
    EXPECT_TRUE(VXShareManager::shareItems("SmugMug", { "/tmp/a_edit.tiff" }));
    EXPECT_EQ(received, std::vector<std::string>{ "/tmp/a_edit.tiff" });
    EXPECT_FALSE(VXShareManager::shareItems("Unknown", {}));
    EXPECT_EQ(VXShareManager::titleForSharingObject("500px"), "500px");
    EXPECT_EQ(VXShareManager::titleForSharingObject("Unknown"), "");

    int refreshes = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(kVXShareManagerDidRefreshMenusNotification, nullptr,
        [&](const base::Notification&) { ++refreshes; });
    VXShareManager::refreshMenus();
    EXPECT_EQ(refreshes, 1);
    VXShareManager::removeAllSharingsForTesting();
}

TEST(PluginsInstaller, AnswersNotInstalledAsynchronouslyOnTheMainQueue)
{
    base::RunLoop::main().removeAllWork();
    auto installer = VXSPluginsInstaller::sharedInstaller();
    EXPECT_EQ(installer, VXSPluginsInstaller::sharedInstaller());

    std::vector<std::string> answered;
    int notifications = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(kVXSPluginsInstallerStatusDidChangeNotification,
        installer, [&](const base::Notification& n) {
            ++notifications;
            EXPECT_FALSE(n.userInfo["installed"].asBool());
        });
    installer->validatePhotoshopInstallStatusAsync([&](bool installed) {
        EXPECT_FALSE(installed);
        answered.push_back("Photoshop");
    });
    installer->validateLightroomInstallStatusAsync([&](bool) { answered.push_back("Lightroom"); });
    installer->validateApertureInstallStatusAsync();
    installer->validateElementsInstallStatusAsync([&](bool) { answered.push_back("Elements"); });
    bool updated = true;
    installer->checkAndUpdatePluginsAsync([&](bool any) { updated = any; });
    std::string reason;
    installer->installPluginAsync(VXSPluginsInstaller::Host::Aperture, [&](bool ok, const std::string& why) {
        EXPECT_FALSE(ok);
        reason = why;
    });
    EXPECT_TRUE(answered.empty()); // nothing answers before the main queue runs

    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(answered, (std::vector<std::string>{ "Photoshop", "Lightroom", "Elements" }));
    EXPECT_EQ(notifications, 4);
    EXPECT_FALSE(updated);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(installer->isPhotoshopPluginInstalled());
    EXPECT_FALSE(installer->isElementsPluginInstalled());
    EXPECT_FALSE(VXSPluginsInstaller::VXApplicationSupportFolderPath().empty());
}

} // namespace
