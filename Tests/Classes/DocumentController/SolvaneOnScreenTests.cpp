#include "Document/FileWrapper.h"
#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Modal/Alert.h"
#include "QuitSignals.h"
#include "TestPaths.h"

#include "SolvaneScreenSession.h"
#include "StarvedCores.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// The run command opens a real window with the photograph; closing it (the window
// manager's close request) ends the application with status 0.
TEST_F(SolvaneOnScreen, ClosingTheWindowEndsTheApplication)
{
    // The window gets its title before it is shown: it is found once it is on screen, as a
    // user would see it.
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u) << "no window titled with the photograph's name";

    screen().askToClose(window);

    ASSERT_TRUE(app().waitUntilExit(60)) << "the application did not end";
    auto end = app().termination();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit);
    EXPECT_EQ(end.status, 0);
}

// --- Quitting with two windows, as a user does it: real keys and clicks on a virtual screen.

enum class QuitAnswer { No, Yes };

class SolvaneQuitTest : public SolvaneOnScreen, public ::testing::WithParamInterface<QuitAnswer> {};

// Two photographs, each turned once so both hold unsaved changes; Ctrl+Q; then "No" quits
// as they are, with status 0 and nothing saved; "Yes" cancels the quit so that the user can
// review the windows: both stay with their changes, nothing more is asked, and the next
// Ctrl+Q asks again.
TEST_P(SolvaneQuitTest, QuitWithTwoEditedWindows)
{
    const QuitAnswer answer = GetParam();
    ASSERT_TRUE(launch({ testpaths::testdata("photos/DSCN0010.jpg"), testpaths::testdata("photos/BlueSquare.jpg") }));
    Display* display = screen().display();

    // Each photograph in its window, then turned once (Ctrl+]) until the title marks it edited.
    std::vector<Window> documentWindows;
    for (const std::string photo : { "DSCN0010", "BlueSquare" }) {
        Window window = screen().waitForWindow(photo, 90);
        ASSERT_NE(window, 0u) << "no window for " << photo << "\n" << app().standardError();
        Window edited = 0;
        for (int attempt = 0; attempt < 30 && !edited; ++attempt) {
            ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(window) }));
            ASSERT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "ctrl+bracketright" }));
            edited = screen().waitForWindow("*" + photo, 1);
        }
        ASSERT_NE(edited, 0u) << photo << " never showed its change\n" << app().standardError();
        documentWindows.push_back(window);
    }

    const std::string question =
        "You have more than 1 Solvane windows running. Do you want to review all the changes before you quit?";
    auto askToQuit = [&] {
        const std::set<Window> before = screen().shownWindows();
        EXPECT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(documentWindows.front()) }));
        EXPECT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "ctrl+q" }));
        const Window alert = screen().waitForWindow("Do you want to review all the changes", 30);
        EXPECT_NE(alert, 0u) << "no quit question\n" << app().standardError();
        if (alert) {
            EXPECT_EQ(windowName(display, alert), question);
        }
        return std::pair { alert, before };
    };
    auto clickNo = [&](Window alert) {
        auto centre = buttonCentre(question, { "Yes", "No" }, "No");
        ASSERT_TRUE(centre);
        ASSERT_TRUE(screen().xdotool({ "mousemove", "--window", std::to_string(alert), std::to_string(centre->first),
                                       std::to_string(centre->second), "click", "1" }));
    };

    auto [alert, before] = askToQuit();
    ASSERT_NE(alert, 0u);
    if (answer == QuitAnswer::Yes) {
        // "Yes" (Return): the alert goes, and once the application has taken everything sent
        // so far no other window has come: the quit is cancelled, both windows keep their
        // changes.
        ASSERT_TRUE(screen().keyInWindow(alert, "Return"));
        ASSERT_TRUE(screen().waitUntil([&] { return !screen().shownWindows().count(alert); }, 30))
            << app().standardError();
        screen().setWindow(documentWindows.front());
        ASSERT_TRUE(screen().roundTrip());
        std::vector<std::pair<Window, std::string>> named;
        collectNamedWindows(display, DefaultRootWindow(display), named);
        for (const auto& [window, name] : named)
            EXPECT_TRUE(before.count(window) || !screen().shownWindows().count(window)) << "\"" << name
                                                                                         << "\" came after \"Yes\"";
        ASSERT_TRUE(app().isRunning()) << app().standardError();
        for (Window window : documentWindows)
            EXPECT_TRUE(windowName(display, window).starts_with("*")) << windowName(display, window);
        screen().setWindow(0);
        // The quit is over: Ctrl+Q asks again, and "No" quits.
        alert = askToQuit().first;
        ASSERT_NE(alert, 0u);
    }
    clickNo(alert);

    ASSERT_TRUE(app().waitUntilExit(120)) << "the application did not end\n" << app().standardError();
    auto end = app().termination();
    const std::string errors = app().standardError();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit) << errors;
    EXPECT_EQ(end.status, 0) << errors;
    expectNoFaultReports({ "AddressSanitizer", "LeakSanitizer", "runtime error:", "double free", "corruption" });
    for (const auto& name : base::FileManager::contentsOfDirectory(home(), false))
        EXPECT_FALSE(name.size() > 5 && name.substr(name.size() - 5) == ".slvn") << name << " was saved";
}

INSTANTIATE_TEST_SUITE_P(Answers, SolvaneQuitTest, ::testing::Values(QuitAnswer::No, QuitAnswer::Yes),
                         [](const ::testing::TestParamInfo<QuitAnswer>& info) {
                             return info.param == QuitAnswer::No ? "No" : "Yes";
                         });

// SIGTERM (the session ending, a user's kill) with an edited photograph: the application
// asks what Quit asks; "Don't Save" ends it with status 0 and nothing written.
TEST_F(SolvaneOnScreen, TerminationSignalAsksAboutUnsavedChangesThenEnds)
{
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    Window edited = 0;
    for (int attempt = 0; attempt < 30 && !edited; ++attempt) {
        ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(window) }));
        ASSERT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "ctrl+bracketright" }));
        edited = screen().waitForWindow("*DSCN0010", 1);
    }
    ASSERT_NE(edited, 0u) << "the photograph never showed its change\n" << app().standardError();

    ASSERT_TRUE(app().signal(SIGTERM));
    Window question = screen().waitForWindow("Do you want to save the changes made to the document", 60);
    ASSERT_NE(question, 0u) << "no question about the unsaved changes\n" << app().standardError();
    ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(question) }));
    ASSERT_TRUE(screen().xdotool({ "key", "--clearmodifiers", "ctrl+d" })); // Don't Save

    ASSERT_TRUE(app().waitUntilExit(120)) << "the application did not end\n" << app().standardError();
    auto end = app().termination();
    EXPECT_EQ(end.reason, base::Task::TerminationReason::Exit) << app().standardError();
    EXPECT_EQ(end.status, 0) << app().standardError();
    for (const auto& name : base::FileManager::contentsOfDirectory(home(), false))
        EXPECT_FALSE(name.size() > 5 && name.substr(name.size() - 5) == ".slvn") << name << " was saved";
}

// --- Quit signals that the user answers

class SolvaneQuitSignals : public SolvaneOnScreen {
protected:
    static constexpr const char* kSaveQuestion = "Do you want to save the changes made to the document";

    // A turn (Ctrl+]) until the window's title marks the document edited.
    bool turnUntilEdited(Window window)
    {
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (!screen().xdotool({ "windowfocus", "--sync", std::to_string(window) })
                || !screen().xdotool({ "key", "--clearmodifiers", "ctrl+bracketright" }))
                return false;
            if (screen().waitUntil([&] { return windowName(screen().display(), window).starts_with("*"); }, 1))
                return true;
        }
        ADD_FAILURE() << "the photograph never showed its change\n" << app().standardError();
        return false;
    }
    // The windows on the screen now whose name holds `part`.
    std::vector<Window> shownNamed(const std::string& part)
    {
        std::vector<std::pair<Window, std::string>> windows;
        collectNamedWindows(screen().display(), DefaultRootWindow(screen().display()), windows);
        std::vector<Window> found;
        for (const auto& [window, name] : windows)
            if (name.find(part) != std::string::npos)
                found.push_back(window);
        return found;
    }
    // The save questions on the screen now.
    std::vector<Window> saveQuestions() { return shownNamed(kSaveQuestion); }
    bool key(Window window, const std::string& keys)
    {
        return screen().xdotool({ "windowfocus", "--sync", std::to_string(window) })
            && screen().xdotool({ "key", "--clearmodifiers", keys });
    }
    // The photo in `window` turned and saved as `package`, the name and folder the save panel
    // offers (Ctrl+S, then Return in the panel); false once a step failed.
    bool turnAndSaveAsPackage(Window window, const std::string& package)
    {
        Display* x11 = screen().display();
        if (!turnUntilEdited(window))
            return false;
        std::vector<std::pair<Window, std::string>> before;
        collectNamedWindows(x11, DefaultRootWindow(x11), before);
        if (!key(window, "ctrl+s"))
            return false;
        const Window panel = screen().waitForWindow([&](const std::string& name) {
            return std::none_of(before.begin(), before.end(), [&](const auto& w) { return w.second == name; });
        }, 60);
        if (panel == 0) {
            ADD_FAILURE() << "no save panel\n" << app().standardError();
            return false;
        }
        if (!key(panel, "Return"))
            return false;
        if (!screen().waitUntil([&] {
                return base::FileManager::isDirectory(package) && !windowName(x11, window).starts_with("*");
            }, 90)) {
            ADD_FAILURE() << "the package was not saved\n" << app().standardError();
            return false;
        }
        return true;
    }
    // The package a copy of a photo is saved as by openAndSaveAsPackage().
    std::string savedPackage() { return home() + "/photo.slvn"; }
    // A copy of a photo opened, turned and saved as savedPackage() (the name and folder the
    // save panel offers): its window, with nothing unsaved; 0 once a step failed.
    Window openAndSaveAsPackage()
    {
        const std::string photo = home() + "/photo.jpg";
        if (!base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo)) {
            ADD_FAILURE() << "the photo could not be copied";
            return 0;
        }
        const Window window = open(photo, "photo");
        return window && turnAndSaveAsPackage(window, savedPackage()) ? window : 0;
    }
    // A save of `package` that waits: another program holds the package's lock, and Ctrl+S
    // shows the wait on a window of its own (a sheet). The lock, and the windows shown
    // before the save; no lock once a step failed.
    struct WaitingSave {
        std::unique_ptr<ui::FileWrapper::WriteLock> lock;
        std::set<Window> shownBefore;
    };
    WaitingSave saveWaitingForTheLock(Window window, const std::string& package)
    {
        WaitingSave wait { ui::FileWrapper::lockPath(package, 10), screen().shownWindows() };
        if (!wait.lock) {
            ADD_FAILURE() << "the package's lock could not be taken";
            return wait;
        }
        if (!key(window, "ctrl+s") || !screen().waitUntil([&] { return shownSince(wait.shownBefore); }, 60)) {
            ADD_FAILURE() << "the save showed no wait\n" << app().standardError();
            wait.lock.reset();
        }
        return wait;
    }
    // Whether a window shows that was not among `before`, other than `besides`.
    bool shownSince(const std::set<Window>& before, Window besides = 0)
    {
        for (Window shown : screen().shownWindows())
            if (!before.count(shown) && shown != besides)
                return true;
        return false;
    }
    // Cancel (Escape) in the one question on the screen: it goes, the application stays
    // with its edit.
    void cancelTheQuestion(Window document)
    {
        const auto questions = saveQuestions();
        ASSERT_EQ(questions.size(), 1u) << "one question however many signals came\n" << app().standardError();
        ASSERT_TRUE(key(questions.front(), "Escape"));
        ASSERT_TRUE(screen().waitUntil([&] { return saveQuestions().empty(); }, 30))
            << "the question stayed, or another followed it\n" << app().standardError();
        // Whatever the application still had queued has run.
        ASSERT_TRUE(screen().roundTrip());
        EXPECT_TRUE(saveQuestions().empty()) << "another question followed the cancelled one";
        EXPECT_TRUE(app().isRunning()) << app().standardError();
        EXPECT_TRUE(windowName(screen().display(), document).starts_with("*")) << "the edit is still unsaved";
    }
};

// SIGTERM asks about the edit; Cancel keeps the application and its edit. The quit is over:
// the next SIGTERM asks again, and one more while that question is open ends the
// application at once (asked twice, the user means it).
TEST_F(SolvaneQuitSignals, ACancelledQuitAsksAgainAtTheNextSignal)
{
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));

    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(app().signal(SIGTERM));
        ASSERT_NE(screen().waitForWindow(kSaveQuestion, 60), 0u)
            << "round " << round << ": no question about the unsaved changes\n" << app().standardError();
        if (round == 0)
            cancelTheQuestion(window);
    }
    ASSERT_TRUE(app().signal(SIGTERM));
    ASSERT_TRUE(app().waitUntilExit(60)) << "a second SIGTERM while the question was open left it running";
    EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::UncaughtSignal) << app().standardError();
}

// A flood of quit signals (a session ending sends several, a user presses Ctrl+C again and
// again) is one request: one question, and Cancel leaves the application as it was.
TEST_F(SolvaneQuitSignals, AFloodOfSignalsAsksOnce)
{
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));

    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(app().signal(i % 4 == 3 ? SIGHUP : SIGTERM)) << "signal " << i << "\n" << app().standardError();
    ASSERT_NE(screen().waitForWindow(kSaveQuestion, 60), 0u) << "no question\n" << app().standardError();
    cancelTheQuestion(window);

    // Asked again, "Don't Save" ends it with status 0 and nothing written.
    ASSERT_TRUE(app().signal(SIGTERM));
    const Window question = screen().waitForWindow(kSaveQuestion, 60);
    ASSERT_NE(question, 0u) << app().standardError();
    ASSERT_TRUE(key(question, "ctrl+d"));
    ASSERT_TRUE(app().waitUntilExit(120)) << app().standardError();
    EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
    EXPECT_EQ(app().termination().status, 0) << app().standardError();
}

// The width over the height of a saved edit's thumbnail: which way round the saved edit is.
double savedAspect(const std::string& package)
{
    auto source = gfx::ImageSource::createWithFile(package + "/Contents/Thumbnail");
    gfx::Image image = source ? source->createThumbnail(256) : gfx::Image();
    return image.isEmpty() ? 0 : double(image.pixelWidth()) / image.pixelHeight();
}

// SIGTERM while a save the user asked for is under way (here it waits for another program
// that holds the file's lock): the save is finished first, then the quit goes on, asking
// nothing (nothing is left unsaved). The package holds the edit.
TEST_F(SolvaneQuitSignals, ASignalDuringASaveLetsTheSaveFinish)
{
    // Turned once and saved as a package: upright.
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    const double firstAspect = savedAspect(package);
    ASSERT_GT(firstAspect, 0);
    ASSERT_LT(firstAspect, 1) << "the saved turn";

    // Turned again; another program holds the package's lock, so Ctrl+S waits for it.
    ASSERT_TRUE(turnUntilEdited(window));
    auto wait = saveWaitingForTheLock(window, package);
    ASSERT_TRUE(wait.lock);

    ASSERT_TRUE(app().signal(SIGTERM));
    // While the save waits, the quit does not ask about the edit being saved.
    EXPECT_EQ(screen().waitForWindow(kSaveQuestion, 3), 0u) << "the quit asked while the save was under way";
    ASSERT_TRUE(app().isRunning()) << app().standardError();
    wait.lock.reset();

    ASSERT_TRUE(app().waitUntilExit(120)) << "the quit did not go on after the save\n" << app().standardError();
    EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
    EXPECT_EQ(app().termination().status, 0) << app().standardError();
    EXPECT_GT(savedAspect(package), 1) << "the package does not hold the second turn";
}

// A save that failed says so on its window; a quit signal withdraws that alert and asks
// about the edit in its place, as it does with the save's question about a package changed
// on disk. Save there tries again: its own failure is the one alert left, and the
// application stays with the edit.
TEST_F(SolvaneQuitSignals, ASignalWithdrawsTheSavesFailureAlert)
{
    static constexpr const char* kFailure = "could not be saved";
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));

    // A folder that is not a lock stands where the save takes its lock: the save fails.
    ASSERT_TRUE(base::FileManager::createDirectory(home() + "/.photo.slvn.lock/kept", true));
    ASSERT_TRUE(key(window, "ctrl+s"));
    ASSERT_TRUE(screen().waitUntil([&] { return !shownNamed(kFailure).empty(); }, 90))
        << "the failed save showed no alert\n" << app().standardError();

    ASSERT_TRUE(app().signal(SIGTERM));
    const Window question = screen().waitForWindow(kSaveQuestion, 60);
    ASSERT_NE(question, 0u) << "no question about the edit\n" << app().standardError();
    EXPECT_TRUE(shownNamed(kFailure).empty()) << "the failure alert stayed under the question";

    ASSERT_TRUE(key(question, "Return")); // Save
    ASSERT_TRUE(screen().waitUntil([&] { return saveQuestions().empty() && !shownNamed(kFailure).empty(); }, 60))
        << "Save did not try again\n" << app().standardError();
    ASSERT_TRUE(screen().roundTrip());
    EXPECT_EQ(shownNamed(kFailure).size(), 1u) << "one alert for the one failure";
    EXPECT_TRUE(saveQuestions().empty());
    EXPECT_TRUE(app().isRunning()) << app().standardError();
    EXPECT_TRUE(windowName(screen().display(), window).starts_with("*")) << "the edit is still unsaved";
}

// A quit signal taken just before the application reads a Ctrl+S (it stood still from the
// moment it took the signal until the keys had come), and the save waits for another
// program's lock: the quit asks about the edit while the save runs under its question. Once
// the save has landed nothing is left to ask about: the question goes, and the application
// ends with the edit saved.
TEST_F(SolvaneQuitSignals, ACtrlSReadJustAfterTheSignalEndsTheQuitOnceTheSaveHasLanded)
{
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));

    auto lock = ui::FileWrapper::lockPath(package, 10);
    ASSERT_TRUE(lock) << "the package's lock could not be taken";
    const std::set<Window> before = screen().shownWindows();
    ASSERT_TRUE(app().signal(SIGTERM));
    // The quit asks half a second after it took the signal; the keys come before that.
    const auto taken = [&] { return app().standardError().find("quit signal 15 taken") != std::string::npos; };
    const auto signalled = std::chrono::steady_clock::now();
    while (!taken() && app().isRunning() && std::chrono::steady_clock::now() - signalled < std::chrono::seconds(60))
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(taken()) << app().standardError();
    const pid_t pid = app().processIdentifier();
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const bool keysQueued = key(window, "ctrl+s");
    ASSERT_EQ(::kill(pid, SIGCONT), 0);
    ASSERT_TRUE(keysQueued);

    const Window question = screen().waitForWindow(kSaveQuestion, 90);
    ASSERT_NE(question, 0u) << "the quit asked nothing\n" << app().standardError();
    if (!shownSince(before, question)) {
        // The question came first (a runner too slow to stop the application in time): the
        // keys went to no window, and Save in the question asks for the save.
        ASSERT_TRUE(key(question, "Return"));
    }
    lock.reset();

    ASSERT_TRUE(screen().waitUntil([&] { return !windowName(screen().display(), window).starts_with("*"); }, 90))
        << "the save did not land\n" << app().standardError();
    ASSERT_TRUE(app().waitUntilExit(90)) << (saveQuestions().empty() ? "" : "the question about the saved edit stayed\n")
                                         << app().standardError();
    EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
    EXPECT_EQ(app().termination().status, 0) << app().standardError();
    EXPECT_GT(savedAspect(package), 1) << "the package does not hold the edit";
}

// A disk that takes seconds for each flush, as a network disk does, for the application
// started while it lives (the shim loaded ahead of the C library). Flushes are slow only
// once slow() named what they write to.
class SlowDisk {
public:
    explicit SlowDisk(std::string control)
        : m_control(std::move(control))
    {
        remember("LD_PRELOAD");
        remember("SOLVANE_TEST_SLOW_FSYNC");
        remember("ASAN_OPTIONS");
        ::setenv("LD_PRELOAD", SOLVANE_SLOW_FSYNC_SHIM, 1);
        ::setenv("SOLVANE_TEST_SLOW_FSYNC", m_control.c_str(), 1);
        // The shim comes first, ahead of a sanitizer's runtime.
        const std::string asan = m_saved[2].second ? *m_saved[2].second + ":" : std::string();
        ::setenv("ASAN_OPTIONS", (asan + "verify_asan_link_order=0").c_str(), 1);
    }
    ~SlowDisk()
    {
        for (const auto& [name, value] : m_saved)
            value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
    }
    // Each flush of a path that starts with `prefix` takes `seconds` from now.
    bool slow(double seconds, const std::string& prefix)
    {
        return base::FileManager::writeAtomically(m_control, std::to_string(seconds) + " " + prefix + "\n");
    }

private:
    void remember(const char* name)
    {
        const char* value = std::getenv(name);
        m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string m_control;
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A quit signal comes while a save writes to a disk that takes seconds for each flush: the
// save makes steady progress, so it is waited for well past the half minute after which a
// save that makes none is given up; then the application ends with the edit saved.
TEST_F(SolvaneQuitSignals, ASlowButSteadySaveIsWaitedFor)
{
    SlowDisk disk(home() + "/slow-disk");
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));

    // Each file of the package, and its folder, is flushed once: slow enough that the save
    // outlasts the limit by far, at 3 to 6 s a flush.
    size_t flushes = 1;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
        flushes += entry.is_regular_file() ? 1 : 0;
    constexpr double kSaveLimit = base::QuitSignals::kSaveLimit;
    const double perFlush = std::clamp((kSaveLimit + 12) / double(flushes), 3.0, 6.0);
    ASSERT_GE(perFlush * double(flushes), kSaveLimit + 10) << flushes << " flushes are too few to outlast the limit";
    const std::string writing = home() + "/.photo.slvn.new-";
    ASSERT_TRUE(disk.slow(perFlush, writing));

    ASSERT_TRUE(key(window, "ctrl+s"));
    ASSERT_TRUE(screen().waitUntil([&] {
        for (const auto& name : base::FileManager::contentsOfDirectory(home(), true))
            if (name.starts_with(".photo.slvn.new-"))
                return true;
        return false;
    }, 90)) << "the save did not begin to write\n" << app().standardError();
    ASSERT_TRUE(app().signal(SIGTERM));
    const auto signalled = std::chrono::steady_clock::now();

    ASSERT_TRUE(app().waitUntilExit(2 * perFlush * double(flushes) + 60)) << app().standardError();
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
    EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
    EXPECT_EQ(app().termination().status, 0) << app().standardError();
    EXPECT_EQ(app().standardError().find("QuitSignals:"), std::string::npos) << "the save was given up\n"
                                                                             << app().standardError();
    EXPECT_GT(savedAspect(package), 1) << "the package does not hold the edit";
    EXPECT_GT(waited, kSaveLimit) << "the save ended within the limit: this run shows nothing of a slow save";
}

// --- A first quit signal on a starved machine

// When the first SIGTERM comes to an edited document (a saved package, turned once more).
enum class SignalMoment {
    // As soon as the window's title marks the edit.
    AfterAnEdit,
    // Right after Ctrl+S, once the application has read the keys: the save asked for is
    // under way (the quit waits for it), or, read after the signal, the quit asks first.
    AfterCtrlS,
    // While Ctrl+Q's question about the edit is open.
    QuitQuestionOpen,
    // While the save's question about the package, changed on disk by another program, is
    // open.
    ChangedOnDiskQuestionOpen,
};

struct SignalOnLoadRow {
    const char* name;
    SignalMoment moment;
    // The answer to the question about the edit that the signal brings: Save (Return), or
    // Cancel (Escape).
    bool save;
};

class SolvaneQuitSignalOnLoad : public SolvaneQuitSignals, public ::testing::WithParamInterface<SignalOnLoadRow> {};

// The application on one core beside three busy loops, at a low priority (a desktop busier
// than a few loops make it, whose session ends; enough for a watchdog that judged the main
// thread by the time gone to end three of these four rows):
// the first SIGTERM right after an edit never ends it without asking, however slowly its main
// thread comes to the signal. The signal brings the question about the edit, in place of a
// question open then (or, after Ctrl+S, waits for the save asked for): Save writes the edit
// into the package and the application ends with status 0; Cancel leaves it running with the
// edit and writes nothing.
TEST_P(SolvaneQuitSignalOnLoad, TheFirstSignalAsksAndTheEditIsKept)
{
    const SignalOnLoadRow& row = GetParam();
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    ASSERT_LT(savedAspect(package), 1) << "the saved turn";
    Display* x11 = screen().display();

    // The application gets a sliver of one core: the busy loops beside it come first.
    StarvedCores load(1, 3);
    ASSERT_TRUE(load.isPinned());
    ASSERT_TRUE(load.take(app().processIdentifier(), 15));

    // One turn more, on the starved machine, until the title marks it.
    ASSERT_TRUE(key(window, "ctrl+bracketright"));
    ASSERT_TRUE(screen().waitUntil([&] { return windowName(x11, window).starts_with("*"); }, 180))
        << "the turn never showed\n" << app().standardError();
    // The question open when the signal comes.
    Window openQuestion = 0;
    switch (row.moment) {
    case SignalMoment::AfterAnEdit:
        break;
    case SignalMoment::AfterCtrlS:
        ASSERT_TRUE(screen().keyInWindow(window, "ctrl+s"));
        break;
    case SignalMoment::QuitQuestionOpen:
        ASSERT_TRUE(key(window, "ctrl+q"));
        openQuestion = screen().waitForWindow(kSaveQuestion, 180);
        ASSERT_NE(openQuestion, 0u) << "Ctrl+Q asked nothing\n" << app().standardError();
        break;
    case SignalMoment::ChangedOnDiskQuestionOpen: {
        // Another program saved the package since this window did.
        const timespec times[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
        ASSERT_EQ(::utimensat(AT_FDCWD, package.c_str(), times, 0), 0);
        ASSERT_TRUE(key(window, "ctrl+s"));
        openQuestion = screen().waitForWindow("was changed by another window or program", 180);
        ASSERT_NE(openQuestion, 0u) << "the save did not ask about the changed package\n" << app().standardError();
        break;
    }
    }
    const auto onDisk = ui::FileWrapper::versionOfPath(package);
    ASSERT_TRUE(app().signal(SIGTERM));

    // The open question goes, and the question about the edit comes (after Ctrl+S, the
    // application may end instead, the edit saved).
    Window question = 0;
    const bool asked = screen().waitUntil([&] {
        if (openQuestion && screen().shownWindows().count(openQuestion))
            return false;
        const auto questions = saveQuestions();
        question = questions.empty() ? 0 : questions.front();
        return question != 0;
    }, 180);
    if (!asked && row.moment == SignalMoment::AfterCtrlS && !app().isRunning()) {
        // The save asked for went first; the quit then had nothing to ask.
    } else {
        ASSERT_TRUE(asked) << "no question about the edit after the signal\n"
                           << (app().isRunning() ? std::string() : "the application ended\n") << app().standardError();
        ASSERT_TRUE(key(question, row.save ? "Return" : "Escape"));
    }

    if (row.save) {
        ASSERT_TRUE(app().waitUntilExit(300)) << "the application did not end after Save\n" << app().standardError();
        EXPECT_EQ(app().termination().reason, base::Task::TerminationReason::Exit) << app().standardError();
        EXPECT_EQ(app().termination().status, 0) << app().standardError();
        EXPECT_GT(savedAspect(package), 1) << "the package does not hold the edit";
    } else {
        ASSERT_TRUE(screen().waitUntil([&] { return saveQuestions().empty(); }, 180))
            << "the question stayed\n" << app().standardError();
        ASSERT_TRUE(screen().roundTrip(180));
        EXPECT_TRUE(saveQuestions().empty()) << "another question followed Cancel";
        ASSERT_TRUE(app().isRunning()) << app().standardError();
        EXPECT_TRUE(windowName(x11, window).starts_with("*")) << "the edit is still there, unsaved";
        EXPECT_EQ(ui::FileWrapper::versionOfPath(package), onDisk) << "Cancel wrote the package";
    }
    EXPECT_EQ(app().standardError().find("QuitSignals:"), std::string::npos) << "ended by a signal's watchdog\n"
                                                                             << app().standardError();
}

INSTANTIATE_TEST_SUITE_P(Moments, SolvaneQuitSignalOnLoad,
                         ::testing::Values(SignalOnLoadRow { "AfterAnEdit", SignalMoment::AfterAnEdit, false },
                                           SignalOnLoadRow { "AfterCtrlS", SignalMoment::AfterCtrlS, true },
                                           SignalOnLoadRow { "QuitQuestionOpen", SignalMoment::QuitQuestionOpen, true },
                                           SignalOnLoadRow { "ChangedOnDiskQuestionOpen",
                                                             SignalMoment::ChangedOnDiskQuestionOpen, false }),
                         [](const ::testing::TestParamInfo<SignalOnLoadRow>& info) { return std::string(info.param.name); });

// A save that waited for another program's lock (its sheet on the window) ends after the user
// went to another program's window: the keyboard stays there, so what the user types next
// does not reach the document window.
class SolvaneSaveWait : public SolvaneQuitSignals {};

TEST_F(SolvaneSaveWait, TheKeyboardStaysWithTheProgramTheUserWentTo)
{
    const std::string package = savedPackage();
    const Window window = openAndSaveAsPackage();
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));
    auto wait = saveWaitingForTheLock(window, package);
    ASSERT_TRUE(wait.lock);
    // The user goes to the other program once the sheet is up and the application has done
    // all that showing it asked of the X server: its answer to a ping comes after that (the
    // sheet's progress never lets it stand still).
    ASSERT_TRUE(screen().roundTrip());

    OtherClientWindow other(display(), 700, 500, 200, 150);
    ASSERT_TRUE(other.isShown());
    other.takeKeyboard();
    ASSERT_TRUE(other.hasKeyboard());
    wait.lock.reset();
    ASSERT_TRUE(screen().waitUntil([&] {
        return !shownSince(wait.shownBefore, other.window()) && !windowName(screen().display(), window).starts_with("*");
    }, 90)) << "the save did not end\n" << screen().describe() << app().standardError();
    EXPECT_FALSE(screen().waitUntil([&] { return !other.hasKeyboard(); }, 3))
        << "the document window took the keyboard back from the other program\n" << screen().describe();
}

// Without a window manager, a window the application shows by itself (here the question a
// quit signal brings) while the user types in another program leaves the keyboard there.
TEST_F(SolvaneSaveWait, AWindowShownWhileAnotherProgramHasTheKeyboardLeavesItThere)
{
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(turnUntilEdited(window));
    ASSERT_TRUE(screen().waitUntilIdle());

    OtherClientWindow other(display(), 700, 500, 200, 150);
    ASSERT_TRUE(other.isShown());
    other.takeKeyboard();
    ASSERT_TRUE(other.hasKeyboard());
    ASSERT_TRUE(app().signal(SIGTERM));
    const Window question = screen().waitForWindow(kSaveQuestion, 60);
    ASSERT_NE(question, 0u) << "no question about the unsaved changes\n" << app().standardError();
    EXPECT_TRUE(screen().waitUntilIdle()) << "the application did not come to rest with the question shown";
    EXPECT_TRUE(other.hasKeyboard()) << "the question took the keyboard from the other program\n" << screen().describe();
}

// --- Two instances of the application on one saved edit

// Each instance opens the package the first saved; the first saves again, then the second:
// the second is asked before its save would write over the first's. Escape and Return (Cancel)
// write nothing; "Keep Mine", clicked, writes the second's edit.
TEST_F(SolvaneOnScreen, SecondInstanceIsAskedBeforeWritingOverTheFirstsSave)
{
    const std::string photo = home() + "/photo.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo));
    const Window first = open(photo, "photo");
    ASSERT_NE(first, 0u);
    Display* x11 = screen().display();
    auto named = [&](Window window) { return windowName(x11, window); };
    auto keys = [&](Window window, const std::string& keys) {
        return screen().xdotool({ "windowfocus", "--sync", std::to_string(window) })
            && screen().xdotool({ "key", "--clearmodifiers", keys });
    };
    // A turn (Ctrl+]) until the window's title marks the document edited.
    auto edit = [&](Window window) {
        for (int attempt = 0; attempt < 30; ++attempt) {
            if (!keys(window, "ctrl+bracketright"))
                return false;
            if (screen().waitUntil([&] { return named(window).starts_with("*"); }, 1))
                return true;
        }
        return false;
    };
    auto unedited = [&](Window window) {
        return screen().waitUntil([&] { return !named(window).starts_with("*"); }, 90);
    };

    // The first saves the photo's edit as a package: Ctrl+S, and Return in the save panel
    // for the name and folder it offers.
    ASSERT_TRUE(edit(first)) << app().standardError();
    std::vector<std::pair<Window, std::string>> before;
    collectNamedWindows(x11, DefaultRootWindow(x11), before);
    ASSERT_TRUE(keys(first, "ctrl+s"));
    const Window panel = screen().waitForWindow([&](const std::string& name) {
        return std::none_of(before.begin(), before.end(), [&](const auto& w) { return w.second == name; });
    }, 60);
    ASSERT_NE(panel, 0u) << "no save panel\n" << app().standardError();
    ASSERT_TRUE(keys(panel, "Return"));
    const std::string package = home() + "/photo.slvn";
    ASSERT_TRUE(screen().waitUntil([&] { return base::FileManager::isDirectory(package); }, 90)) << app().standardError();
    ASSERT_TRUE(unedited(first));

    // The second instance (its own settings and caches) opens the package.
    RunningApplication second(display(), home() + "/second", { package });
    ASSERT_TRUE(second.launched());
    Window other = 0;
    ASSERT_TRUE(screen().waitUntil([&] {
        std::vector<std::pair<Window, std::string>> windows;
        collectNamedWindows(x11, DefaultRootWindow(x11), windows);
        for (const auto& [window, name] : windows)
            if (window != first && name.find("photo.slvn") != std::string::npos)
                other = window;
        return other != 0;
    }, 90)) << second.standardError();

    // The first saves an edit more.
    const auto opened = ui::FileWrapper::versionOfPath(package);
    ASSERT_TRUE(edit(first));
    ASSERT_TRUE(keys(first, "ctrl+s"));
    ASSERT_TRUE(screen().waitUntil([&] { return ui::FileWrapper::versionOfPath(package) != opened; }, 90));
    ASSERT_TRUE(unedited(first));
    const auto firstSave = ui::FileWrapper::versionOfPath(package);

    // The second, edited too, saves: it is asked, and Cancel (Escape) writes nothing.
    const std::string question = "was changed by another window or program";
    ASSERT_TRUE(edit(other)) << second.standardError();
    ASSERT_TRUE(keys(other, "ctrl+s"));
    Window asked = screen().waitForWindow(question, 90);
    ASSERT_NE(asked, 0u) << "the second instance saved without asking\n" << second.standardError();
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), firstSave);
    ASSERT_TRUE(keys(asked, "Escape"));
    ASSERT_TRUE(screen().waitUntil([&] { return screen().windowNamed(question) == 0; }, 60));
    EXPECT_TRUE(named(other).starts_with("*")) << "still unsaved";
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), firstSave);

    // Saved again: Return answers Cancel too, and writes nothing.
    ASSERT_TRUE(keys(other, "ctrl+s"));
    asked = screen().waitForWindow(question, 90);
    ASSERT_NE(asked, 0u) << second.standardError();
    const std::string message = windowName(x11, asked);
    ASSERT_TRUE(keys(asked, "Return"));
    ASSERT_TRUE(screen().waitUntil([&] { return screen().windowNamed(question) == 0; }, 60));
    EXPECT_TRUE(named(other).starts_with("*")) << "still unsaved";
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), firstSave) << "Return wrote over the first's save";

    // Saved once more: "Keep Mine", clicked, writes the second's edit.
    ASSERT_TRUE(keys(other, "ctrl+s"));
    asked = screen().waitForWindow(question, 90);
    ASSERT_NE(asked, 0u) << second.standardError();
    auto keepMine = buttonCentre(message, { "Keep Mine", "Reload", "Cancel" }, "Keep Mine",
                                 "Keep your version to save it in place of those changes, or reload the document to "
                                 "see them (the changes made in this window are then lost).");
    ASSERT_TRUE(keepMine);
    ASSERT_TRUE(screen().xdotool({ "mousemove", "--window", std::to_string(asked), std::to_string(keepMine->first),
                                   std::to_string(keepMine->second), "click", "1" }));
    ASSERT_TRUE(screen().waitUntil([&] { return ui::FileWrapper::versionOfPath(package) != firstSave; }, 90))
        << second.standardError();
    EXPECT_TRUE(unedited(other));
    const std::string errors = second.standardError();
    for (const char* fault : { "AddressSanitizer", "runtime error:" })
        EXPECT_EQ(errors.find(fault), std::string::npos) << errors;
    expectNoFaultReports();
}

// --- White balance through the running application: real clicks and keys on a virtual screen.

// The mean grey level (0-255) of a block of an exported picture.
double meanLevel(const gfx::Image& image, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            gfx::Color c = image.pixel(x, y);
            sum += (c.red() + c.green() + c.blue()) / 3;
            ++n;
        }
    return n ? sum / n * 255 : 0;
}


// A photograph whose left three quarters are a grey card under warm light; the rest is blue.
constexpr int kCastR = 184, kCastG = 150, kCastB = 112;

// The user adds White Balance through the filter picker, picks the eyedropper, clicks the
// grey card on the canvas and exports with File > Export and the save panel's offered name: the
// card comes out neutral. The points clicked are those of the document window as it is
// laid out on a 1280×800 screen (the side panel's "Add Filter", the picker's search field
// and first row, the white balance panel's eyedropper); each step is checked on the
// screen before the next, so a moved control fails at the step that needs it.
TEST_F(SolvaneOnScreen, EyedropperOnTheGreyCardMakesTheExportNeutral)
{
    const std::string photo = home() + "/cast.png";
    {
        gfx::Image image(320, 200, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                image.setPixel(x, y, x < 240 ? gfx::Color(kCastR / 255.0, kCastG / 255.0, kCastB / 255.0, 1)
                                             : gfx::Color(40 / 255.0, 90 / 255.0, 200 / 255.0, 1));
        ASSERT_TRUE(image.writePNG(photo));
    }
    auto near = [](const std::optional<std::array<int, 3>>& c, int r, int g, int b, int tolerance) {
        return c && std::abs((*c)[0] - r) <= tolerance && std::abs((*c)[1] - g) <= tolerance && std::abs((*c)[2] - b) <= tolerance;
    };
    const int cardX = 400, cardY = 360;

    const Window window = open(photo, "cast.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(screen().waitUntil([&] { return near(screen().colour(cardX, cardY), kCastR, kCastG, kCastB, 3); }, 60))
        << "the canvas does not show the grey card at " << cardX << "," << cardY << ": "
        << describeColour(screen().colour(cardX, cardY));

    // Add Filter, "White Balance" typed into the picker's search field, its one row clicked:
    // the document is edited (its title is marked).
    ASSERT_TRUE(addFilter("White Balance", "cast.png"));

    // The eyedropper, then the card: the canvas shows it neutral.
    screen().click(1005, 495);
    screen().click(cardX, cardY);
    std::optional<std::array<int, 3>> shown;
    ASSERT_TRUE(screen().waitUntil([&] {
        shown = screen().colour(cardX, cardY);
        return shown && std::abs((*shown)[0] - (*shown)[1]) <= 2 && std::abs((*shown)[2] - (*shown)[1]) <= 2;
    }, 20)) << "the card is not neutral on the canvas: " << describeColour(shown);

    // File > Export and Return in the save panel: the export is written under the offered name.
    const gfx::Image image = screen().exportAs(window, "", [](const std::string& name) {
        return name.rfind("cast.", 0) == 0 && name != "cast.png";
    });
    ASSERT_FALSE(image.isEmpty());
    ASSERT_EQ(image.pixelWidth(), 320);
    // Inside the card, away from the blue edge.
    double r = 0, g = 0, b = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 60; x < 180; ++x) {
            gfx::Color c = image.pixel(x, y);
            r += c.red(), g += c.green(), b += c.blue();
        }
    const double n = 40.0 * 120.0;
    r = r / n * 255, g = g / n * 255, b = b / n * 255;
    EXPECT_NEAR(r, g, 2.0) << r << "," << g << "," << b;
    EXPECT_NEAR(b, g, 2.0) << r << "," << g << "," << b;
    gfx::Color blue = image.pixel(300, 100);
    EXPECT_GT(blue.blue(), blue.red() + 0.2);
}

// --- The masking brush through the running application.

// A flat grey photograph. The user adds an adjustment layer with the side panel's "+",
// gives it Exposure at about +2 (the picture brightens all over), chooses the brush on the
// tool strip, raises its opacity to full and paints one stroke across the left half at mid
// height: only the stroke stays brightened. Each export is compared with the photograph:
// the stroke is brighter and the rest unchanged; after Ctrl+Z the stroke is gone (the
// layer, without a mask again, brightens everything alike); after Ctrl+Shift+Z and "Invert"
// in the mask functions popover the two areas have swapped. The points are those of the
// document window on a 1280×800 screen, where the 320×200 picture is shown 2.25 times
// enlarged from (154, 142); each step is checked on the screen before the next.
TEST_F(SolvaneOnScreen, BrushStrokeOnAnExposureLayerBrightensOnlyUnderItThroughUndoAndInvert)
{
    constexpr int kGrey = 90;
    // On the screen: a point in the stroke's path, one right of it, one below it.
    const int strokeX = 300, strokeY = 367, rightX = 700, belowY = 540;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const Window window = openFlatGrey("grey.png", kGrey, rightX, strokeY);
    ASSERT_NE(window, 0u);

    // "+", "Add New Adjustment Layer...", "Exposure" in the picker, its knob dragged right.
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));
    screen().drag({ { 1138, 545 }, { 1150, 545 }, { 1164, 545 } });
    int bright = 0;
    ASSERT_TRUE(screen().waitUntil([&] { return (bright = level(rightX, strokeY)) > kGrey + 60; }, 20))
        << "the exposure did not brighten the picture: " << bright;
    ASSERT_TRUE(screen().waitUntil([&] {
        int now = level(rightX, belowY);
        return now == bright && level(strokeX, strokeY) == bright;
    }, 10));

    // The brush, then its opacity raised to the end of the popover's slider.
    ASSERT_TRUE(chooseBrush());
    ASSERT_TRUE(screen().clickAndWaitForChange(713, 78, kBarPopover, "the opacity popover did not open"));
    screen().drag({ { 689, 126 }, { 730, 126 }, { 790, 126 } });
    // Escape closes the popover, which has the keys while it shows.
    ASSERT_TRUE(screen().waitForStill(kBarPopover));
    auto popover = screen().capture(kBarPopover);
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(screen().waitForChange(kBarPopover, popover, "Escape did not close the opacity popover"));

    // The stroke: the picture returns to the photograph except under it.
    paintStroke(strokeY);
    ASSERT_TRUE(screen().waitUntil([&] {
        return std::abs(level(rightX, strokeY) - kGrey) <= 3 && level(strokeX, strokeY) > kGrey + 60;
    }, 20)) << "the stroke is not shown: under it " << level(strokeX, strokeY) << ", beside it " << level(rightX, strokeY)
            << "\n" << app().standardError();

    // In the exported picture the stroke runs along rows 84 to 116 from the left edge to
    // column 150; its core is rows 97 to 103, columns 20 to 130.
    struct Areas {
        double stroke, right, above, below;
    };
    auto measure = [](const gfx::Image& image) {
        return Areas { meanLevel(image, 20, 97, 130, 103), meanLevel(image, 200, 20, 310, 180),
                       meanLevel(image, 20, 10, 130, 50), meanLevel(image, 20, 150, 130, 190) };
    };
    const gfx::Image painted = screen().exportAs(window, "painted");
    ASSERT_EQ(painted.pixelWidth(), 320);
    const Areas p = measure(painted);
    EXPECT_GT(p.stroke, kGrey + 60);
    for (double rest : { p.right, p.above, p.below })
        EXPECT_NEAR(rest, kGrey, 3.0) << "outside the stroke";

    // Undo: the stroke is gone; the layer, without a mask, brightens everything alike.
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+z"));
    ASSERT_TRUE(screen().waitUntil([&] { return level(rightX, strokeY) > kGrey + 60; }, 20)) << "undo did nothing";
    const Areas u = measure(screen().exportAs(window, "undone"));
    for (double area : { u.stroke, u.above, u.below })
        EXPECT_NEAR(area, u.right, 3.0) << "the stroke is still there after undo";
    EXPECT_GT(u.right, kGrey + 60);

    // Redo brings the stroke back; "Invert" in the mask functions swaps the two areas.
    ASSERT_TRUE(screen().keyInWindow(window, "ctrl+shift+z"));
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(rightX, strokeY) - kGrey) <= 3; }, 20)) << "redo did nothing";
    ASSERT_TRUE(screen().clickAndWaitForChange(777, 78, kBarPopover, "the mask functions popover did not open"));
    screen().click(693, 133);
    ASSERT_TRUE(screen().waitUntil([&] {
        return level(rightX, strokeY) > kGrey + 60 && level(strokeX, strokeY) < kGrey + 20;
    }, 20)) << "invert did not swap the areas on the canvas: under the stroke " << level(strokeX, strokeY)
            << ", beside it " << level(rightX, strokeY);
    // Escape closes the popover, which has the keys while it shows.
    popover = screen().capture(kBarPopover);
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(screen().waitForChange(kBarPopover, popover, "Escape did not close the mask functions popover"));
    const Areas i = measure(screen().exportAs(window, "inverted"));
    EXPECT_NEAR(i.stroke, p.right, 8.0) << "under the stroke after invert";
    for (double rest : { i.right, i.above, i.below })
        EXPECT_NEAR(rest, p.stroke, 8.0) << "outside the stroke after invert";

    expectNoFaultReports();
}

// --- Show Mask through the running application.

// A flat grey photograph. The user adds an adjustment layer with Exposure through the side
// panel's "+", chooses the brush and paints one stroke across the left half; then "/" shows
// the mask: the stroke is tinted on the screen and the rest stays as it was; "/" again hides
// it and the stroke shows as painted. Points as in the brush test above.
TEST_F(SolvaneOnScreen, ShowMaskKeyTintsThePaintedStrokeOnTheCanvas)
{
    constexpr int kGrey = 90;
    const int strokeX = 300, strokeY = 367, rightX = 700;
    auto colour = [&](int x, int y) { return screen().colour(x, y); };
    auto tinted = [](const std::optional<std::array<int, 3>>& c) {
        return c && (*c)[0] > (*c)[1] + 20 && (*c)[0] > (*c)[2] + 20;
    };
    const Window window = openFlatGrey("grey.png", kGrey, rightX, strokeY);
    ASSERT_NE(window, 0u);

    // "+", "Add New Adjustment Layer...", "Exposure" in the picker.
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));

    // The brush and one stroke; the mask is not shown yet, so the picture stays grey.
    ASSERT_TRUE(chooseBrush());
    paintStroke(strokeY);
    ASSERT_TRUE(screen().waitForStill({ 154, 142, 720, 450 }));
    ASSERT_FALSE(tinted(colour(strokeX, strokeY))) << describeColour(colour(strokeX, strokeY));
    const auto beside = colour(rightX, strokeY);

    ASSERT_TRUE(screen().keyInWindow(window, "slash"));
    EXPECT_TRUE(screen().waitUntil([&] { return tinted(colour(strokeX, strokeY)); }, 20))
        << "Show Mask did not change the canvas under the stroke: " << describeColour(colour(strokeX, strokeY)) << "\n"
        << app().standardError();
    EXPECT_EQ(describeColour(colour(rightX, strokeY)), describeColour(beside)) << "the canvas changed outside the mask";

    ASSERT_TRUE(screen().keyInWindow(window, "slash"));
    EXPECT_TRUE(screen().waitUntil([&] { return !tinted(colour(strokeX, strokeY)); }, 20))
        << "Hide Mask left the tint: " << describeColour(colour(strokeX, strokeY));

    expectNoFaultReports();
}

// --- A layer added while the brush is open.

// A flat grey photograph. The user chooses the brush first, then adds an adjustment layer
// with the side panel's "+" and gives it Exposure (the picture brightens all over), and paints
// one stroke: the stroke goes into the new layer's mask, so only the stroke stays brightened
// on the screen and in the export. Points as in the brush test above.
TEST_F(SolvaneOnScreen, BrushStrokeAfterAddingALayerPaintsThatLayer)
{
    constexpr int kGrey = 90;
    const int strokeX = 300, strokeY = 367, rightX = 700;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const Window window = openFlatGrey("grey.png", kGrey, rightX, strokeY);
    ASSERT_NE(window, 0u);

    // The brush first; then "+", "Add New Adjustment Layer...", "Exposure", its knob dragged.
    ASSERT_TRUE(chooseBrush());
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));
    screen().drag({ { 1138, 545 }, { 1150, 545 }, { 1164, 545 } });
    int bright = 0;
    ASSERT_TRUE(screen().waitUntil([&] { return (bright = level(rightX, strokeY)) > kGrey + 60; }, 20))
        << "the exposure did not brighten the picture: " << bright << "\n" << app().standardError();

    paintStroke(strokeY);
    EXPECT_TRUE(screen().waitUntil([&] {
        return std::abs(level(rightX, strokeY) - kGrey) <= 3 && level(strokeX, strokeY) > kGrey + 20;
    }, 20)) << "the stroke did not go into the new layer's mask: under it " << level(strokeX, strokeY) << ", beside it "
            << level(rightX, strokeY) << "\n" << app().standardError();

    // In the export the stroke's core (rows 97 to 103, columns 20 to 130) is brighter and the
    // rest is the photograph.
    const gfx::Image exported = screen().exportAs(window, "newlayer");
    ASSERT_EQ(exported.pixelWidth(), 320);
    EXPECT_GT(meanLevel(exported, 20, 97, 130, 103), kGrey + 20);
    EXPECT_NEAR(meanLevel(exported, 200, 20, 310, 180), kGrey, 3.0);
    EXPECT_NEAR(meanLevel(exported, 20, 150, 130, 190), kGrey, 3.0);

    expectNoFaultReports();
}

// --- The vignette's centre placed with a click through the running application.

// A flat grey photograph. The user adds Vignette through the filter picker, raises its
// amount to the end of the slider (the corner goes dark), presses "Place Center" and clicks a
// fifth of the way in from the picture's top-left corner: the light centre moves there, on
// the screen and in the export, and the bottom-left corner (its mirror) stays dark. The
// points are those of the document window on a 1280×800 screen, where the 320×200 picture
// is shown 2.25 times enlarged from (154, 142); each step is checked on the screen first.
TEST_F(SolvaneOnScreen, VignetteCentrePlacedByAClickLandsThere)
{
    constexpr int kGrey = 128;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    // On the screen: the picture's middle, the point clicked (a fifth in from the top-left
    // corner) and its mirror across the middle row (a fifth in from the bottom-left).
    const int middleX = 514, middleY = 367, placeX = 298, placeY = 232, mirrorY = 502;
    const Window window = openFlatGrey("flat.png", kGrey, middleX, middleY);
    ASSERT_NE(window, 0u);

    // Add Filter, "Vignette" typed into the picker's search field, its one row clicked.
    ASSERT_TRUE(addFilter("Vignette", "flat.png"));
    // The side panel shows the new filter's last rows: scrolled back to its head, with
    // "Place Center" at (1120, 529) and the amount's knob at (1138, 587).
    screen().rest(1120, 530);
    for (int i = 0; i < 40; ++i)
        EXPECT_TRUE(screen().xdotool({ "click", "4" }));
    ASSERT_TRUE(screen().waitForStill(kSidePanel));

    // The amount to the end of its slider: the far corner goes dark, the middle stays.
    screen().drag({ { 1138, 587 }, { 1170, 587 }, { 1230, 587 } });
    ASSERT_TRUE(screen().waitUntil([&] { return level(860, 580) < kGrey - 60; }, 20))
        << "the vignette did not darken the corner: " << level(860, 580) << "\n" << app().standardError();

    // "Place Center", then the click: the light centre is where the click was, and the
    // point mirrored across the middle row is in the dark.
    screen().click(1120, 529);
    ASSERT_TRUE(screen().waitForStill(kSidePanel));
    screen().click(placeX, placeY);
    // A render of the state before the click may still be on its way: the canvas is read
    // once it shows the newest one.
    ASSERT_TRUE(screen().waitUntil(
        [&] { return std::abs(level(placeX, placeY) - kGrey) <= 3 && level(placeX, mirrorY) < kGrey - 20; }, 20))
        << "the centre is not where the click was: there " << level(placeX, placeY) << ", at its mirror "
        << level(placeX, mirrorY) << "\n" << app().standardError();
    EXPECT_LT(level(placeX, mirrorY), kGrey - 20) << "the mirrored point is lit";

    // In the export: the block around the clicked point keeps the grey; its mirror and the
    // far corner are dark.
    const gfx::Image exported = screen().exportAs(window, "placed");
    ASSERT_EQ(exported.pixelWidth(), 320);
    const double placed = meanLevel(exported, 56, 32, 72, 48), mirror = meanLevel(exported, 56, 152, 72, 168),
                 far = meanLevel(exported, 296, 176, 312, 192);
    EXPECT_NEAR(placed, kGrey, 4.0);
    EXPECT_LT(mirror, placed - 20) << "the export is mirrored top to bottom";
    EXPECT_LT(far, placed - 60);

    expectNoFaultReports();
}

// --- The erase lasso on a cropped photograph through the running application.

// Where the screen shows red (the object) within a rectangle: the box of those pixels, empty
// when there are none.
struct ScreenBox {
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    bool empty() const { return x1 < x0; }
    int midX() const { return (x0 + x1) / 2; }
    int midY() const { return (y0 + y1) / 2; }
};
// The box of the pixels (every second one) within a rectangle whose colour `wanted` accepts.
ScreenBox boxOnScreen(Display* display, int left, int top, int width, int height,
                      const std::function<bool(int red, int green, int blue)>& wanted)
{
    ScreenBox box { left + width, top + height, -1, -1 };
    XImage* image = XGetImage(display, DefaultRootWindow(display), left, top, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    auto component = [&](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return mask ? int(((pixel >> shift) & mask) * 255 / mask) : 0;
    };
    for (int y = 0; y < height; y += 2)
        for (int x = 0; x < width; x += 2) {
            const unsigned long pixel = XGetPixel(image, x, y);
            if (wanted(component(pixel, image->red_mask), component(pixel, image->green_mask),
                       component(pixel, image->blue_mask))) {
                box.x0 = std::min(box.x0, left + x), box.x1 = std::max(box.x1, left + x);
                box.y0 = std::min(box.y0, top + y), box.y1 = std::max(box.y1, top + y);
            }
        }
    XDestroyImage(image);
    return box.x1 < 0 ? ScreenBox {} : box;
}
ScreenBox redOnScreen(Display* display, int left, int top, int width, int height)
{
    return boxOnScreen(display, left, top, width, height, [](int r, int g, int b) { return r > 180 && g < 80 && b < 80; });
}

// A 640 × 480 grey photograph with a small red object (radius 12) at (288, 192).
bool writeObjectPhoto(const std::string& path, int grey)
{
    gfx::Image image(640, 480, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            image.setPixel(x, y, std::hypot(x + 0.5 - 288, y + 0.5 - 192) < 12
                                     ? gfx::Color(0.9, 0.08, 0.08, 1)
                                     : gfx::Color(grey / 255.0, grey / 255.0, grey / 255.0, 1));
    return image.writePNG(path);
}

// Whether the option bar shows a label (light text) between the two screen columns.
bool barShows(const ScreenSession& screen, int x0, int x1)
{
    for (int x = x0; x <= x1; x += 2)
        for (int y = 70; y <= 86; y += 2)
            if (screen.level(x, y) > 150)
                return true;
    return false;
}

// A 640 × 480 grey photograph with a small red object. The user crops it with the crop tool
// (the bottom-right handle dragged in, Apply), chooses erase, Lasso, clicks a square around
// the object as the canvas shows it, then Erase and Apply on the option bar: the object is
// gone from the screen and from the export, which keeps the crop's size. The points are those
// of the document window on a 1280×800 screen; each step waits for what the screen shows.
TEST_F(SolvaneOnScreen, EraseLassoOnACroppedPhotoErasesInsideIt)
{
    constexpr int kGrey = 110;
    ASSERT_TRUE(writeObjectPhoto(home() + "/object.png", kGrey));
    auto level = [&](int x, int y) { return screen().level(x, y); };
    // The whole canvas, down to the screen's bottom edge: after the crop the object lies low on
    // it, and a box cut short there would put the lasso round its top half only.
    auto object = [&] { return redOnScreen(screen().display(), 48, 100, 1232, 700); };
    auto barShows = [&](int x0, int x1) { return ::barShows(screen(), x0, x1); };

    const Window window = open(home() + "/object.png", "object.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(screen().waitUntil([&] { return !object().empty(); }, 60)) << "the canvas does not show the object";

    // The crop tool: its frame over the whole picture (the canvas turns black around it), the
    // bottom-right handle dragged in, Apply. The handle takes presses once the change of tool
    // has ended, when the tool's button shows it chosen (blue).
    screen().click(24, 488);
    auto cropChosen = [&] {
        const auto c = screen().colour(18, 480);
        return c && (*c)[2] > (*c)[0] + 60;
    };
    ASSERT_TRUE(screen().waitUntil([&] { return level(120, 450) < 12 && barShows(1200, 1240) && cropChosen(); }, 20))
        << "the crop tool did not open\n" << app().standardError();
    screen().drag({ { 1076, 759 }, { 1000, 700 }, { 950, 650 }, { 900, 600 } });
    screen().click(1220, 81);
    ASSERT_TRUE(screen().waitUntil([&] { return level(120, 450) > 20 && !barShows(1200, 1240) && !object().empty(); }, 20))
        << "the crop was not applied\n" << app().standardError();

    // Erase, then Lasso on its bar.
    screen().click(24, 404);
    ASSERT_TRUE(screen().waitUntil([&] { return barShows(573, 606) && barShows(155, 190); }, 20))
        << "the erase tool did not open\n" << app().standardError();
    ScreenBox shown;
    ASSERT_TRUE(screen().waitUntil([&] {
        const ScreenBox first = object();
        shown = object();
        return !first.empty() && first.x0 == shown.x0 && first.y0 == shown.y0 && first.x1 == shown.x1;
    }, 20)) << "the object is not on the canvas in the erase tool";
    screen().click(172, 77);
    const int margin = 25;
    for (auto [x, y] : { std::pair { shown.x0 - margin, shown.y0 - margin }, { shown.x1 + margin, shown.y0 - margin },
                         { shown.x1 + margin, shown.y1 + margin }, { shown.x0 - margin, shown.y1 + margin },
                         { shown.x0 - margin, shown.y0 - margin } })
        screen().click(x, y);
    screen().click(589, 77);
    // The erase's progress sheet dims the window while it works: the canvas is read once the
    // grey beside the object shows undimmed again.
    const int besideX = shown.x0 - 3 * margin, besideY = shown.midY();
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(besideX, besideY) - kGrey) <= 3 && object().empty(); }, 30))
        << "the object is still on the canvas after Erase\n" << app().standardError();
    EXPECT_NEAR(level(shown.midX(), shown.midY()), kGrey, 12) << "the fill is not the grey around the object";
    screen().click(1229, 77);
    ASSERT_TRUE(screen().waitUntil([&] { return !barShows(573, 606) && screen().windowNamed("*object.png") != 0
                                              && std::abs(level(640, 400) - kGrey) <= 3; }, 30))
        << "Apply did not end the erase tool\n" << app().standardError();
    EXPECT_TRUE(object().empty()) << "the object came back after Apply";

    const gfx::Image exported = screen().exportAs(window, "erased");
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_LT(exported.pixelWidth(), 640) << "the export is not cropped";
    EXPECT_LT(exported.pixelHeight(), 480) << "the export is not cropped";
    int red = 0;
    for (int y = 0; y < exported.pixelHeight(); ++y)
        for (int x = 0; x < exported.pixelWidth(); ++x) {
            const gfx::Color c = exported.pixel(x, y);
            red += c.red() > 0.6 && c.green() < 0.3 && c.blue() < 0.3;
        }
    EXPECT_EQ(red, 0) << "the export still has the object";
    EXPECT_NEAR(meanLevel(exported, 0, 0, exported.pixelWidth(), exported.pixelHeight()), kGrey, 3.0);

    expectNoFaultReports();
}

// --- Zoom keys through the running application, with and without a window manager.

enum class Manager { Bare, Openbox };

// The running application on a bare screen and under a window manager: the window's place,
// its focus and the keys reaching it are the manager's then.
class SolvaneManagedScreenTest : public SolvaneOnScreen, public ::testing::WithParamInterface<Manager> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam() == Manager::Openbox) {
            ASSERT_TRUE(startWindowManager());
        }
    }

    // The part of the screen the window covers.
    ScreenRect area(Window window) { return onScreen(screen().frameOf(window).value_or(ScreenRect {})); }
    // The part of the screen the canvas covers: in the window, right of the tool strip and
    // below the option bar; left of the side panel and above the presets unless a tool that
    // hides them is open.
    ScreenRect canvasArea(Window window, bool panelsHidden = false)
    {
        const auto origin = screen().originOf(window).value_or(std::pair { 0, 0 });
        return onScreen({ origin.first + 48, origin.second + 100, panelsHidden ? 1232 : 932, panelsHidden ? 700 : 532 });
    }
    static ScreenRect onScreen(ScreenRect r)
    {
        const int right = std::min(r.x + r.width, 1280), bottom = std::min(r.y + r.height, 800);
        r.x = std::max(r.x, 0), r.y = std::max(r.y, 0);
        r.width = std::max(0, right - r.x), r.height = std::max(0, bottom - r.y);
        return r;
    }
};

TEST_P(SolvaneManagedScreenTest, ZoomKeysStepOncePerPress)
{
    {
        gfx::Image image(2000, 1250, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 1250; ++y)
            for (int x = 0; x < 2000; ++x)
                image.setPixel(x, y, x >= 900 && x < 1100 && y >= 525 && y < 725 ? gfx::Color(0.9, 0.05, 0.05, 1)
                                                                                 : gfx::Color(0.45, 0.45, 0.45, 1));
        ASSERT_TRUE(image.writePNG(home() + "/square.png"));
    }
    const Window window = open(home() + "/square.png", "square.png");
    ASSERT_NE(window, 0u);
    auto square = [&] {
        const ScreenRect r = canvasArea(window);
        const ScreenBox box = redOnScreen(screen().display(), r.x, r.y, r.width, r.height);
        return box.empty() ? 0 : box.x1 - box.x0 + 1;
    };
    ASSERT_TRUE(screen().waitUntil([&] { return square() > 0; }, 60)) << "the canvas does not show the square";
    ASSERT_TRUE(screen().waitForStill(area(window)));
    const double fit = square() / 200.0;
    ASSERT_GT(fit, 0.27) << "the picture no longer fits between the 25 % and 50 % steps";
    ASSERT_LT(fit, 0.48) << "the picture no longer fits between the 25 % and 50 % steps";

    ASSERT_TRUE(screen().xdotool({ "windowfocus", "--sync", std::to_string(window) }));
    auto press = [&](const std::string& key) {
        EXPECT_TRUE(screen().xdotool({ "keydown", "ctrl" }));
        EXPECT_TRUE(screen().xdotool({ "key", key }));
        screen().roundTrip();
        EXPECT_TRUE(screen().xdotool({ "keyup", "ctrl" }));
        screen().roundTrip();
        screen().waitForStill(area(window));
    };
    const struct {
        const char* key;
        int side; // of the square on the screen
    } steps[] = { { "equal", 100 }, { "equal", 200 }, { "minus", 100 } };
    for (const auto& step : steps) {
        press(step.key);
        EXPECT_NEAR(square(), step.side, 4) << "after Ctrl+" << step.key << "\n" << app().standardError();
    }
    expectNoFaultReports();
}

// A photograph stored 400 x 640 whose EXIF orientation (6) shows it 640 x 400. "c" opens the
// crop tool on the whole picture as it is shown: the lit part of the canvas (the rest is
// darkened) has the landscape shape. The right handle pulled in a little and Apply: the
// canvas and the export both keep the landscape shape, as high as the picture.
TEST_P(SolvaneManagedScreenTest, CropOnAQuarterTurnedPhotoKeepsItsShape)
{
    constexpr int kGrey = 150;
    {
        gfx::Image stored(400, 640, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 640; ++y)
            for (int x = 0; x < 400; ++x)
                stored.setPixel(x, y, gfx::Color(kGrey / 255.0, kGrey / 255.0, kGrey / 255.0, 1));
        auto destination = gfx::ImageDestination::createWithFile(home() + "/turned.jpg", gfx::ImageType::JPEG);
        ASSERT_TRUE(destination);
        gfx::ImageDestinationOptions options;
        options.orientation = 6;
        destination->addImage(stored, options);
        ASSERT_TRUE(destination->finalize());
    }
    const Window window = open(home() + "/turned.jpg", "turned.jpg");
    ASSERT_NE(window, 0u);
    // Where the canvas shows the picture's grey: the crop frame in crop mode (the rest is
    // darkened), the whole picture otherwise.
    auto grey = [&](bool cropTool) {
        const ScreenRect r = canvasArea(window, cropTool);
        return boxOnScreen(screen().display(), r.x, r.y, r.width, r.height,
                           [](int red, int green, int blue) { return std::abs((red + green + blue) / 3 - kGrey) <= 6; });
    };
    auto aspect = [](const ScreenBox& b) { return b.empty() ? 0.0 : double(b.x1 - b.x0 + 2) / (b.y1 - b.y0 + 2); };
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(aspect(grey(false)) - 1.6) < 0.05; }, 60))
        << "the canvas does not show the photograph upright: " << aspect(grey(false)) << "\n" << app().standardError();

    ASSERT_TRUE(screen().keyInWindow(window, "c"));
    const auto origin = screen().originOf(window);
    ASSERT_TRUE(origin);
    // The crop tool is open once its Apply shows on the option bar (light text).
    auto applyShows = [&] {
        for (int x = 1200; x <= 1240; x += 2)
            for (int y = 70; y <= 86; y += 2)
                if (screen().level(origin->first + x, origin->second + y) > 150)
                    return true;
        return false;
    };
    ASSERT_TRUE(screen().waitUntil(applyShows, 20)) << "\"c\" did not open the crop tool\n" << app().standardError();
    ASSERT_TRUE(screen().waitForStill(area(window)));
    const ScreenBox frame = grey(true);
    ASSERT_FALSE(frame.empty());
    EXPECT_NEAR(aspect(frame), 1.6, 0.05) << "the crop frame does not cover the picture as shown";

    screen().drag({ { frame.x1 - 3, frame.midY() }, { frame.x1 - 7, frame.midY() }, { frame.x1 - 11, frame.midY() } });
    screen().click(origin->first + 1220, origin->second + 81);
    ASSERT_TRUE(screen().waitUntil([&] { return !applyShows(); }, 30)) << "the crop was not applied\n" << app().standardError();
    // The cropped picture's render may land well after the tool has closed on a busy machine.
    auto showsTheCrop = [&] {
        const double a = aspect(grey(false));
        return a > 1.45 && a < 1.6;
    };
    EXPECT_TRUE(screen().waitUntil([&] { return showsTheCrop() && screen().waitForStill(area(window)) && showsTheCrop(); }, 60))
        << "the canvas shows the crop in another shape: " << aspect(grey(false));
    const double shownAspect = aspect(grey(false));

    ASSERT_FALSE(screen().exportAs(window, "cropped").isEmpty());
    // The export may keep the orientation in its metadata: it is looked at upright.
    gfx::Image exported;
    for (const auto& file : base::FileManager::contentsOfDirectory(home(), false))
        if (file.rfind("cropped.", 0) == 0)
            if (auto source = gfx::ImageSource::createWithFile(home() + "/" + file)) {
                gfx::ImageDecodeOptions upright;
                upright.applyOrientation = true;
                exported = source->createImage(upright);
            }
    ASSERT_FALSE(exported.isEmpty());
    EXPECT_EQ(exported.pixelHeight(), 400) << "the crop lost the picture's height";
    EXPECT_LT(exported.pixelWidth(), 640);
    EXPECT_GT(exported.pixelWidth(), 580);
    EXPECT_NEAR(double(exported.pixelWidth()) / exported.pixelHeight(), shownAspect, 0.05) << "the canvas does not show the export";
    expectNoFaultReports();
}

// File > Export under a name that is taken, in the running application: the question shows
// over the save panel; Escape answers Cancel and keeps the panel and the file; a click on
// "Replace" writes the export over it.
TEST_P(SolvaneManagedScreenTest, ExportOverATakenNameAsksBeforeReplacing)
{
    ASSERT_TRUE(writeFlatGrey(home() + "/grey.png", 150));
    const std::string taken = home() + "/taken.jpg";
    ASSERT_TRUE(base::FileManager::writeAtomically(taken, std::string_view("keep")));
    auto contents = [&] {
        auto bytes = base::FileManager::readFile(taken);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    };
    const Window window = open(home() + "/grey.png", "grey.png");
    ASSERT_NE(window, 0u);

    // Export is offered only once the window is in an editing mode: a choice that opened no
    // panel is made again.
    Window panel = 0;
    for (int attempt = 0; attempt < 3 && !panel; ++attempt) {
        ASSERT_TRUE(screen().chooseFileExport(window));
        panel = screen().waitForWindow("Save", 10);
    }
    ASSERT_NE(panel, 0u) << app().standardError();
    const auto panelFrame = screen().frameOf(panel);
    ASSERT_TRUE(panelFrame);
    ASSERT_TRUE(screen().waitForStill(*panelFrame));
    ASSERT_TRUE(screen().type("taken", *panelFrame, "the name typed into the save panel"));

    const std::string question = "already exists. Do you want to replace it?";
    ASSERT_TRUE(screen().key("Return"));
    Window ask = screen().waitForWindow(question, 20);
    ASSERT_NE(ask, 0u) << "no question about the taken name\n" << app().standardError();
    ASSERT_TRUE(screen().key("Escape"));
    ASSERT_TRUE(screen().waitUntil([&] { return screen().windowNamed(question) == 0; }, 20));
    EXPECT_NE(screen().windowNamed("Save"), 0u) << "Cancel closed the save panel";
    EXPECT_EQ(contents(), "keep");

    ASSERT_TRUE(screen().key("Return"));
    ask = screen().waitForWindow(question, 20);
    ASSERT_NE(ask, 0u) << app().standardError();
    const auto askFrame = screen().frameOf(ask);
    ASSERT_TRUE(askFrame);
    ASSERT_TRUE(screen().waitForStill(*askFrame));
    // "Replace" is where the application lays out the same question: its buttons keep their
    // place from the bottom right corner whatever the texts above them.
    auto model = std::make_shared<ui::Alert>();
    model->setMessageText(question);
    model->addButtonWithTitle("Cancel");
    auto replace = model->addButtonWithTitle("Replace");
    model->layout();
    const ui::Rect button = replace->frame();
    screen().click(askFrame->x + int(button.midX()), askFrame->y + askFrame->height - int(button.midY()));

    gfx::Image written;
    ASSERT_TRUE(screen().waitUntil([&] {
        if (auto source = gfx::ImageSource::createWithFile(taken))
            written = source->createImage();
        return !written.isEmpty();
    }, 60)) << "the export did not replace the file\n" << app().standardError();
    EXPECT_EQ(written.pixelWidth(), 320);
    ASSERT_TRUE(screen().waitUntil([&] { return screen().windowNamed("Save") == 0; }, 30));
    expectNoFaultReports();
}

// The layers header's "+" opens its menu hanging from the button, as the running application
// shows it: the menu's light rows begin under the button's left edge, over the side panel,
// and do not reach out to the left over the canvas.
TEST_P(SolvaneManagedScreenTest, AddLayerMenuHangsFromItsButton)
{
    const Window window = open(testpaths::testdata("photos/DSCN0010.jpg"), "DSCN0010");
    ASSERT_NE(window, 0u);
    const auto origin = screen().originOf(window);
    ASSERT_TRUE(origin);
    ASSERT_TRUE(screen().waitForStill(area(window)));
    // The "+" (its glyph) and the side panel's left edge, as the window shows them.
    const int plusX = origin->first + 999, plusY = origin->second + 260, panelLeft = origin->first + 980;
    const ScreenRect menuRow = onScreen({ kLayerMenuRow.x + origin->first, kLayerMenuRow.y + origin->second,
                                          kLayerMenuRow.width, kLayerMenuRow.height });
    ASSERT_TRUE(screen().clickAndWaitForChange(plusX, plusY, menuRow, "\"+\" opened no menu"))
        << app().standardError();

    // Along the menu's second row, from the canvas rightwards: where the light menu begins.
    const int rowY = plusY + 57;
    int menuLeft = -1;
    for (int x = plusX - 160; x <= plusX + 60 && menuLeft < 0; ++x)
        if (screen().level(x, rowY) > 200 && screen().level(x + 4, rowY) > 200)
            menuLeft = x;
    ASSERT_GE(menuLeft, 0) << "no menu along the row below the button";
    EXPECT_GE(menuLeft, panelLeft) << "the menu reaches " << panelLeft - menuLeft << " points over the canvas";
    EXPECT_LE(menuLeft, plusX) << "the menu begins right of the button";
    EXPECT_TRUE(screen().key("Escape"));
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Screens, SolvaneManagedScreenTest, ::testing::Values(Manager::Bare, Manager::Openbox),
                         [](const auto& info) { return info.param == Manager::Bare ? "WithoutWindowManager" : "WithOpenbox"; });

// --- The erase brush, the clone preview and a gradient on a new layer through the binary,
// on a screen without a window manager and on one with a window manager.

class SolvaneToolsOnScreen : public SolvaneOnScreen, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        SolvaneOnScreen::SetUp();
        if (!IsSkipped() && GetParam()) {
            ASSERT_TRUE(startWindowManager());
        }
    }
    // Presses at the first point and moves through the others, leaving the button down.
    void pressAndMove(const std::vector<std::pair<int, int>>& points)
    {
        screen().rest(points.front().first, points.front().second);
        EXPECT_TRUE(screen().xdotool({ "mousedown", "1" }));
        screen().roundTrip();
        for (size_t i = 1; i < points.size(); ++i) {
            EXPECT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(points[i].first),
                                           std::to_string(points[i].second) }));
            screen().roundTrip();
        }
    }
    void release()
    {
        EXPECT_TRUE(screen().xdotool({ "mouseup", "1" }));
        screen().roundTrip();
    }
    void gradientLeftForAnotherLayer(const std::function<bool()>& leave);
    // The Exposure slider of the layer the side panel shows moved up: true once the points
    // (x, y0) and (x, y1) of the grey picture show brighter.
    bool raiseExposure(int grey, int x, int y0, int y1)
    {
        screen().drag({ { 1138, kExposureTrackY }, { 1150, kExposureTrackY }, { 1164, kExposureTrackY } });
        const bool raised = screen().waitUntil([&] {
            return screen().level(x, y0) > grey + 60 && screen().level(x, y1) > grey + 60;
        }, 20);
        if (!raised)
            ADD_FAILURE() << "the exposure did not brighten the picture\n" << app().standardError();
        return raised;
    }
    // In the linear gradient: one drawn down the screen column x over the picture's middle.
    void drawGradientDown(int x)
    {
        std::vector<std::pair<int, int>> path;
        for (int y = 260; y <= 480; y += 20)
            path.emplace_back(x, y);
        screen().drag(path);
    }
    // The gradient tool's Apply: true once the tool's bar has gone.
    bool applyGradient()
    {
        screen().click(503, 77);
        const bool ended = screen().waitUntil([&] { return !barShows(screen(), 495, 512); }, 30);
        if (!ended)
            ADD_FAILURE() << "Apply did not end the gradient tool\n" << app().standardError();
        return ended;
    }
    // The grey photograph with the red object, opened in the erase tool, with the bar's tool
    // at toolX chosen: its window, and where the object shows once the canvas is still (the
    // grey probeLeft points left of it showing).
    void openObjectInEraseTool(int grey, int probeLeft, int toolX, Window& window, ScreenBox& shown)
    {
        ASSERT_TRUE(writeObjectPhoto(home() + "/object.png", grey));
        auto object = [&] { return redOnScreen(screen().display(), 48, 100, 1232, 700); };
        window = open(home() + "/object.png", "object.png");
        ASSERT_NE(window, 0u);
        ASSERT_TRUE(screen().waitUntil([&] { return !object().empty(); }, 60)) << "the canvas does not show the object";

        screen().click(24, 404);
        ASSERT_TRUE(screen().waitUntil([&] { return barShows(screen(), 573, 606) && barShows(screen(), 155, 190); }, 30))
            << "the erase tool did not open\n" << app().standardError();
        ASSERT_TRUE(screen().waitUntil([&] {
            const ScreenBox first = object();
            shown = object();
            return !first.empty() && first.x0 == shown.x0 && first.y0 == shown.y0 && first.x1 == shown.x1
                && std::abs(screen().level(shown.x0 - probeLeft, shown.midY()) - grey) <= 3;
        }, 30)) << "the object is not on the canvas in the erase tool";
        screen().click(toolX, 77);
    }
};

// The grey photograph with the red object. The user chooses erase, clicks Brush on its bar
// (already chosen) and paints one stroke through the object: while the button is still down
// the screen shows the stroke (tinted) beside the object, and after release too. Erase fills
// the marked area: the object and the tint are gone from the screen; Apply, and the export
// has no red left. The points are those of the document window on a 1280×800 screen.
TEST_P(SolvaneToolsOnScreen, EraseBrushStrokeShowsWhilePaintedAndTheFirstStrokeErases)
{
    constexpr int kGrey = 110;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    auto object = [&] { return redOnScreen(screen().display(), 48, 100, 1232, 700); };
    Window window = 0;
    ScreenBox shown;
    ASSERT_NO_FATAL_FAILURE(openObjectInEraseTool(kGrey, 60, 40, window, shown));

    // The stroke runs from 60 points left of the object to 60 right of it a little above its
    // middle and back a little below, so that it covers the whole object; the point 30 left
    // of the object is on it and plain grey to begin with.
    const int y = shown.midY(), onStroke = shown.x0 - 30, below = shown.y1 + 80;
    std::vector<std::pair<int, int>> path;
    for (int x = shown.x0 - 60; x <= shown.x1 + 60; x += 8)
        path.emplace_back(x, y - 7);
    for (int x = shown.x1 + 60; x >= shown.x0 - 60; x -= 8)
        path.emplace_back(x, y + 7);
    pressAndMove(path);
    const bool shownWhilePainted = screen().waitUntil([&] { return std::abs(level(onStroke, y) - kGrey) > 8; }, 20);
    const int whilePainted = level(onStroke, y);
    release();
    EXPECT_TRUE(shownWhilePainted) << "nothing is drawn while the stroke is painted: " << whilePainted << "\n"
                                   << app().standardError();
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(level(onStroke, y) - kGrey) > 8; }, 20))
        << "the stroke is not shown after release: " << level(onStroke, y);
    EXPECT_NEAR(level(onStroke, below), kGrey, 3) << "the canvas changed away from the stroke";

    // Erase: the progress sheet dims the window while it works; the canvas is read once the
    // grey away from the stroke shows undimmed and the object is gone.
    screen().click(589, 77);
    ASSERT_TRUE(screen().waitUntil([&] {
        return std::abs(level(onStroke, below) - kGrey) <= 3 && object().empty() && std::abs(level(onStroke, y) - kGrey) <= 3;
    }, 30)) << "Erase did not fill the stroke: on it " << level(onStroke, y) << ", object "
            << (object().empty() ? "gone" : "still there") << "\n" << app().standardError();
    screen().click(1229, 77);
    ASSERT_TRUE(screen().waitUntil([&] { return !barShows(screen(), 573, 606) && screen().windowNamed("*object.png") != 0; }, 30))
        << "Apply did not end the erase tool\n" << app().standardError();

    const gfx::Image exported = screen().exportAs(window, "erased");
    ASSERT_EQ(exported.pixelWidth(), 640);
    int red = 0;
    for (int yy = 0; yy < exported.pixelHeight(); ++yy)
        for (int x = 0; x < exported.pixelWidth(); ++x) {
            const gfx::Color c = exported.pixel(x, yy);
            red += c.red() > 0.6 && c.green() < 0.3 && c.blue() < 0.3;
        }
    EXPECT_EQ(red, 0) << "the export still has the object";
    EXPECT_NEAR(meanLevel(exported, 0, 0, 640, 480), kGrey, 3.0);
    expectNoFaultReports();
}

// A 320 × 200 photograph, dark on its left half and light on its right (in the tool it
// fills the canvas from x 170 to 1159, the halves meeting at 665). The user chooses clone
// and stamp, clicks the source on the
// dark half and brings the pointer to rest on the light half: with no further move, the
// dark source shows under the pointer. The pointer then rests beside the picture: the light
// half is as it was.
// A 320 × 200 picture of two flat halves, the left one dark and the right one light.
bool writeHalves(const std::string& path, int dark, int light)
{
    gfx::Image image(320, 200, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const double v = (x < 160 ? dark : light) / 255.0;
            image.setPixel(x, y, gfx::Color(v, v, v, 1));
        }
    return image.writePNG(path);
}

TEST_P(SolvaneToolsOnScreen, ClonePreviewShowsForTheRestingPointerAndGoesOffThePicture)
{
    constexpr int kDark = 40, kLight = 200;
    ASSERT_TRUE(writeHalves(home() + "/halves.png", kDark, kLight));
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const int sourceX = 300, targetX = 700, y = 367, besideX = 100;
    const Window window = open(home() + "/halves.png", "halves.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(targetX, y) - kLight) <= 3; }, 60))
        << "the canvas does not show the photograph";

    ASSERT_TRUE(screen().clickAndWaitForChange(24, 319, kOptionBar, "clone and stamp did not open"));
    ASSERT_TRUE(screen().waitUntil([&] {
        return std::abs(level(targetX, y) - kLight) <= 3 && std::abs(level(sourceX, y) - kDark) <= 3;
    }, 30)) << "the canvas is not back after the tool opened\n" << app().standardError();
    // Before a source is set a click sets it (no Alt: a window manager may keep Alt-clicks
    // for itself).
    screen().click(sourceX, y);

    // The pointer goes to the light half in one move and rests there.
    auto moveOnce = [&](int x) {
        EXPECT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(x), std::to_string(y) }));
        screen().roundTrip();
    };
    moveOnce(targetX);
    EXPECT_TRUE(screen().waitUntil([&] { return level(targetX, y) < (kDark + kLight) / 2; }, 20))
        << "no preview under the resting pointer: " << level(targetX, y) << "\n" << app().standardError();
    // Beside the picture, again in one move: the preview goes.
    moveOnce(besideX);
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(level(targetX, y) - kLight) <= 3; }, 20))
        << "the preview stayed after the pointer left the picture: " << level(targetX, y);
    expectNoFaultReports();
}

// The halves picture in clone and stamp. A click sets the source on the dark half and one on
// the light half stamps it there. A new source on the light half, then a click on the dark
// half: it stamps light there. Without a window manager an Alt-click sets that new source;
// with one (openbox's own bindings keep Alt-clicks for moving windows) the Alt-click never
// reaches the application and opens nothing either, not even the menu a lone Alt opens;
// a Ctrl-click sets the new source in both.
TEST_P(SolvaneToolsOnScreen, CloneSourceSetAgainWithCtrlClickAndWithAltClickWhereItArrives)
{
    constexpr int kDark = 40, kLight = 200;
    ASSERT_TRUE(writeHalves(home() + "/halves.png", kDark, kLight));
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const int y = 367;
    const Window window = open(home() + "/halves.png", "halves.png");
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(700, y) - kLight) <= 3; }, 60))
        << "the canvas does not show the photograph";
    ASSERT_TRUE(screen().clickAndWaitForChange(24, 319, kOptionBar, "clone and stamp did not open"));
    ASSERT_TRUE(screen().waitUntil([&] {
        return std::abs(level(700, y) - kLight) <= 3 && std::abs(level(300, y) - kDark) <= 3;
    }, 30)) << "the canvas is not back after the tool opened\n" << app().standardError();

    screen().click(300, y);
    screen().click(700, y);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(700, y) - kDark) <= 8; }, 20))
        << "the first stamp did not copy the dark source: " << level(700, y) << "\n" << app().standardError();

    // A new source with Alt held, then a stamp on the dark half at 420.
    const std::set<Window> before = screen().shownWindows();
    EXPECT_TRUE(screen().xdotool({ "mousemove", "--sync", "1000", std::to_string(y) }));
    EXPECT_TRUE(screen().xdotool({ "keydown", "alt", "click", "1", "keyup", "alt" }));
    screen().roundTrip();
    screen().roundTrip();
    for (Window shown : screen().shownWindows())
        EXPECT_TRUE(before.count(shown)) << "the Alt-click opened a window (a menu?)";
    if (!GetParam()) {
        screen().click(420, y);
        EXPECT_TRUE(screen().waitUntil([&] { return std::abs(level(420, y) - kLight) <= 8; }, 20))
            << "the Alt-click did not set the light source: " << level(420, y) << "\n" << app().standardError();
    }

    // A new source with Ctrl held, then a stamp on the dark half at 520.
    EXPECT_TRUE(screen().xdotool({ "mousemove", "--sync", "1000", std::to_string(y) }));
    EXPECT_TRUE(screen().xdotool({ "keydown", "ctrl", "click", "1", "keyup", "ctrl" }));
    screen().roundTrip();
    screen().click(520, y);
    EXPECT_TRUE(screen().waitUntil([&] { return std::abs(level(520, y) - kLight) <= 8; }, 20))
        << "the Ctrl-click did not set the light source: " << level(520, y) << "\n" << app().standardError();
    EXPECT_NEAR(level(600, y), kDark, 8) << "the dark half changed away from the stamps";
    expectNoFaultReports();
}

// A flat grey photograph. The user chooses the linear gradient, then adds an adjustment
// layer with the side panel's "+" and gives it Exposure (the picture brightens all over),
// draws a gradient down over the middle of the picture and clicks Apply: the gradient masks
// the new layer, so the top of the screen and of the export is the photograph again and the
// bottom stays brightened.
TEST_P(SolvaneToolsOnScreen, GradientAfterAddingALayerMasksThatLayer)
{
    constexpr int kGrey = 90;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const int x = 514, topY = 190, bottomY = 550;
    const Window window = openFlatGrey("grey.png", kGrey, x, topY);
    ASSERT_NE(window, 0u);

    ASSERT_TRUE(screen().clickAndWaitForChange(24, 225, kOptionBar, "the linear gradient did not open"));
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));
    ASSERT_TRUE(raiseExposure(kGrey, x, topY, bottomY));

    drawGradientDown(x);
    EXPECT_TRUE(screen().waitUntil([&] {
        return std::abs(level(x, topY) - kGrey) <= 3 && level(x, bottomY) > kGrey + 60;
    }, 20)) << "the gradient does not mask the new layer: top " << level(x, topY) << ", bottom " << level(x, bottomY)
            << "\n" << app().standardError();
    ASSERT_TRUE(applyGradient());

    const gfx::Image exported = screen().exportAs(window, "gradient");
    ASSERT_EQ(exported.pixelWidth(), 320);
    EXPECT_NEAR(meanLevel(exported, 20, 5, 300, 30), kGrey, 3.0) << "above the gradient";
    EXPECT_GT(meanLevel(exported, 20, 175, 300, 195), kGrey + 60) << "below the gradient";
    expectNoFaultReports();
}

// A flat grey photograph under an Exposure layer that brightens it, in the linear gradient:
// a gradient drawn down over the middle masks the top of the layer. Then the user turns to
// another layer, as `leave` does: the drawn gradient goes (the whole picture is bright
// again, the tool waits for a new one), and Apply exports what the canvas shows.
void SolvaneToolsOnScreen::gradientLeftForAnotherLayer(const std::function<bool()>& leave)
{
    constexpr int kGrey = 90;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    const int x = 514, topY = 190, bottomY = 550;
    const Window window = openFlatGrey("grey.png", kGrey, x, topY);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(addAdjustmentLayer("Exposure", "grey.png"));
    ASSERT_TRUE(raiseExposure(kGrey, x, topY, bottomY));
    const int bright = level(x, bottomY);

    ASSERT_TRUE(screen().clickAndWaitForChange(24, 225, kOptionBar, "the linear gradient did not open"));
    drawGradientDown(x);
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(level(x, topY) - kGrey) <= 3; }, 20))
        << "the gradient does not mask the layer: " << level(x, topY) << "\n" << app().standardError();

    ASSERT_TRUE(leave());
    EXPECT_TRUE(screen().waitUntil([&] {
        return std::abs(level(x, topY) - bright) <= 4 && std::abs(level(x, bottomY) - bright) <= 4;
    }, 20)) << "the canvas still shows the gradient that went: top " << level(x, topY) << ", bottom "
            << level(x, bottomY) << "\n" << app().standardError();
    ASSERT_TRUE(screen().waitForStill(kCanvas));
    const int shownTop = level(x, topY), shownBottom = level(x, bottomY);

    ASSERT_TRUE(applyGradient());
    ASSERT_TRUE(screen().waitForStill(kCanvas));
    EXPECT_NEAR(level(x, topY), shownTop, 4) << "Apply changed the canvas";
    const gfx::Image exported = screen().exportAs(window, "switched");
    ASSERT_EQ(exported.pixelWidth(), 320);
    EXPECT_NEAR(meanLevel(exported, 20, 5, 300, 30), shownTop, 4.0) << "the export differs from the canvas above";
    EXPECT_NEAR(meanLevel(exported, 20, 175, 300, 195), shownBottom, 4.0) << "the export differs from the canvas below";
    expectNoFaultReports();
}

TEST_P(SolvaneToolsOnScreen, GradientLeftByAClickOnTheOtherLayersRowStartsOver)
{
    // The photograph's row, below the Exposure layer's.
    gradientLeftForAnotherLayer([&] {
        screen().click(1082, 330);
        return true;
    });
}

TEST_P(SolvaneToolsOnScreen, GradientLeftForANewAdjustmentLayerStartsOver)
{
    // "+", a new adjustment layer, and Exposure left as it comes (it changes nothing).
    gradientLeftForAnotherLayer([&] { return addAdjustmentLayer("Exposure", "grey.png"); });
}

// --- Input in another program's window while the lasso or a popover is open.

// How many screen pixels along the segment from (x0, y0) to (x1, y1), one per column, differ
// from the grey by more than 40: the lasso's dashed black and white line where it is drawn.
int drawnAlong(const ScreenSession& screen, int grey, int x0, int y0, int x1, int y1)
{
    int drawn = 0;
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x) {
        const int y = int(std::lround(y0 + double(y1 - y0) * (x - x0) / double(x1 - x0)));
        bool off = false;
        for (int dy = -1; dy <= 1 && !off; ++dy)
            off = std::abs(screen.level(x, y + dy) - grey) > 40;
        drawn += off;
    }
    return drawn;
}

// The grey photograph with the red object, the erase tool's Lasso, and a window of another
// program over the right of the canvas that does not ask for the keyboard. Two clicks open
// a polygon left of the object; the pointer then goes into the other window in one move:
// the rubber band follows it there, over the canvas up to that window's edge. A right click
// there (the other window gets it) cancels the polygon; opened again, a left click there
// drops it. A polygon clicked out round the object after that is a new one: Erase removes
// the object and leaves the grey where the dropped points were.
TEST_P(SolvaneToolsOnScreen, LassoFollowsThePointerIntoAnotherProgramAndItsClicksEndThePolygon)
{
    constexpr int kGrey = 110;
    auto level = [&](int x, int y) { return screen().level(x, y); };
    auto object = [&] { return redOnScreen(screen().display(), 48, 100, 1232, 700); };
    Window window = 0;
    ScreenBox shown;
    ASSERT_NO_FATAL_FAILURE(openObjectInEraseTool(kGrey, 150, 172, window, shown));

    // The other program's window starts 60 pixels right of the object; the polygon's points
    // are 150 left of it, 60 above and below its middle.
    const int cx = shown.midX(), cy = shown.midY();
    OtherClientWindow other(display(), shown.x1 + 60, cy - 80, 220, 160);
    ASSERT_TRUE(other.isShown());
    // A window manager may set it a frame's width aside.
    ASSERT_TRUE(screen().waitUntil([&] { return std::abs(other.origin().first - (shown.x1 + 60)) <= 30; }, 20))
        << "the other window is not where it was placed";
    screen().roundTrip();
    const int otherLeft = other.origin().first;
    const int ax = shown.x0 - 150, ay = cy - 60, bx = ax, by = cy + 60;
    const int insideX = otherLeft + 110, insideY = cy;
    // The rubber band from the second point to the pointer in the other window, up to that
    // window's edge, and the polygon's first side.
    const int bandEndX = otherLeft - 10, bandEndY = by + (insideY - by) * (bandEndX - bx) / (insideX - bx);
    auto rubberBand = [&] { return drawnAlong(screen(), kGrey, bx + 10, by, bandEndX, bandEndY); };
    auto firstSide = [&] {
        int drawn = 0;
        for (int y = ay + 10; y <= by - 10; ++y)
            drawn += std::abs(level(ax, y) - kGrey) > 40 || std::abs(level(ax + 1, y) - kGrey) > 40
                || std::abs(level(ax - 1, y) - kGrey) > 40;
        return drawn;
    };
    const int bandLength = otherLeft - 20 - bx;

    auto openPolygonAndLeave = [&] {
        screen().click(ax, ay);
        screen().click(bx, by);
        EXPECT_TRUE(screen().waitUntil([&] { return firstSide() > (by - ay - 20) / 3; }, 20))
            << "the polygon's first side is not drawn\n" << app().standardError();
        // A warp makes no raw motion, as a hand's move does: the last pixel is a relative move.
        EXPECT_TRUE(screen().xdotool({ "mousemove", "--sync", std::to_string(insideX - 1), std::to_string(insideY),
                                       "mousemove_relative", "--sync", "1", "0" }));
        EXPECT_TRUE(screen().waitUntil([&] { return rubberBand() > bandLength / 3; }, 20))
            << "the rubber band did not follow the pointer into the other window: " << rubberBand() << " of "
            << bandLength << "\n" << app().standardError();
    };
    auto polygonGone = [&] { return rubberBand() == 0 && firstSide() == 0; };

    ASSERT_NO_FATAL_FAILURE(openPolygonAndLeave());
    const int rightPresses = other.received(ButtonPress);
    EXPECT_TRUE(screen().xdotool({ "click", "3" }));
    EXPECT_TRUE(other.waitForReceived(ButtonPress, rightPresses + 1, 20)) << "the other window missed the right click";
    EXPECT_TRUE(screen().waitUntil(polygonGone, 20)) << "a right click in the other window left the polygon open";

    ASSERT_NO_FATAL_FAILURE(openPolygonAndLeave());
    const int leftPresses = other.received(ButtonPress);
    EXPECT_TRUE(screen().xdotool({ "click", "1" }));
    EXPECT_TRUE(other.waitForReceived(ButtonPress, leftPresses + 1, 20)) << "the other window missed the left click";
    EXPECT_TRUE(screen().waitUntil(polygonGone, 20)) << "a left click in the other window left the polygon open";

    // A new polygon round the object, closed on its first point, and Erase.
    const int margin = 25;
    for (auto [x, y] : { std::pair { shown.x0 - margin, shown.y0 - margin }, { shown.x1 + margin, shown.y0 - margin },
                         { shown.x1 + margin, shown.y1 + margin }, { shown.x0 - margin, shown.y1 + margin },
                         { shown.x0 - margin, shown.y0 - margin } })
        screen().click(x, y);
    screen().click(589, 77);
    EXPECT_TRUE(screen().waitUntil([&] {
        return object().empty() && std::abs(level(ax + 20, cy) - kGrey) <= 3 && std::abs(level(cx, cy) - kGrey) <= 12;
    }, 30)) << "Erase did not remove the object inside the new polygon alone\n" << app().standardError();
    expectNoFaultReports();
}

// A flat grey photograph, the brush and its opacity popover, and another program's window
// below the popover that does not ask for the keyboard: a click in that window closes the
// popover.
TEST_P(SolvaneToolsOnScreen, PopoverClosesOnAClickInAnotherProgram)
{
    constexpr int kGrey = 90;
    const Window window = openFlatGrey("grey.png", kGrey, 700, 367);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(chooseBrush());
    OtherClientWindow other(display(), 640, 420, 220, 160);
    ASSERT_TRUE(other.isShown());
    ASSERT_TRUE(screen().waitForStill(kBarPopover));
    const auto closed = screen().capture(kBarPopover);
    ASSERT_TRUE(screen().clickAndWaitForChange(713, 78, kBarPopover, "the opacity popover did not open"));

    const int presses = other.received(ButtonPress);
    screen().click(750, 500);
    EXPECT_TRUE(other.waitForReceived(ButtonPress, presses + 1, 20)) << "the other window missed the click";
    EXPECT_TRUE(screen().waitUntil([&] { return screen().capture(kBarPopover) == closed; }, 20))
        << "a click in another program left the popover open\n" << app().standardError();
    expectNoFaultReports();
}

INSTANTIATE_TEST_SUITE_P(Screens, SolvaneToolsOnScreen, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "withWindowManager" : "withoutWindowManager"); });

} // namespace
