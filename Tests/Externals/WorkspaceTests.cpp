#include "BridgeTestSupport.h"

#include "FileManager.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "Workspace.h"

#include <gtest/gtest.h>

namespace {

TEST(Workspace, FindsARegisteredApplicationByIdentifierWithoutRegardToCase)
{
    BridgeSandbox sandbox;
    ui::Workspace& workspace = ui::Workspace::shared();
    EXPECT_EQ(workspace.URLForApplicationWithBundleIdentifier("com.veltrix.solvaneQE"), "");

    sandbox.registerStandIn();
    auto registry = base::PropertyList::fromFile(ui::Workspace::registryPath());
    ASSERT_TRUE(registry);
    EXPECT_EQ((*registry)["com.veltrix.solvaneQE"].asString(), SOLVANE_STANDIN_BUNDLE);
    EXPECT_EQ(ui::Workspace::registryPath(), sandbox.path("data/solvane/applications.plist"));

    EXPECT_EQ(workspace.URLForApplicationWithBundleIdentifier("com.veltrix.solvaneQE"), SOLVANE_STANDIN_BUNDLE);
    EXPECT_EQ(workspace.URLForApplicationWithBundleIdentifier("COM.veltrix.SOLVANEqe"), SOLVANE_STANDIN_BUNDLE);
    EXPECT_EQ(workspace.URLForApplicationWithBundleIdentifier("com.example.otherApp"), "");
}

TEST(Workspace, IgnoresARegisteredBundleThatNoLongerCarriesTheIdentifier)
{
    BridgeSandbox sandbox;
    std::string moved = sandbox.makeBundle("Moved.app", "com.veltrix.solvaneQE");
    ASSERT_TRUE(ui::Workspace::registerApplication(moved));
    ASSERT_EQ(ui::Workspace::shared().URLForApplicationWithBundleIdentifier("com.veltrix.solvaneQE"), moved);

    // Another application now sits at that path.
    base::Value info = base::Value::Dictionary {};
    info.set("CFBundleIdentifier", "com.example.otherApp");
    info.set("CFBundleExecutable", "Solvane");
    ASSERT_TRUE(base::PropertyList::writeFile(info, moved + "/Contents/Info.plist", base::PropertyList::Format::XML));
    EXPECT_EQ(ui::Workspace::shared().URLForApplicationWithBundleIdentifier("com.veltrix.solvaneQE"), "");

    // A bundle without identifier is refused and leaves the registry alone.
    std::string error;
    EXPECT_FALSE(ui::Workspace::registerApplication(sandbox.makeFolder("Empty.app"), &error));
    EXPECT_FALSE(error.empty());
}

TEST(Workspace, LaunchesANewInstanceAndReportsItsTermination)
{
    BridgeSandbox sandbox;
    setenv("SOLVANE_STANDIN_LOG", sandbox.path("runs.log").c_str(), 1);
    ui::Workspace::LaunchConfiguration configuration;
    configuration.arguments = { "a path with spaces; $(echo no shell)", "-VXPluginMode" };

    std::string error;
    auto app = ui::Workspace::shared().launchApplicationAtURL(SOLVANE_STANDIN_BUNDLE, configuration, &error);
    unsetenv("SOLVANE_STANDIN_LOG");
    ASSERT_TRUE(app) << error;
    EXPECT_EQ(app->bundleIdentifier(), "com.veltrix.solvaneQE");

    int changes = 0;
    auto observation = app->observeIsTerminated([&](const bool&, const bool& terminated) {
        ++changes;
        if (terminated) base::RunLoop::main().stop();
    });
    if (!app->isTerminated()) base::RunLoop::main().run();
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(changes, 1);

    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].pid, app->processIdentifier());
    EXPECT_EQ(runs[0].arguments, configuration.arguments);
}

TEST(Workspace, RefusesABundleWithoutExecutable)
{
    BridgeSandbox sandbox;
    std::string error;
    EXPECT_FALSE(ui::Workspace::shared().launchApplicationAtURL(sandbox.makeFolder("Empty.app"), {}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(ui::Workspace::shared().launchApplicationAtURL("", {}, &error));
}

} // namespace
