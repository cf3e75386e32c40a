#include "Modal/Alert.h"
#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "PropertyList.h"
#include "VXSUpdater.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CountingDelegate : public VXSUpdaterDelegate {
public:
    void updaterDidFinishCheck(VXSUpdater&) override { ++finished; }
    int finished = 0;
};

// The application's version as its bundle's Info.plist states it.
std::string bundledVersion()
{
    auto info = base::PropertyList::fromFile(std::string(SOLVANE_APP_BUNDLE) + "/Contents/Info.plist");
    if (!info || !(*info)["CFBundleShortVersionString"].isString())
        return {};
    return (*info)["CFBundleShortVersionString"].asString();
}

// The item the application menu carries, pointed at the updater: choosing it tells which
// version runs and that updates come from the package manager, then the delegate hears the
// check has ended. The updater answers no other action.
TEST(Updater, CheckForUpdatesItemTellsTheVersionAndThePackageManager)
{
    const std::string version = bundledVersion();
    ASSERT_FALSE(version.empty()) << "the bundle's Info.plist names no version";
    std::vector<std::pair<std::string, std::string>> shown;
    int finishedWhenShown = -1;
    auto updater = VXSUpdater::sharedUpdater();
    auto delegate = std::make_shared<CountingDelegate>();
    updater->setDelegate(delegate);
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        shown.emplace_back(alert.messageText(), alert.informativeText());
        finishedWhenShown = delegate->finished;
        return 0;
    });

    auto menu = ui::Menu::create("Solvane");
    auto item = ui::MenuItem::create("Check for Updates...", VXSUpdater::kCheckForUpdatesAction);
    item->setTarget(updater);
    menu->addItem(item);
    auto other = ui::MenuItem::create("Install Plug-ins...", "installPlugins:");
    other->setTarget(updater);
    menu->addItem(other);
    menu->update();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_FALSE(other->isEnabled()) << "the updater answers only its own action";
    EXPECT_TRUE(item->performAction());
    ui::Alert::setTestResponder(nullptr);
    updater->setDelegate(nullptr);

    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Solvane " + version + " is updated through your system\u2019s package manager.");
    EXPECT_NE(shown[0].second.find("package manager"), std::string::npos) << shown[0].second;
    EXPECT_NE(shown[0].second.find("built from source"), std::string::npos) << shown[0].second;
    EXPECT_EQ(finishedWhenShown, 0) << "the delegate heard of the end before the user answered";
    EXPECT_EQ(delegate->finished, 1);
}

} // namespace
