// The edit plug-in's session logic against a fake host edit manager, with stand-in launcher
// helpers (small scripts in a private plug-in bundle) that answer what each test needs.

#include "FakeApertureEditManager.h"
#include "RowName.h"
#include "VXApertureEditPlugin.h"

#include "FileManager.h"
#include "Modal/Alert.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class VXApertureEditPluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = base::FileManager::makeTemporaryDirectory("edit-plugin-");
        runtime = root + "/run";
        ASSERT_TRUE(base::FileManager::createDirectory(runtime, true));
        ::chmod(runtime.c_str(), 0700);
        center = std::make_unique<base::DistributedNotificationCenter>(runtime);
        bundle = root + "/Plugin.bundle";
        ASSERT_TRUE(base::FileManager::createDirectory(bundle + "/Contents/Resources", true));
        editor = root + "/Editor.app";
        ASSERT_TRUE(base::FileManager::createDirectory(editor + "/Contents/MacOS", true));
        editable = root + "/editable.jpg";
        ASSERT_TRUE(base::FileManager::writeAtomically(editable, std::string_view("an editable version")));

        host = std::make_shared<FakeEditManager>();
        host->selected = { "v1" };
        host->entries = { { { kExportKeyUniqueID, "v1" } } };
        host->editablePaths["v1"] = editable;
        plugin = VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(host));
        ASSERT_TRUE(plugin);
        plugin->setPluginBundlePath(bundle);
        plugin->setApplicationURLProvider([this] { return editor; });
        plugin->setNotificationCenter(center.get());
    }

    void TearDown() override
    {
        plugin.reset();
        if (gate >= 0)
            ::close(gate); // a helper still waiting on the gate reads its end and ends
        base::RunLoop::main().runUntilIdle();
        center.reset();
        base::FileManager::removeItem(root);
    }

    void writeHelper(const std::string& body)
    {
        const std::string helper = bundle + "/Contents/Resources/VXLauncherBridge";
        ASSERT_TRUE(base::FileManager::writeAtomically(helper, std::string_view("#!/bin/sh\n" + body)));
        ::chmod(helper.c_str(), 0755);
    }

    // A helper that writes these bytes and ends.
    void helperPrinting(const std::string& bytes)
    {
        ASSERT_TRUE(base::FileManager::writeAtomically(root + "/line", std::string_view(bytes)));
        writeHelper("cat '" + root + "/line'\n");
    }

    // A helper that prints the line the test sends through the gate, then marks that it has.
    void helperWaitingAtGate()
    {
        const std::string fifo = root + "/gate";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        gate = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC); // never blocks; closing it releases the helper
        ASSERT_GE(gate, 0);
        writeHelper("read line < '" + fifo + "'\nprintf '%s\\n' \"$line\"\ntouch '" + root + "/answered'\n");
    }

    void sendThroughGate(const std::string& line)
    {
        std::string text = line + "\n";
        ASSERT_EQ(::write(gate, text.data(), text.size()), ssize_t(text.size()));
        ASSERT_TRUE(runUntil([&] { return base::FileManager::fileExists(root + "/answered"); }, 30));
        // The plug-in's reader hands its verdict to the main queue right after the line.
        base::RunLoop::main().runFor(0.3);
    }

    // Posts from this process (not the editor the session started) and waits until the
    // plug-in's centre has delivered it.
    void postAndWaitUntilDelivered(const std::string& name, const std::string& object)
    {
        int heard = 0;
        auto watch = center->addObserver(name, object, [&](const base::DistributedNotification&) { ++heard; });
        ASSERT_TRUE(center->postNotificationName(name, object));
        ASSERT_TRUE(runUntil([&] { return heard > 0; }, 10));
        base::RunLoop::main().runUntilIdle();
    }

    bool sessionOver() const { return host->ended + host->cancelled > 0; }

    std::string root, runtime, bundle, editor, editable;
    std::unique_ptr<base::DistributedNotificationCenter> center;
    std::shared_ptr<FakeEditManager> host;
    std::shared_ptr<VXApertureEditPlugin> plugin;
    int gate = -1;
};

TEST_F(VXApertureEditPluginTest, ComesIntoBeingOnlyWithTheHostsEditManager)
{
    EXPECT_FALSE(VXApertureEditPlugin::initWithAPIManager(std::make_shared<FakeAPIManager>(nullptr)));
    auto api = std::shared_ptr<ApertureAPIManager>(std::make_shared<FakeAPIManager>(host));
    std::unique_ptr<std::shared_ptr<ApertureEditPlugIn>> made(SolvaneApertureEditCreatePlugIn(&api));
    ASSERT_TRUE(made && *made);
    EXPECT_EQ(std::dynamic_pointer_cast<VXApertureEditPlugin>(*made)->editManager(), host);
    EXPECT_EQ(plugin->editWindow()->title(), "Solvane");
    EXPECT_EQ(plugin->editWindow(), plugin->editWindow());
}

struct ArgumentsRow {
    const char* name;
    std::vector<std::string> selected;
    std::string editablePath; // as the host answers it
    std::string masterPath;   // empty: the entry has none
    std::vector<std::string> expectedBeforeToken;
};

class VXApertureEditPluginArgumentsTest : public VXApertureEditPluginTest, public ::testing::WithParamInterface<ArgumentsRow> { };

TEST_P(VXApertureEditPluginArgumentsTest, HelperGetsTheFileTheMastersNameTheTokenTheOwnerAndTheEditor)
{
    const ArgumentsRow& row = GetParam();
    host->selected = row.selected;
    host->entries = { { { kExportKeyUniqueID, "v1" } } };
    if (!row.masterPath.empty())
        host->entries[0][kExportKeyReferencedMasterPath] = row.masterPath;
    host->editablePaths["v1"] = row.editablePath;
    helperPrinting("");

    plugin->launchApplication();
    std::vector<std::string> expected = row.expectedBeforeToken;
    expected.insert(expected.end(), { "-VXPluginSessionToken", plugin->sessionToken(), "-VXAperturePluginOwner",
                                      "-VXPluginMode", editor });
    EXPECT_EQ(plugin->lastHelperArguments(), expected);
    EXPECT_EQ(plugin->sessionToken().size(), 32u);
    if (!row.selected.empty()) {
        EXPECT_EQ(host->askedVersions, std::vector<std::string> { row.selected.front() });
        EXPECT_TRUE(host->askedStackWithOriginal);
    }
    // The helper ended without a line: cancelled.
    ASSERT_TRUE(runUntil([&] { return sessionOver(); }, 30));
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(host->ended, 0);
}

INSTANTIATE_TEST_SUITE_P(Selections, VXApertureEditPluginArgumentsTest,
    ::testing::Values(
        ArgumentsRow { "NothingSelected", {}, "/unused.jpg", "", {} },
        ArgumentsRow { "VersionWithoutMaster", { "v1", "v2" }, "/library/edits/v1.jpg", "", { "/library/edits/v1.jpg" } },
        ArgumentsRow { "VersionWithMaster", { "v1" }, "/library/edits/v1.jpg", "/photos/masters/IMG_0042.CR2",
                       { "/library/edits/v1.jpg", "-VXPluginOriginalImageName", "IMG_0042.CR2" } },
        ArgumentsRow { "PathIsNormalised", { "v1" }, "/library/./edits/../v1.jpg", "", { "/library/v1.jpg" } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXApertureEditPluginTest, EachLaunchHasItsOwnToken)
{
    helperPrinting("");
    plugin->launchApplication();
    std::string first = plugin->sessionToken();
    ASSERT_TRUE(runUntil([&] { return sessionOver(); }, 30));
    plugin->launchApplication();
    EXPECT_NE(plugin->sessionToken(), first);
    EXPECT_FALSE(plugin->isNotificationHandled()) << "reset at each launch";
    ASSERT_TRUE(runUntil([&] { return host->cancelled == 2; }, 30));
}

struct LineRow {
    const char* name;
    std::string output;
    bool applied;
};

class VXApertureEditPluginLineTest : public VXApertureEditPluginTest, public ::testing::WithParamInterface<LineRow> { };

TEST_P(VXApertureEditPluginLineTest, OnlyAnExactApplyLineEndsTheSessionAsApplied)
{
    helperPrinting(GetParam().output);
    plugin->launchApplication();
    ASSERT_TRUE(runUntil([&] { return sessionOver(); }, 30));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(host->ended, GetParam().applied ? 1 : 0);
    EXPECT_EQ(host->cancelled, GetParam().applied ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Lines, VXApertureEditPluginLineTest,
    ::testing::Values(
        LineRow { "Apply", "Apply\n", true },
        LineRow { "ApplyAtEndWithoutLineFeed", "Apply", true },
        LineRow { "ApplyThenMore", "Apply\nCancel\n", true },
        LineRow { "TrailingSpace", "Apply \n", false },
        LineRow { "LowerCase", "apply\n", false },
        LineRow { "CarriageReturn", "Apply\r\n", false },
        LineRow { "LeadingEmptyLine", "\nApply\n", false },
        LineRow { "Cancel", "Cancel\n", false },
        LineRow { "NoOutput", "", false },
        LineRow { "EndlessLine", std::string(3 * VXApertureEditPlugin::kMaximumLineLength, 'A'), false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXApertureEditPluginTest, NotificationsWithoutThisSessionsTokenChangeNothing)
{
    helperWaitingAtGate();
    plugin->launchApplication();
    const std::string token = plugin->sessionToken();
    postAndWaitUntilDelivered("app_termination_ok", "");
    postAndWaitUntilDelivered("app_termination_cancel", "");
    postAndWaitUntilDelivered("app_termination_ok", "ffffffffffffffffffffffffffffffff");
    EXPECT_FALSE(sessionOver());
    EXPECT_FALSE(plugin->isNotificationHandled());

    // The instance this session started answers with the token: the session ends once.
    postAndWaitUntilDelivered("app_termination_ok", token);
    EXPECT_EQ(host->ended, 1);
    postAndWaitUntilDelivered("app_termination_cancel", token);
    sendThroughGate("Cancel");
    EXPECT_EQ(host->ended, 1);
    EXPECT_EQ(host->cancelled, 0);
}

TEST_F(VXApertureEditPluginTest, CancelNotificationBeforeTheHelpersAnswerWins)
{
    helperWaitingAtGate();
    plugin->launchApplication();
    postAndWaitUntilDelivered("app_termination_cancel", plugin->sessionToken());
    EXPECT_EQ(host->cancelled, 1);
    sendThroughGate("Apply");
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_EQ(host->ended, 0);
}

struct ImportRow {
    const char* name;
    bool imported;
};

class VXApertureEditPluginImportTest : public VXApertureEditPluginTest, public ::testing::WithParamInterface<ImportRow> { };

TEST_P(VXApertureEditPluginImportTest, ImportCallbackEndsTheSessionAndALaterAnswerChangesNothing)
{
    helperWaitingAtGate();
    plugin->launchApplication();
    if (GetParam().imported)
        plugin->editManagerDidImportImageAtPath(*host, editable, "v1");
    else
        plugin->editManagerDidNotImportImageAtPath(*host, editable, "disk full");
    base::RunLoop::main().runUntilIdle();
    // A host that kept nothing of the edit cancels it; an import ends it as applied.
    EXPECT_EQ(host->ended, GetParam().imported ? 1 : 0);
    EXPECT_EQ(host->cancelled, GetParam().imported ? 0 : 1);
    sendThroughGate(GetParam().imported ? "Cancel" : "Apply");
    EXPECT_EQ(host->ended + host->cancelled, 1);
}

INSTANTIATE_TEST_SUITE_P(Callbacks, VXApertureEditPluginImportTest,
    ::testing::Values(ImportRow { "DidImport", true }, ImportRow { "DidNotImport", false }),
    [](const auto& info) { return std::string(info.param.name); });

struct MissingRow {
    const char* name;
    bool helperPresent;
    bool editorPresent;
};

class VXApertureEditPluginMissingTest : public VXApertureEditPluginTest, public ::testing::WithParamInterface<MissingRow> { };

TEST_P(VXApertureEditPluginMissingTest, AlertsAndCancels)
{
    if (GetParam().helperPresent)
        helperPrinting("Apply\n");
    if (!GetParam().editorPresent)
        plugin->setApplicationURLProvider([] { return std::string(); });
    std::vector<std::string> shown;
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        shown = { alert.messageText(), alert.informativeText() };
        for (const auto& button : alert.buttons())
            shown.push_back(button->title());
        return 0;
    });
    plugin->launchApplication();
    ui::Alert::setTestResponder(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string> { "Error", "Could not find Solvane on your computer.", "OK" }));
    EXPECT_EQ(host->cancelled, 1);
    EXPECT_TRUE(plugin->lastHelperArguments().empty()) << "no helper was started";
}

INSTANTIATE_TEST_SUITE_P(Parts, VXApertureEditPluginMissingTest,
    ::testing::Values(MissingRow { "NoHelper", false, true }, MissingRow { "NoEditor", true, false },
                      MissingRow { "NeitherPresent", false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXApertureEditPluginTest, BeginEditSessionLaunchesHalfASecondLater)
{
    helperPrinting("Apply\n");
    plugin->beginEditSession();
    EXPECT_TRUE(plugin->lastHelperArguments().empty()) << "begin returns at once";
    ASSERT_TRUE(runUntil([&] { return sessionOver(); }, 30));
    EXPECT_EQ(host->ended, 1);
}

} // namespace
