// Runs the real SolvaneBridge program against the stand-in application bundle and checks
// which instances it started, with which arguments, and in which order.

#include "BridgeTestSupport.h"

#include "FileManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kOwner = "-VXLightroomPluginOwner";
const std::string kMode = "-VXPluginMode";

using Arguments = std::vector<std::string>;

TEST(SolvaneBridge, VersionPrintsWithoutLineEndAndStartsNothing)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string image = sandbox.makeFile("a.jpg");

    auto result = sandbox.runBridge({ "-VXVersion", image });

    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    EXPECT_EQ(result.standardOutput, "1.0.10");
    EXPECT_TRUE(sandbox.runs().empty());
}

TEST(SolvaneBridge, TwoFilesStartOneAfterAnotherAndOnlyTheFirstIsWaitedFor)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string first = sandbox.makeFile("a.jpg");
    std::string second = sandbox.makeFile("b b.jpg");

    base::Task& bridge = sandbox.startBridge({ first, second }, /*gated*/ true);

    ASSERT_TRUE(sandbox.waitForStart(1));
    // The first run is held open: the bridge must still be waiting for it.
    EXPECT_TRUE(bridge.isRunning());
    EXPECT_EQ(sandbox.runs().size(), 1u);

    sandbox.release(1);
    ASSERT_TRUE(sandbox.waitForStart(2));
    // No wait after the last file: the bridge ends while the second run is still held.
    ASSERT_TRUE(bridge.waitUntilExit(30));
    EXPECT_EQ(bridge.termination().status, 0);
    EXPECT_FALSE(sandbox.runs()[1].ended);

    sandbox.release(2);
    ASSERT_TRUE(sandbox.waitForEnd(2));
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].arguments, (Arguments { first, kOwner, kMode }));
    EXPECT_EQ(runs[1].arguments, (Arguments { second, kOwner, kMode }));
    EXPECT_FALSE(runs[1].overlapped) << "the second run started while the first was running";
}

TEST(SolvaneBridge, FileWithWaitFlagWaitsForTheInstance)
{
    BridgeSandbox sandbox;
    sandbox.registerStandIn();
    std::string image = sandbox.makeFile("a.jpg");

    base::Task& bridge = sandbox.startBridge({ image, "-VXWait" }, /*gated*/ true);

    ASSERT_TRUE(sandbox.waitForStart(1));
    EXPECT_TRUE(bridge.isRunning());
    sandbox.release(1);
    ASSERT_TRUE(bridge.waitUntilExit(30));
    // The bridge ended only after the instance had ended.
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].ended);
    EXPECT_EQ(runs[0].arguments, (Arguments { image, kOwner, kMode }));
}

TEST(SolvaneBridge, FindsTheApplicationBesideItsOwnExecutable)
{
    BridgeSandbox sandbox;
    std::string folder = sandbox.makeFolder("Applications");
    ASSERT_TRUE(base::FileManager::copyItem(SOLVANE_BRIDGE_EXECUTABLE, folder + "/SolvaneBridge"));
    sandbox.makeBundle("Applications/Solvane.app", "com.veltrix.solvaneQE");
    sandbox.setBridgeExecutable(folder + "/SolvaneBridge");

    auto result = sandbox.runBridge({});

    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    ASSERT_TRUE(sandbox.waitForEnd(1));
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, (Arguments { kOwner, kMode }));
}

// General mode: one instance with the arguments passed on.
struct PassOnCase {
    const char* name;
    enum class Bundle { Registered, ByPath, ByPathUpperCaseIdentifier } bundle;
    Arguments arguments;  // "$image", "$dir", "$target" and "$bundle" are replaced
    Arguments passedOn;
};

class SolvaneBridgePassOn : public testing::TestWithParam<PassOnCase> { };

TEST_P(SolvaneBridgePassOn, StartsOneInstanceWithTheArgumentsPassedOn)
{
    const PassOnCase& row = GetParam();
    BridgeSandbox sandbox;
    std::string bundle;
    switch (row.bundle) {
    case PassOnCase::Bundle::Registered:
        sandbox.registerStandIn();
        break;
    case PassOnCase::Bundle::ByPath:
        bundle = SOLVANE_STANDIN_BUNDLE;
        break;
    case PassOnCase::Bundle::ByPathUpperCaseIdentifier:
        bundle = sandbox.makeBundle("Upper.app", "COM.VELTRIX.SOLVANEQE");
        break;
    }
    std::string image = sandbox.makeFile("an image.jpg");
    std::string dir = sandbox.makeFolder("images");
    std::string target = sandbox.path("presets info");
    auto expand = [&](const Arguments& list) {
        Arguments out;
        for (const auto& a : list) {
            out.push_back(a == "$image" ? image : a == "$dir" ? dir : a == "$target" ? target : a == "$bundle" ? bundle : a);
        }
        return out;
    };

    auto result = sandbox.runBridge(expand(row.arguments));

    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    ASSERT_TRUE(sandbox.waitForEnd(1));
    auto runs = sandbox.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].arguments, expand(row.passedOn));
    EXPECT_EQ(result.standardError.find("Could not find"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SolvaneBridgePassOn,
    testing::Values(
        PassOnCase { "NoArguments", PassOnCase::Bundle::Registered, {}, { kOwner, kMode } },
        PassOnCase { "DirectorySwitchesToGeneralMode", PassOnCase::Bundle::Registered, { "$dir", "$image" },
                     { "$dir", "$image", kOwner, kMode } },
        PassOnCase { "ExportPresetsRunsSilently", PassOnCase::Bundle::Registered, { "-VXExportPresets", "$target" },
                     { "-VXExportPresets", "$target", kOwner, kMode } },
        PassOnCase { "BundlePathAndWaitAreConsumed", PassOnCase::Bundle::ByPath,
                     { "-VXAppBundlePath", "$bundle", "$image", "-VXWait" }, { "$image", kOwner, kMode } },
        PassOnCase { "IdentifierComparedWithoutCase", PassOnCase::Bundle::ByPathUpperCaseIdentifier,
                     { "-VXAppBundlePath", "$bundle", "$image" }, { "$image", kOwner, kMode } },
        PassOnCase { "FlagsMatchExactly", PassOnCase::Bundle::Registered, { "-vxwait", "$image", "-VXVersionX" },
                     { "-vxwait", "$image", "-VXVersionX", kOwner, kMode } }),
    [](const testing::TestParamInfo<PassOnCase>& info) { return std::string(info.param.name); });

// Nothing may start; the interactive modes say so on standard error.
struct RefusalCase {
    const char* name;
    bool registered;
    Arguments arguments;      // "$image", "$other" and "$target" are replaced
    const char* stderrText;   // expected on standard error, or null for silence
};

class SolvaneBridgeRefusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(SolvaneBridgeRefusal, StartsNothing)
{
    const RefusalCase& row = GetParam();
    BridgeSandbox sandbox;
    if (row.registered) sandbox.registerStandIn();
    std::string image = sandbox.makeFile("a.jpg");
    Arguments arguments;
    for (const auto& a : row.arguments) {
        arguments.push_back(a == "$image" ? image : a == "$other" ? SOLVANE_OTHER_BUNDLE : a == "$target" ? sandbox.path("out") : a);
    }

    auto result = sandbox.runBridge(arguments);

    ASSERT_TRUE(result.succeeded()) << result.error << result.standardError;
    EXPECT_TRUE(sandbox.runs().empty());
    if (row.stderrText != nullptr) {
        EXPECT_NE(result.standardError.find(row.stderrText), std::string::npos) << result.standardError;
    } else {
        EXPECT_EQ(result.standardError.find("Could not find"), std::string::npos) << result.standardError;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, SolvaneBridgeRefusal,
    testing::Values(
        RefusalCase { "BundleWithAnotherIdentifier", true, { "-VXAppBundlePath", "$other", "$image" },
                      "Error\nCould not find Solvane on your computer.\n" },
        RefusalCase { "MissingBundlePath", true, { "-VXAppBundlePath", "/nonexistent/Solvane.app", "$image" },
                      "Could not find Solvane on your computer." },
        RefusalCase { "NotInstalled", false, { "-VXWait" }, "Could not find Solvane on your computer." },
        RefusalCase { "ExportWithAnotherIdentifierIsSilent", true,
                      { "-VXAppBundlePath", "$other", "-VXExportPresets", "$target" }, nullptr },
        RefusalCase { "ExportNotInstalledIsSilent", false, { "-VXExportPresets", "$target" }, nullptr },
        RefusalCase { "FileListNotInstalledLogsTheFailedLaunch", false, { "$image" }, "Could not launch application" }),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

} // namespace
