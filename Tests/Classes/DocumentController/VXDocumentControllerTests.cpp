#include "../Document/DocumentTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Controls/KeyInput.h"
#include "Controls/TextField.h"
#include "Modal/Menu.h"
#include "Modal/MenuWindow.h"
#include "Modal/FileBrowserView.h"
#include "Modal/MenuItem.h"
#include "Modal/ModalSession.h"
#include "Modal/PanelButton.h"
#include "PropertyList.h"
#include "RowName.h"
#include "Task.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "VXPresetService.h"
#include "VXSEventLog.h"
#include "VXServiceUtils.h"

#include <chrono>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class VXDocumentControllerTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vx = std::make_shared<VXDocumentController>();
        controller = vx;
        ui::DocumentController::setShared(vx);
        ui::Application::shared()->setDelegate(vx);
        photo = testpaths::testdata("photos/DSCN0010.jpg");
    }
    void TearDown() override
    {
        ui::ModalSession::setRunner(nullptr);
        DocumentTest::TearDown();
    }

    // The empty document of the welcome window, as the launch opens it.
    std::shared_ptr<VXDocument> welcome()
    {
        std::string error;
        auto doc = std::dynamic_pointer_cast<VXDocument>(vx->openUntitledDocumentAndDisplay(true, &error));
        EXPECT_TRUE(doc) << error;
        return doc;
    }

    void settle()
    {
        clock->advance(0.5);
        base::RunLoop::main().runUntilIdle();
        waitFor([&] {
            for (const auto& d : vx->documents())
                if (auto doc = std::dynamic_pointer_cast<VXDocument>(d); doc && doc->isLoading())
                    return false;
            return true;
        });
        clock->advance(0.5);
        base::RunLoop::main().runUntilIdle();
    }

    // Lets the open just asked for run: the document it made, once that has loaded (or
    // closed again), or null where there is none.
    std::shared_ptr<VXDocument> openedDocument()
    {
        settle();
        auto doc = std::dynamic_pointer_cast<VXDocument>(vx->documents().empty() ? nullptr : vx->documents().back());
        if (!doc)
            return nullptr;
        EXPECT_TRUE(waitForAnimated([&] {
            return doc->isClosed() || (doc->imageProcessor() && doc->imageProcessor()->originalImage() && !doc->isLoading());
        }));
        return doc;
    }

    // A copy of the photo in the test's folder, opened as a file is opened: its document, or
    // null where the open did not make exactly one.
    std::shared_ptr<VXDocument> openCopyOfPhoto()
    {
        const std::string copy = root + "/photo.jpg";
        EXPECT_TRUE(base::FileManager::copyItem(photo, copy));
        vx->openDocumentsWithContentsOfURLs({ copy });
        settle();
        EXPECT_EQ(vx->documents().size(), 1u);
        return vx->documents().size() == 1 ? std::dynamic_pointer_cast<VXDocument>(vx->documents().front()) : nullptr;
    }

    // Save As with the save panel answered with `path`: whether the save ended and succeeded.
    bool saveAsThroughPanel(VXDocument& doc, const std::string& path)
    {
        ui::SavePanel::setTestResponder([path](const ui::SavePanel&) { return std::vector<std::string> { path }; });
        auto result = std::make_shared<std::optional<bool>>();
        doc.ui::Document::runModalSavePanelForSaveOperation(ui::SaveOperation::SaveAs,
                                                            [result](bool ok, const std::string&) { *result = ok; });
        const bool ended = waitFor([&] { return result->has_value(); });
        ui::SavePanel::setTestResponder(nullptr);
        return ended && **result;
    }

    // Chooses the entry of File > Open Recent that names `path`, as the user does: false
    // where the menu has none.
    static bool chooseRecentEntry(VXMainMenuController& menus, const std::string& path)
    {
        auto file = menus.submenuWithTag(VXMainMenuController::kFileMenuTag);
        file->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
        base::RunLoop::main().runUntilIdle();
        // A press and release on a row of an open menu's window.
        auto clickRow = [](const ui::MenuPtr& menu, long index) {
            auto window = menu->menuWindow();
            if (!window || index < 0)
                return false;
            const ui::Rect row = window->rectOfItemAtIndex(int(index));
            const ui::Point p { row.midX(), row.midY() };
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window));
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window));
            base::RunLoop::main().runUntilIdle();
            return true;
        };
        auto recent = file->itemWithTag(VXMainMenuController::kOpenRecentItemTag)->submenu();
        if (!clickRow(file, file->indexOfItemWithTag(VXMainMenuController::kOpenRecentItemTag))) {
            file->cancelTracking();
            return false;
        }
        for (const auto& item : recent->items())
            if (item->toolTip() == path) {
                EXPECT_TRUE(clickRow(recent, recent->indexOfItem(item))) << "Open Recent did not open";
                EXPECT_FALSE(file->isOpen());
                return true;
            }
        file->cancelTracking();
        return false;
    }

    std::shared_ptr<VXDocumentController> vx;
    std::string photo;
};

TEST_F(VXDocumentControllerTest, RoutingReusesOnlyTheLoneImagelessWindow)
{
    auto first = welcome();
    ASSERT_EQ(vx->documents().size(), 1u);
    auto& app = *ui::Application::shared();

    // One image-less window: the photo goes into it.
    vx->applicationOpenFiles(app, { photo });
    settle();
    ASSERT_EQ(vx->documents().size(), 1u);
    EXPECT_EQ(vx->documents().front(), first);
    EXPECT_EQ(first->originalImagePath(), photo);
    EXPECT_TRUE(first->imageProcessor());
    EXPECT_EQ(first->windowControllers().front()->window()->title(), "DSCN0010.jpg");

    // A window with an image: a new one opens, and with two a third.
    vx->applicationOpenFiles(app, { testpaths::testdata("photos/BlueSquare.jpg") });
    settle();
    ASSERT_EQ(vx->documents().size(), 2u);
    vx->applicationOpenFiles(app, { testpaths::testdata("photos/no_exif.jpg") });
    settle();
    EXPECT_EQ(vx->documents().size(), 3u);
    EXPECT_EQ(vx->recentDocumentURLs().front(), testpaths::testdata("photos/no_exif.jpg"));

    // A preset pack first: only the pack is handled, no document opens.
    vx->applicationOpenFiles(app, { root + "/styles.vxsolpack", photo });
    settle();
    EXPECT_EQ(vx->documents().size(), 3u);
}

// With the tab bar showing, a document opened as a document gets a window of its own; one
// opened from the tab bar's plus button (not moved) stays a tab of the group it joined.
TEST_F(VXDocumentControllerTest, OpenedDocumentLeavesTheTabGroupUnlessOpenedAsATab)
{
    // Switched off once for the whole process by the first window made in plug-in mode.
    ui::Window::setAllowsAutomaticWindowTabbing(true);
    vx->openDocumentsWithContentsOfURLs({ photo });
    settle();
    ASSERT_EQ(vx->documents().size(), 1u);
    auto first = vx->documents().front()->windowControllers().front()->window();
    first->makeKeyAndOrderFront();
    first->toggleTabBar(nullptr);
    ASSERT_EQ(first->tabbedWindows().size(), 1u);

    vx->openDocumentsWithContentsOfURLs({ testpaths::testdata("photos/BlueSquare.jpg") }, true);
    settle();
    ASSERT_EQ(vx->documents().size(), 2u);
    auto second = vx->documents().back()->windowControllers().front()->window();
    EXPECT_NE(second->tabGroup(), first->tabGroup());
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(second->isVisible());

    first->makeKeyAndOrderFront();
    vx->openDocumentsWithContentsOfURLs({ testpaths::testdata("photos/no_exif.jpg") }, false);
    settle();
    ASSERT_EQ(vx->documents().size(), 3u);
    auto third = vx->documents().back()->windowControllers().front()->window();
    EXPECT_EQ(third->tabGroup(), first->tabGroup());
    EXPECT_TRUE(third->isVisible());
    EXPECT_FALSE(first->isVisible());
}

TEST_F(VXDocumentControllerTest, CancelledOpenPanelBringsTheWelcomeWindowBack)
{
    vx->openDocument(vx); // the panel is answered with nothing
    EXPECT_EQ(openPanels, 1);
    settle();
    ASSERT_EQ(vx->documents().size(), 1u);
    EXPECT_TRUE(std::dynamic_pointer_cast<VXDocument>(vx->documents().front())->originalImagePath().empty());
}

// A saved edit is a folder: File > Open lists it as one document and opens it, into the
// welcome window, instead of going into it.
TEST_F(VXDocumentControllerTest, OpenPanelOpensASavedEditAsOneDocument)
{
    auto original = openImage(photo);
    ASSERT_FALSE(original->isClosed());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                  false);
    original->imageProcessor()->activeLayer()->addLayer(filter);
    original->ownHistoryManager()->saveCurrentSatateIfNeaded();
    const std::string folder = root + "/photos";
    ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
    ASSERT_TRUE(saveAsThroughPanel(*original, folder + "/edit"));
    const std::string package = folder + "/edit.slvn";
    ASSERT_TRUE(base::FileManager::isDirectory(package));
    original->close();
    settle();

    auto empty = welcome();
    base::UserDefaults::standard().setString(folder, VXDocumentController::kOpenDocumentDirURLKey);
    ui::OpenPanel::setTestResponder(nullptr);
    bool shown = false;
    ui::ModalSession::setRunner([&](const ui::WindowPtr& window, const std::function<bool()>& isDone) {
        shown = true;
        auto panel = std::dynamic_pointer_cast<ui::FileBrowserView>([&]() -> ui::ViewPtr {
            std::vector<ui::ViewPtr> stack { window->contentView() };
            while (!stack.empty()) {
                auto v = stack.back();
                stack.pop_back();
                if (std::dynamic_pointer_cast<ui::FileBrowserView>(v))
                    return v;
                for (const auto& sub : v->subviews())
                    stack.push_back(sub);
            }
            return nullptr;
        }());
        ASSERT_TRUE(panel);
        long row = -1;
        for (size_t i = 0; i < panel->entries().size(); ++i)
            if (panel->entries()[i].name == "edit.slvn") {
                EXPECT_FALSE(panel->entries()[i].isDirectory);
                row = static_cast<long>(i);
            }
        ASSERT_GE(row, 0) << "the saved edit is not listed";
        ui::Point p = panel->convertPointToView(panel->rectOfRow(static_cast<size_t>(row)).center(), nullptr);
        for (int clicks : { 1, 2 }) {
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, clicks));
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, clicks));
        }
        EXPECT_TRUE(isDone());
        EXPECT_EQ(panel->directory(), folder) << "the panel went into the package";
    });
    vx->openDocument(vx);
    EXPECT_TRUE(shown);
    settle();
    ASSERT_EQ(vx->documents().size(), 1u);
    auto doc = std::dynamic_pointer_cast<VXDocument>(vx->documents().front());
    EXPECT_EQ(doc, empty);
    EXPECT_EQ(doc->fileURL(), package);
    EXPECT_EQ(doc->originalImagePath(), photo);
    EXPECT_TRUE(alerts.empty());
}

// A file that cannot be opened is told, and the welcome window comes back.
TEST_F(VXDocumentControllerTest, FilesThatCannotBeOpenedAreToldAndTheWelcomeWindowStays)
{
    auto& app = *ui::Application::shared();
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/notes.txt", std::string_view("words")));
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/broken.slvn", false));
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/broken.slvn/Info.plist", std::string_view("garbage")));
    const std::string pipe = root + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string name : { "notes.txt", "broken.slvn", "pipe.jpg", "missing.jpg" }) {
        SCOPED_TRACE(name);
        alerts.clear();
        vx->applicationOpenFiles(app, { root + "/" + name });
        settle();
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "The file \"" + name + "\" could not be opened.");
        EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "OK" }));
        ASSERT_EQ(vx->documents().size(), 1u) << "the welcome window";
        auto doc = std::dynamic_pointer_cast<VXDocument>(vx->documents().front());
        EXPECT_TRUE(doc->originalImagePath().empty());
        EXPECT_TRUE(doc->fileURL().empty());
    }
    EXPECT_EQ(ui::Application::shared()->exitStatus(), 0);
}

// A pack installs in the background: the window shows its progress meanwhile, and a
// refused pack is told.
TEST_F(VXDocumentControllerTest, APresetPackInstallsBehindAProgressSheetAndARefusalIsTold)
{
    auto& app = *ui::Application::shared();
    auto doc = welcome();
    auto window = doc->windowControllers().front()->window();
    base::Value exposure = base::Value::Dictionary();
    exposure.set("Identifier", "KAVOExposureEffect");
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { exposure });
    base::Value presets = base::Value::Array();
    for (int i = 0; i < 50; ++i) {
        base::Value file = base::Value::Dictionary();
        file.set("FormatVersion", int64_t(1));
        file.set("UUID", "S" + std::to_string(i));
        file.set("Name", "Style " + std::to_string(i));
        file.set("Preset", preset);
        presets.append(file);
    }
    base::Value pack = base::Value::Dictionary();
    pack.set("FormatVersion", int64_t(1));
    pack.set("Identifier", "Styles");
    pack.set("Presets", presets);
    ASSERT_TRUE(base::PropertyList::writeFile(pack, root + "/styles.vxsolpack", base::PropertyList::Format::XML));

    vx->applicationOpenFiles(app, { root + "/styles.vxsolpack" });
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    EXPECT_TRUE(waitForAnimated([&] { return !VXProgress::isProgressActive(window); }));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(VXPresetService::loadPresetsFromGroupIdentifier("Styles").size(), 50u);

    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/bad.vxsolpack", std::string_view("<plist><dict><key>x")));
    vx->applicationOpenFiles(app, { root + "/bad.vxsolpack" });
    EXPECT_TRUE(waitForAnimated([&] { return !alerts.empty(); }));
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The preset pack \"bad.vxsolpack\" could not be installed.");
    // The alert says why, not only the log.
    EXPECT_NE(alerts[0].informative.find("It is not a preset pack ("), std::string::npos) << alerts[0].informative;
    EXPECT_EQ(vx->documents().size(), 1u);
}

TEST_F(VXDocumentControllerTest, PluginModeOpensOnce)
{
    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(
        std::vector<std::string> { photo, "-VXLightroomPluginOwner", "-VXPluginMode" }));
    EXPECT_TRUE(vx->applicationShouldTerminateAfterLastWindowClosed(*ui::Application::shared()));
    EXPECT_EQ(vx->launchLabel(), "as Plugin - Lightroom");
    auto doc = welcome(); // the plug-in launch opens the host's image
    settle();
    EXPECT_TRUE(vx->pluginDocumentOpened());
    int calls = 0;
    vx->openDocumentWithContentsOfURL(testpaths::testdata("photos/BlueSquare.jpg"), true,
                                      [&](auto, bool, const std::string&) { ++calls; });
    settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(vx->documents().size(), 1u);
}

// The launch tells the statistics a plug-in launch with its host's code, once, as it tells
// the launch's analytics event; a standalone launch tells no such thing.
struct LaunchStatisticsRow {
    const char* name;
    const char* ownerFlag; // null: standalone
    int code;
    const char* label;
};

class VXLaunchStatisticsTest : public VXDocumentControllerTest,
                               public ::testing::WithParamInterface<LaunchStatisticsRow> { };

TEST_P(VXLaunchStatisticsTest, PluginLaunchIsRecordedWithItsHostsCode)
{
    const auto& row = GetParam();
    std::vector<std::string> arguments { photo };
    if (row.ownerFlag) {
        arguments.push_back(row.ownerFlag);
        arguments.push_back("-VXPluginMode");
    }
    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(arguments));
    VXSEventLog::clear();
    vx->applicationWillFinishLaunching(*ui::Application::shared());
    std::vector<int> codes;
    std::vector<std::string> labels;
    for (const auto& entry : VXSEventLog::entries()) {
        if (entry.service == "VXStatistics" && entry.event == "openedAsPlugin")
            codes.push_back(static_cast<int>(entry.info["code"].asInt(-1)));
        if (entry.service == "VXAnalytics" && entry.info["action"].asString() == "App Launched")
            labels.push_back(entry.info["label"].asString());
    }
    EXPECT_EQ(codes, row.ownerFlag ? std::vector<int> { row.code } : std::vector<int> {});
    EXPECT_EQ(labels, std::vector<std::string> { row.label });
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, VXLaunchStatisticsTest,
    ::testing::Values(LaunchStatisticsRow { "standalone", nullptr, 0, "as Standalone" },
                      LaunchStatisticsRow { "lightroom", "-VXLightroomPluginOwner", 93, "as Plugin - Lightroom" },
                      LaunchStatisticsRow { "photoshop", "-VXPhotoshopPluginOwner", 92, "as Plugin - Photoshop" },
                      LaunchStatisticsRow { "aperture", "-VXAperturePluginOwner", 95, "as Plugin - Aperture" },
                      LaunchStatisticsRow { "elements", "-VXElementsPluginOwner", 94, "as Plugin - Photoshop Elements" }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The state a host keeps is the package as the plug-in's Apply writes it: no history, no
// copy of the original, and the path of that run's hand-over file, which is gone when the
// host replays the state on its current picture, handed over in a file of its own.
TEST_F(VXDocumentControllerTest, HostStateRebuildsTheDocumentAroundTheHostsImage)
{
    std::string original = root + "/earlier-hand-over.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(photo, original));
    auto edited = openImage(original);
    ASSERT_FALSE(edited->isClosed());
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    edited->imageProcessor()->activeLayer()->addLayer(filter);
    std::string error;
    auto wrapper = edited->fileWrapperOfType(VXDocument::kPackageDocumentType, false, true, &error);
    ASSERT_TRUE(wrapper);
    auto blob = wrapper->serializedRepresentation();
    ASSERT_TRUE(blob);
    const std::string stateFile = root + "/state.bin";
    ASSERT_TRUE(base::FileManager::writeAtomically(stateFile, *blob));
    // Gone before the host's launch (its last window closing does not end this test).
    ui::Application::shared()->setDelegate(nullptr);
    edited->close();
    ui::Application::shared()->setDelegate(vx);
    ASSERT_TRUE(base::FileManager::removeItem(original, &error)) << error;

    const std::string hostImage = root + "/hand-over.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/BlueSquare.jpg"), hostImage));
    VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(std::vector<std::string> {
        hostImage, "-VXPresetPath", stateFile, "-VXPhotoshopPluginOwner", "-VXPluginMode" }));
    auto doc = std::dynamic_pointer_cast<VXDocument>(vx->openUntitledDocumentAndDisplay(true, &error));
    ASSERT_TRUE(doc) << error;
    EXPECT_TRUE(vx->pluginDocumentOpened());
    settle();
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    ASSERT_FALSE(doc->isClosed());
    EXPECT_EQ(doc->originalImagePath(), hostImage);
    ASSERT_TRUE(doc->imageProcessor());
    // The host's current image was loaded, with the stored filter on it.
    auto probe = VXKavoProcessor::create();
    bool loaded = false;
    probe->loadImageFromURL(hostImage, [&](auto, auto) { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    EXPECT_EQ(doc->imageProcessor()->canvasSize().width, probe->canvasSize().width);
    EXPECT_EQ(doc->imageProcessor()->canvasSize().height, probe->canvasSize().height);
    ASSERT_FALSE(doc->imageProcessor()->activeLayer()->subLayers().empty()) << "the stored filter was not restored";
    EXPECT_FALSE(doc->isDocumentEdited());
}

TEST_F(VXDocumentControllerTest, QuitQuestionWithOneAndWithTwoWindows)
{
    auto& app = *ui::Application::shared();
    auto one = openImage(photo);
    auto two = openImage(testpaths::testdata("photos/BlueSquare.jpg"));
    ASSERT_EQ(vx->documents().size(), 2u);
    auto edit = [](VXDocument& doc) {
        auto filter =
            VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        doc.imageProcessor()->activeLayer()->addLayer(filter);
        doc.ownHistoryManager()->saveCurrentSatateIfNeaded();
    };
    edit(*one);
    ASSERT_TRUE(one->isDocumentEdited());
    ASSERT_FALSE(two->isDocumentEdited());
    // Each question takes the next answer.
    std::deque<int> answers;
    ui::Alert::setTestResponder([&](const ui::Alert& alert) {
        RecordedAlert r { alert.messageText(), alert.informativeText(), {} };
        for (const auto& b : alert.buttons())
            r.buttons.push_back(b->title());
        alerts.push_back(r);
        int answer = answers.empty() ? -1 : answers.front();
        if (!answers.empty())
            answers.pop_front();
        return answer;
    });

    // "No": the application quits without going through the changes.
    answers = { 1 };
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Now);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "You have more than 1 " + VXServiceUtils::applicationName()
                                     + " windows running. Do you want to review all the changes before you quit?");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Yes", "No" }));

    // "Yes" cancels the quit so that the user can review the windows: nothing more is asked,
    // and both stay open with what they hold.
    alerts.clear();
    answers = { 0 };
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Cancel);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_FALSE(one->isClosed());
    EXPECT_FALSE(two->isClosed());
    EXPECT_TRUE(one->isDocumentEdited());
    one->close();
    two->close();

    // One window with unsaved changes: its own question decides. The application's own quit
    // after its last window closed runs first, so it cannot close the new window.
    base::RunLoop::main().runUntilIdle();
    auto three = openImage(photo);
    ASSERT_FALSE(three->isClosed());
    edit(*three);
    alerts.clear();
    answers = { 1 }; // Cancel
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Cancel);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Save", "Cancel", "Don't Save" }));
    EXPECT_FALSE(three->isClosed());
    answers = { 2 }; // Don't Save
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Now);

    // One window without changes: at once, nothing asked.
    base::RunLoop::main().runUntilIdle();
    alerts.clear();
    auto four = openImage(photo);
    ASSERT_FALSE(four->isClosed());
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Now);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(VXDocumentControllerTest, FreshWindowsReportNoEditsAndQuitWithoutAsking)
{
    auto& app = *ui::Application::shared();
    // The welcome window, and a window whose image is still on its way: neither has a
    // history step yet, so neither holds anything to save.
    auto empty = welcome();
    settle();
    auto loading = makeDocument(photo);
    for (const auto& doc : { empty, loading }) {
        SCOPED_TRACE(doc == empty ? "welcome window" : "image loading");
        ASSERT_FALSE(doc->windowControllers().empty());
        EXPECT_FALSE(doc->isDocumentEdited());
        EXPECT_FALSE(doc->windowControllers().front()->window()->isDocumentEdited());
    }
    loading->close();
    alertAnswer = 1; // Cancel, should a question come
    EXPECT_EQ(vx->applicationShouldTerminate(app), ui::TerminateReply::Now);
    EXPECT_TRUE(alerts.empty());
}

TEST_F(VXDocumentControllerTest, QuitSignalWhileAnAlertIsUp)
{
    ui::Alert::setTestResponder(nullptr);
    // The display's modal loop, with the quit event arriving while the alert shows.
    bool aborted = false;
    ui::ModalSession::setRunner([&](const ui::WindowPtr&, const std::function<bool()>& isDone) {
        vx->handleQuitEvent();
        aborted = isDone();
    });
    int willTerminate = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        kVXApplicationWillTerminateNotification, nullptr, [&](const base::Notification&) { ++willTerminate; });
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText("Question");
    alert->addButtonWithTitle("OK");
    EXPECT_EQ(alert->runModal(), ui::ModalResponse::Abort);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(willTerminate, 0);
    EXPECT_FALSE(ui::Application::shared()->isTerminated());
    clock->advance(0.4);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(willTerminate, 0);
    clock->advance(0.1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(willTerminate, 1);
    EXPECT_TRUE(ui::Application::shared()->isTerminated());
}

// Headless nobody can answer: the quit event ends the application at once, with an edited
// document, asking nothing and saving nothing.
TEST_F(VXDocumentControllerTest, HeadlessQuitEventEndsWithoutAskingOrSaving)
{
    auto doc = openImage(photo);
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    doc->ownHistoryManager()->saveCurrentSatateIfNeaded();
    ASSERT_TRUE(doc->isDocumentEdited());
    vx->setHeadless(true);
    alertAnswer = 1; // Cancel, should a question come
    vx->handleQuitEvent();
    clock->advance(VXDocumentController::kTerminateDelay);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ui::Application::shared()->isTerminated());
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    EXPECT_TRUE(doc->isClosed());
    for (const auto& name : base::FileManager::contentsOfDirectory(root, false))
        EXPECT_EQ(name.find(".slvn"), std::string::npos) << name << " was saved";
}

TEST_F(VXDocumentControllerTest, MenuValidation)
{
    auto quit = ui::MenuItem::create("Quit <AppName>", "terminate:");
    EXPECT_TRUE(vx->validateMenuItem(*quit));
    EXPECT_EQ(quit->title(), "Quit Solvane");

    auto show = ui::MenuItem::create("Show in Files", "showInFinder:");
    EXPECT_FALSE(vx->validateMenuItem(*show)); // no document
    auto doc = openImage(photo);
    EXPECT_TRUE(vx->validateMenuItem(*show));
    std::string revealed;
    VXDocumentController::setFileViewer([&](const std::string& path) { revealed = path; });
    vx->showInFinder(nullptr);
    VXDocumentController::setFileViewer({});
    EXPECT_EQ(revealed, photo);

    auto open = ui::MenuItem::create("Open...", "openDocument:");
    EXPECT_TRUE(vx->validateMenuItem(*open));
    doc->appState()->setCurrentMode(kVXModeOnboarding);
    EXPECT_FALSE(vx->validateMenuItem(*open));
}

TEST_F(VXDocumentControllerTest, LastSavedFolderIsRemembered)
{
    EXPECT_EQ(vx->lastSavedFileDirectoryURL(), "");
    vx->setLastSavedFileDirectoryURL(root);
    EXPECT_EQ(base::UserDefaults::standard().stringForKey("VXLastSavedFileDirectory"), root);
    VXDocumentController fresh;
    EXPECT_EQ(fresh.lastSavedFileDirectoryURL(), root);
    vx->setLastSavedFileDirectoryURL("");
    EXPECT_TRUE(base::UserDefaults::standard().objectForKey("VXLastSavedFileDirectory").isNull());
}

// --- The built application, run as a process.

// A photo named at launch is read while the window is built; its document's load takes
// that read instead of reading the file again, unless the file changed in between.
// The name the window and its top bar show for the document.
std::pair<std::string, std::string> shownNames(const std::shared_ptr<VXDocument>& doc)
{
    auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
    auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
    return { wc ? wc->window()->title() : std::string("<no window>"),
             topbar && topbar->fileNameField() ? topbar->fileNameField()->stringValue() : std::string("<no top bar>") };
}

// Save As names the window after the package; Open Recent opens a package under its own
// name, and an entry that moved is told and leaves the list.
TEST_F(VXDocumentControllerTest, OpenRecentOpensAPackageByItsNameAndTellsOfOneThatMoved)
{
    auto menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    auto doc = openCopyOfPhoto();
    ASSERT_TRUE(doc && doc->imageProcessor());
    EXPECT_EQ(shownNames(doc), std::make_pair(std::string("photo.jpg"), std::string("photo.jpg")));
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(saveAsThroughPanel(*doc, package));
    EXPECT_EQ(shownNames(doc), std::make_pair(std::string("edit.slvn"), std::string("edit.slvn")));
    doc->close();
    settle();

    // The entry of Open Recent, chosen as the user does.
    auto chooseRecent = [&](const std::string& path) {
        if (!chooseRecentEntry(*menus, path))
            return false;
        settle();
        return true;
    };
    ASSERT_TRUE(chooseRecent(package));
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    auto opened = std::dynamic_pointer_cast<VXDocument>(vx->documents().back());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->fileURL(), package);
    EXPECT_EQ(shownNames(opened), std::make_pair(std::string("edit.slvn"), std::string("edit.slvn")));
    opened->close();
    settle();

    ASSERT_TRUE(base::FileManager::moveItem(package, root + "/moved.slvn"));
    ASSERT_TRUE(chooseRecent(package));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The file \"edit.slvn\" could not be opened.");
    EXPECT_NE(alerts[0].informative.find("not found at \"" + package + "\""), std::string::npos) << alerts[0].informative;
    const auto recents = vx->recentDocumentURLs();
    EXPECT_EQ(std::count(recents.begin(), recents.end(), package), 0) << "the moved entry leaves the list";
    VXMenu::setMainMenu(nullptr);
    ui::Menu::setMainMenu(nullptr);
}

// Save As onto another document's package asks once, in the save panel's window, and
// Replace there saves: the document does not ask a second time.
TEST_F(VXDocumentControllerTest, SaveAsOverAnotherPackageAsksOnceInThePanel)
{
    auto doc = openCopyOfPhoto();
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto saveAs = [&] {
        bool saved = false;
        doc->ui::Document::runModalSavePanelForSaveOperation(ui::SaveOperation::SaveAs,
                                                            [&](bool ok, const std::string&) { saved = ok; });
        return waitFor([&] { return saved; });
    };
    // The package to be replaced, then the document saved under another name.
    const std::string taken = root + "/edit.slvn";
    for (const std::string& path : { taken, root + "/other.slvn" }) {
        ui::SavePanel::setTestResponder([&](const ui::SavePanel&) { return std::vector<std::string> { path }; });
        ASSERT_TRUE(saveAs());
    }
    ui::SavePanel::setTestResponder(nullptr);
    ASSERT_EQ(doc->fileURL(), root + "/other.slvn");

    std::string asked;
    ui::ModalSession::setRunner([&](const ui::WindowPtr& window, const std::function<bool()>& isDone) {
        for (char c : std::string("edit"))
            window->sendEvent(*ui::Key::typing(std::string(1, c), window));
        window->sendEvent(*ui::Key::down(ui::Key::Return, 0, window));
        auto question = window->attachedSheet();
        ASSERT_TRUE(question);
        asked = question->title();
        for (auto& v : question->contentView()->subviews()) {
            auto b = std::dynamic_pointer_cast<ui::PanelButton>(v);
            if (!b || b->title() != "Replace")
                continue;
            const ui::Point at = b->convertPointToView(b->bounds().center(), nullptr);
            question->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, question, 0));
            question->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, question, 0));
        }
        EXPECT_TRUE(isDone());
    });
    EXPECT_TRUE(saveAs());
    ui::ModalSession::setRunner(nullptr);
    EXPECT_EQ(asked, "\u201cedit.slvn\u201d already exists. Do you want to replace it?");
    EXPECT_TRUE(alerts.empty()) << "asked again: " << alerts.front().message;
    EXPECT_EQ(doc->fileURL(), taken);
}

// Opening a whole package, as Open Recent and the open panel do, removes the hidden copies
// that cut-off saves left beside it; a hidden file of another name stays.
TEST_F(VXDocumentControllerTest, OpeningAPackageRemovesWhatCutOffSavesLeftBesideIt)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    const std::string package = root + "/edit.slvn";
    std::string error;
    auto wrapper = doc->fileWrapperOfType(VXDocument::kPackageDocumentType, &error);
    ASSERT_TRUE(wrapper) << error;
    ASSERT_TRUE(wrapper->writeToPath(package, &error)) << error;
    for (const char* leftover : { ".edit.slvn.new-0badc0de", ".edit.slvn.old-0badc0de", ".edit.slvn.old-12345678" })
        ASSERT_TRUE(wrapper->writeToPath(root + "/" + leftover, &error)) << error;
    ASSERT_TRUE(base::FileManager::writeAtomically(root + "/.edit.slvnx.old-0badc0de", std::string_view("z")));
    doc->close();
    settle();

    vx->openDocumentWithContentsOfURL(package, true, [](ui::DocumentPtr, bool, const std::string&) {});
    auto opened = openedDocument();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->isClosed());
    EXPECT_EQ(opened->fileURL(), package);
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    std::vector<std::string> beside;
    for (const auto& name : base::FileManager::contentsOfDirectory(root, true))
        if (name.starts_with(".edit"))
            beside.push_back(name);
    EXPECT_EQ(beside, std::vector<std::string> { ".edit.slvnx.old-0badc0de" });
}

// One file reached by several spellings ("..", a link, an entry stored before paths were
// resolved) is one entry of File > Open Recent.
TEST_F(VXDocumentControllerTest, OpenRecentListsEachFileOnce)
{
    auto menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/w", true));
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/launch", true));
    ASSERT_TRUE(base::FileManager::copyItem(photo, root + "/w/photo.jpg"));
    std::filesystem::create_directory_symlink(root + "/w", root + "/link");
    const std::string own = base::FileManager::resolvedPath(root) + "/w/photo.jpg";
    // As an earlier version stored it, and the same file by its own path.
    base::Value::Array stored { base::Value(root + "/launch/../w/photo.jpg"), base::Value(own) };
    base::UserDefaults::standard().setObject(base::Value(std::move(stored)), "NSRecentDocumentURLs");
    for (const std::string& spelling : { root + "/launch/../w/photo.jpg", root + "/link/photo.jpg", own }) {
        vx->openDocumentsWithContentsOfURLs({ spelling });
        settle();
    }
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    for (const auto& d : vx->documents())
        EXPECT_EQ(std::dynamic_pointer_cast<VXDocument>(d)->originalImagePath(), own);

    auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
    file->popUpMenuPositioningItem(nullptr, { 100, 700 }, nullptr);
    file->cancelTracking();
    auto recent = file->itemWithTag(VXMainMenuController::kOpenRecentItemTag)->submenu();
    std::vector<std::string> listed;
    for (const auto& item : recent->items())
        listed.push_back(item->toolTip());
    EXPECT_EQ(listed, std::vector<std::string> { own });
    VXMenu::setMainMenu(nullptr);
    ui::Menu::setMainMenu(nullptr);
}

// A save cut off between its two moves (a file system without the one-step exchange) leaves
// only the hidden copies. Opening the package by name, or from File > Open Recent, puts the
// whole copy back first and opens it; the entry stays in Open Recent.
TEST_F(VXDocumentControllerTest, APackageLeftBetweenTheMovesOfASaveOpensWhole)
{
    auto menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
    const std::string package = base::FileManager::resolvedPath(root) + "/edit.slvn";
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    ASSERT_TRUE(saveAsThroughPanel(*doc, package));

    const std::vector<std::pair<std::string, std::function<void()>>> ways {
        { "by name", [&] { vx->applicationOpenFiles(*ui::Application::shared(), { package }); } },
        { "from Open Recent",
          [&] {
              if (!chooseRecentEntry(*menus, package))
                  ADD_FAILURE() << "the package is not in Open Recent";
          } },
    };
    for (const auto& [way, open] : ways) {
        SCOPED_TRACE(way);
        // An edit more, saved where the exchange is refused and the save stops between moves.
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                      false);
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        doc->ownHistoryManager()->saveCurrentSatateIfNeaded();
        const int levels = doc->ownHistoryManager()->levelsOfHistory();
        ui::FileWrapper::setWriteFaultsForTesting({ true, true });
        bool done = false;
        doc->saveDocumentWithCompletion([&](bool, const std::string&) { done = true; });
        ASSERT_TRUE(waitFor([&] { return done; }));
        ui::FileWrapper::setWriteFaultsForTesting({});
        ASSERT_FALSE(base::FileManager::fileExists(package));
        ASSERT_TRUE(ui::FileWrapper::hasInterruptedWrite(package));
        doc->close();
        settle();
        alerts.clear();

        open();
        doc = openedDocument();
        ASSERT_TRUE(doc);
        EXPECT_TRUE(alerts.empty()) << alerts.front().message << " " << alerts.front().informative;
        ASSERT_FALSE(doc->isClosed());
        EXPECT_EQ(doc->fileURL(), package);
        EXPECT_EQ(doc->ownHistoryManager()->levelsOfHistory(), levels) << "not the whole, newer copy";
        std::vector<std::string> beside;
        for (const auto& name : base::FileManager::contentsOfDirectory(root, true))
            if (name.starts_with(".edit"))
                beside.push_back(name);
        EXPECT_TRUE(beside.empty()) << beside.front();
        const auto recents = vx->recentDocumentURLs();
        EXPECT_EQ(std::count(recents.begin(), recents.end(), package), 1);
    }
    VXMenu::setMainMenu(nullptr);
    ui::Menu::setMainMenu(nullptr);
}

// How a photo is named to the application: each way hands over a path relative to the
// current folder, written untidily.
struct RelativePathCase {
    const char* name;
    std::function<void(VXDocumentController& controller, const std::string& path)> open;
};

class VXRelativePathTest : public VXDocumentControllerTest, public ::testing::WithParamInterface<RelativePathCase> {
protected:
    void SetUp() override
    {
        VXDocumentControllerTest::SetUp();
        char here[4096];
        ASSERT_TRUE(::getcwd(here, sizeof here));
        previousFolder = here;
    }
    void TearDown() override
    {
        EXPECT_EQ(::chdir(previousFolder.c_str()), 0);
        VXDocumentControllerTest::TearDown();
    }
    std::string previousFolder;
};

TEST_P(VXRelativePathTest, PhotoNamedRelativelyIsKnownAndSavedByItsOwnPath)
{
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/w", true));
    ASSERT_TRUE(base::FileManager::createDirectory(root + "/launch", true));
    ASSERT_TRUE(base::FileManager::copyItem(photo, root + "/w/photo.jpg"));
    const std::string absolute = base::FileManager::resolvedPath(root) + "/w/photo.jpg";
    welcome();
    // Named from a folder that is gone by the time the package is opened again: the path
    // kept names the photo itself, without that folder and "..".
    ASSERT_EQ(::chdir((root + "/launch").c_str()), 0);
    GetParam().open(*vx, "../w//./photo.jpg");
    settle();
    ASSERT_EQ(vx->documents().size(), 1u);
    auto doc = std::dynamic_pointer_cast<VXDocument>(vx->documents().front());
    EXPECT_TRUE(waitForAnimated([&] {
        return doc->imageProcessor() && doc->imageProcessor()->originalImage() && !doc->isLoading();
    })) << "the photo did not open";
    EXPECT_EQ(doc->originalImagePath(), absolute);
    ASSERT_FALSE(vx->recentDocumentURLs().empty());
    EXPECT_EQ(vx->recentDocumentURLs().front(), absolute);

    // The package holds the absolute path, so it opens from any other folder.
    std::string error;
    auto wrapper = doc->fileWrapperOfType(VXDocument::kPackageDocumentType, &error);
    ASSERT_TRUE(wrapper) << error;
    ASSERT_TRUE(wrapper->writeToPath(root + "/edit.slvn", &error)) << error;
    doc->close();
    settle();
    ASSERT_EQ(::chdir("/"), 0);
    ASSERT_TRUE(base::FileManager::removeItem(root + "/launch"));
    auto info = base::PropertyList::fromFile(root + "/edit.slvn/Contents/Info.plist");
    ASSERT_TRUE(info);
    EXPECT_EQ((*info)["VXOriginalImagePath"].asString(), absolute);
    alerts.clear();
    vx->openDocumentWithContentsOfURL(root + "/edit.slvn", true, [](ui::DocumentPtr, bool, const std::string&) {});
    auto again = openedDocument();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->isClosed());
    EXPECT_TRUE(alerts.empty()) << alerts.front().message << " " << alerts.front().informative;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, VXRelativePathTest,
    ::testing::Values(
        RelativePathCase { "CommandLineOrDrop",
            [](VXDocumentController& c, const std::string& path) {
                c.applicationOpenFiles(*ui::Application::shared(), { path });
            } },
        // A name typed in the open panel is taken in the panel's folder (here the last one
        // used, the photo's), not in the current folder.
        RelativePathCase { "OpenPanel",
            [](VXDocumentController& c, const std::string&) {
                char here[4096];
                ASSERT_TRUE(::getcwd(here, sizeof here));
                base::UserDefaults::standard().setString(std::string(here) + "/../w",
                                                         VXDocumentController::kOpenDocumentDirURLKey);
                ui::OpenPanel::setTestResponder([](const ui::OpenPanel&) { return std::vector<std::string> { "./photo.jpg" }; });
                c.openDocument(c.self<VXDocumentController>());
            } },
        RelativePathCase { "Recent",
            [](VXDocumentController& c, const std::string& path) {
                c.openDocumentWithContentsOfURL(path, true, [](ui::DocumentPtr, bool, const std::string&) {});
            } }),
    [](const ::testing::TestParamInfo<RelativePathCase>& info) { return std::string(info.param.name); });

struct ReadAheadCase {
    const char* name;
    const char* launched;   // what the named file holds when it is read ahead
    const char* opened;     // what it holds when the document opens it (nullptr: the same)
    int reads;              // pictures read from files in all
    int width;              // of the opened picture; 0: it cannot be opened
};

const ReadAheadCase kReadAheadCases[] = {
    { "Unchanged", "photos/DSCN0010.jpg", nullptr, 1, 640 },
    { "ReplacedBeforeItOpens", "photos/DSCN0010.jpg", "photos/BlueSquare.jpg", 2, 360 },
    { "Damaged", nullptr, nullptr, 1, 0 },
};

class VXLaunchReadAheadTest : public VXDocumentControllerTest, public ::testing::WithParamInterface<ReadAheadCase> {};

TEST_P(VXLaunchReadAheadTest, PhotoNamedAtLaunchOpensFromOneRead)
{
    const ReadAheadCase& c = GetParam();
    const std::string named = root + "/named.jpg";
    auto put = [&](const char* source) {
        if (source)
            ASSERT_TRUE(base::FileManager::writeAtomically(named, *base::FileManager::readFile(testpaths::testdata(source))));
        else
            ASSERT_TRUE(base::FileManager::writeAtomically(named, std::string_view("not a picture at all")));
    };
    put(c.launched);
    const int readsBefore = VXKavoProcessor::picturesRead();
    VXDocumentController::readLaunchPhotoAhead({ named });
    if (c.opened)
        put(c.opened);
    // The engine's work is done once the picture is read: when the document announces its
    // load, the canvas has no processing to show ("Image processing..." stays away).
    std::optional<bool> processingAtLoad;
    int observer = 0;
    base::NotificationCenter::defaultCenter().addObserver(&observer, kVXDocumentDidLoad, nullptr, [&](const base::Notification& n) {
        if (auto doc = std::dynamic_pointer_cast<VXDocument>(n.object))
            processingAtLoad = doc->imageProcessor() && doc->imageProcessor()->isProcessing();
    });
    vx->setLaunchFiles({ named });
    vx->applicationDidFinishLaunching(*ui::Application::shared());
    settle();
    base::NotificationCenter::defaultCenter().removeObserver(&observer);

    EXPECT_EQ(VXKavoProcessor::picturesRead() - readsBefore, c.reads);
    if (c.width == 0) {
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_EQ(alerts[0].message, "The file \"named.jpg\" could not be opened.");
        for (const auto& d : vx->documents())
            EXPECT_FALSE(std::dynamic_pointer_cast<VXDocument>(d)->imageProcessor()
                         && std::dynamic_pointer_cast<VXDocument>(d)->imageProcessor()->originalImage());
        return;
    }
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(vx->documents().size(), 1u) << "the photo opens once";
    auto doc = std::dynamic_pointer_cast<VXDocument>(vx->documents().front());
    EXPECT_EQ(doc->originalImagePath(), named);
    ASSERT_TRUE(doc->imageProcessor());
    ASSERT_TRUE(doc->imageProcessor()->originalImage());
    EXPECT_EQ(doc->imageProcessor()->originalImage()->imageWidth(), c.width);
    EXPECT_EQ(doc->windowControllers().front()->window()->title(), "named.jpg");
    EXPECT_EQ(processingAtLoad, std::optional<bool>(false));
}

INSTANTIATE_TEST_SUITE_P(Cases, VXLaunchReadAheadTest, ::testing::ValuesIn(kReadAheadCases),
                         [](const ::testing::TestParamInfo<ReadAheadCase>& info) { return std::string(info.param.name); });

class SolvaneProcessTest : public ::testing::Test {
protected:
    void SetUp() override { root = base::FileManager::makeTemporaryDirectory("solvane-app-"); }
    void TearDown() override { base::FileManager::removeItem(root); }

    // The application's executable with `arguments` after it.
    static std::vector<std::string> appCommand(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), std::string(SOLVANE_APP_BUNDLE) + "/Contents/MacOS/Solvane");
        return arguments;
    }

    // The run gets a home, settings, data, cache and runtime folders of its own and no display
    // (unless one is named).
    void isolate(base::Task& task, const std::string& display = {}) const
    {
        auto environment = base::Task::currentEnvironment();
        base::FileManager::createDirectory(root + "/home", true);
        base::FileManager::createDirectory(root + "/runtime", true);
        std::filesystem::permissions(root + "/runtime", std::filesystem::perms::owner_all);
        environment["HOME"] = root + "/home";
        environment["XDG_RUNTIME_DIR"] = root + "/runtime";
        environment["XDG_CONFIG_HOME"] = root + "/config";
        environment["XDG_DATA_HOME"] = root + "/data";
        environment["XDG_CACHE_HOME"] = root + "/cache";
        environment.erase("DISPLAY");
        environment.erase("WAYLAND_DISPLAY");
        if (!display.empty())
            environment["DISPLAY"] = display;
        task.setEnvironment(environment);
    }

    base::Task::CaptureResult run(std::vector<std::string> arguments)
    {
        base::Task task(appCommand(std::move(arguments)));
        isolate(task);
        return task.runAndCapture({}, 120.0);
    }

    std::string root;
};

TEST_F(SolvaneProcessTest, ExportPresetsWritesTheFileAndOpensNothing)
{
    const std::string out = root + "/presets.plist";
    auto result = run({ "-VXExportPresets", out, "-VXLightroomPluginOwner", "-VXPluginMode" });
    ASSERT_TRUE(result.launched) << result.error;
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    EXPECT_TRUE(base::FileManager::fileExists(out));
    EXPECT_EQ(result.standardError.find("Snapshot"), std::string::npos);
}

// SIGTERM ends a headless run (no one there to ask) with status 0.
TEST_F(SolvaneProcessTest, TerminationSignalEndsAHeadlessRun)
{
    base::Task task(appCommand({ "--headless", testpaths::testdata("photos/jolla.jpg") }));
    isolate(task);
    task.setStandardOutput(base::Task::Stream::Null);
    task.setStandardError(base::Task::Stream::Null);
    ASSERT_TRUE(task.launch());
    // The application takes the signal as its quit event once its main thread holds it
    // blocked for the thread that waits for it (before that, the signal's default would end it).
    auto takesQuitSignal = [&] {
        std::ifstream status("/proc/" + std::to_string(task.processIdentifier()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("SigBlk:", 0) == 0)
                return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
        return 0ull;
    };
    // Nothing announces the change: its state is read again each millisecond until it shows.
    const auto start = std::chrono::steady_clock::now();
    while (task.isRunning() && !takesQuitSignal() && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
        ::usleep(1000);
    ASSERT_TRUE(task.isRunning());
    ASSERT_TRUE(takesQuitSignal()) << "the application never took SIGTERM as its quit event within 60 s";
    ASSERT_EQ(::kill(task.processIdentifier(), SIGTERM), 0);
    ASSERT_TRUE(task.waitUntilExit(60)) << "still running after SIGTERM";
    EXPECT_EQ(task.termination().reason, base::Task::TerminationReason::Exit);
    EXPECT_EQ(task.termination().status, 0);
}

// A display name where no X server runs (none on its socket).
std::string deadDisplay()
{
    for (int number = 4000 + getpid() % 1000;; ++number)
        if (!base::FileManager::fileExists("/tmp/.X11-unix/X" + std::to_string(number)))
            return ":" + std::to_string(number);
}

// DISPLAY names a display where no X server runs: no invisible window that no one can end.
// Without --headless the run says why on standard error and fails at once (a plug-in launch
// too: its host is told the edit failed); with --headless it runs headless as asked. With no
// display named, a plug-in launch that waits for the user fails the same way.
TEST_F(SolvaneProcessTest, AnUnusableDisplayEndsTheRunWithTheReason)
{
    struct Row {
        const char* name;
        std::vector<std::string> arguments;
        bool fails;
        bool displayNamed = true;
    };
    const std::string photo = testpaths::testdata("photos/jolla.jpg");
    const std::string shot = root + "/shot.png";
    const Row rows[] = {
        { "photo", { photo }, true },
        { "no file", {}, true },
        { "plug-in launch", { photo, "-VXLightroomPluginOwner", "-VXPluginMode" }, true },
        { "headless asked for", { "--headless", "--snapshot", shot, photo }, false },
        { "plug-in launch, no display named", { photo, "-VXLightroomPluginOwner", "-VXPluginMode" }, true, false },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        base::Task task(appCommand(row.arguments));
        isolate(task, row.displayNamed ? deadDisplay() : std::string());
        auto result = task.runAndCapture({}, 60.0);
        ASSERT_TRUE(result.launched) << result.error;
        ASSERT_FALSE(result.timedOut) << "still running a minute later\n" << result.standardError;
        EXPECT_EQ(result.termination.reason, base::Task::TerminationReason::Exit) << result.standardError;
        const std::string reason = row.displayNamed ? "the display cannot be used: no display server answers at DISPLAY="
                                                    : "no display is named (DISPLAY is not set)";
        if (row.fails) {
            EXPECT_NE(result.termination.status, 0);
            EXPECT_NE(result.standardError.find(reason), std::string::npos) << result.standardError;
        } else {
            EXPECT_EQ(result.termination.status, 0) << result.standardError;
            EXPECT_FALSE(gfx::Image::readPNG(shot).isEmpty());
        }
    }
}

TEST_F(SolvaneProcessTest, HeadlessSnapshotShowsThePhotograph)
{
    const std::string out = root + "/shot.png";
    const std::string image = testpaths::testdata("photos/jolla.jpg");
    auto result = run({ "--headless", "--snapshot", out, image });
    ASSERT_TRUE(result.succeeded()) << result.standardError;
    EXPECT_NE(result.standardError.find("Snapshot written to " + out), std::string::npos);
    gfx::Image shot = gfx::Image::readPNG(out);
    ASSERT_FALSE(shot.isEmpty());

    // The editing window: the photograph sits in the canvas, between the tool strip on the
    // left and the side panel on the right, whole and in its proportions. It is found as the
    // rows and columns rich in coloured pixels (the window's chrome is grey).
    auto coloured = [&](int x, int y) {
        gfx::Color c = shot.pixel(x, y);
        double hi = std::max({ c.red(), c.green(), c.blue() }), lo = std::min({ c.red(), c.green(), c.blue() });
        return hi - lo > 0.15;
    };
    const int W = shot.pixelWidth(), H = shot.pixelHeight();
    std::vector<int> perColumn(W, 0), perRow(H, 0);
    // The side panel's column (the last 300 points) is left out: its histogram is coloured too;
    // so is the presets strip along the bottom, which shows the photograph too, in small.
    const int canvasSide = std::max(0, W - 300);
    const int stripTop = H - int(VXMainViewController::kPresetsStripHeight);
    for (int y = 0; y < stripTop; ++y)
        for (int x = 0; x < canvasSide; ++x)
            if (coloured(x, y)) {
                ++perColumn[x];
                ++perRow[y];
            }
    // A line belongs to the photograph when a tenth of it is coloured: the top bar's few
    // coloured icons stay below that.
    auto span = [](const std::vector<int>& counts, int across) {
        int first = -1, last = -1;
        for (int i = 0; i < int(counts.size()); ++i)
            if (counts[i] > std::max(60, across / 10)) {
                first = first < 0 ? i : first;
                last = i;
            }
        return std::pair { first, last + 1 };
    };
    auto [x0, x1] = span(perColumn, H);
    auto [y0, y1] = span(perRow, W);
    ASSERT_GE(x0, 0);
    ASSERT_GE(y0, 0);
    const int w = x1 - x0, h = y1 - y0;
    EXPECT_GE(x0, 48) << "the tool strip lies left of the canvas";
    EXPECT_LT(x1, W - 300) << "the photograph ends before the side panel";
    EXPECT_GT(w, W / 3) << "the photograph fills most of the canvas";

    auto processor = VXKavoProcessor::create();
    bool loaded = false;
    processor->loadImageFromURL(image, [&](auto, auto) { loaded = true; });
    auto start = std::chrono::steady_clock::now();
    while (!loaded && std::chrono::steady_clock::now() - start < std::chrono::seconds(60)) {
        base::RunLoop::main().runUntilIdle();
        std::this_thread::yield();
    }
    ASSERT_TRUE(loaded);
    gfx::Size size = processor->imageSize();
    EXPECT_NEAR(double(w) / h, size.width / size.height, 0.03);
    gfx::Image expected;
    processor->processImageRect({}, { double(w), double(h) }, false, [&](auto rendered, auto, auto, auto, auto) {
        if (rendered)
            expected = rendered->CGImage();
    });
    ASSERT_FALSE(expected.isEmpty());
    double sum = 0;
    int samples = 0;
    for (int y = 4; y < std::min(h, expected.pixelHeight()) - 4; y += 7)
        for (int x = 4; x < std::min(w, expected.pixelWidth()) - 4; x += 7) {
            gfx::Color a = shot.pixel(x0 + x, y0 + y), b = expected.pixel(x, y);
            sum += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
            ++samples;
        }
    ASSERT_GT(samples, 0);
    EXPECT_LT(sum * 255 / (3 * samples), 8.0);
}

} // namespace
