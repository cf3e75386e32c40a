// The application's entry point: configures the container folder shared with the editing
// extension, writes the preset information for a host and exits, or runs the application
// on a display (or headless) until it terminates.

#include "Application.h"
#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/UserLevelView/VXUserLevelViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Preview/Models/VXCanvasColorProfile.h"
#include "Backend.h"
#include "Bundle.h"
#include "Clock.h"
#include "Common/QWCommon.h"
#include "DispatchQueue.h"
#include "LaunchOptions.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/Pasteboard.h"
#include "Pipeline/VXWorkerPool.h"
#include "RunLoop.h"
#include "ScreenColorProfile.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Transaction.h"
#include "VXMaskClipboard.h"
#include "VXPresetService.h"
#include "VXRunNoAnimationBlock.h"
#include "VXSFileManager.h"
#include "VXSPluginModeManager.h"
#include "VXServiceUtils.h"
#include "Workspace.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::string containerIdentifier()
{
    std::string identifier = base::Bundle::main().bundleIdentifier();
    const std::string extension = ".photoextension";
    for (auto at = identifier.find(extension); at != std::string::npos; at = identifier.find(extension))
        identifier.erase(at, extension.size());
    return VXServiceUtils::containerIdentifier() + "." + identifier;
}

// Hooks that wait for the application: the mask clipboard on the general pasteboard,
// the texture chooser's image types.
void connectApplicationHooks()
{
    VXMaskClipboard::setHooks({
        [](const std::string& type, const std::vector<uint8_t>& bytes) {
            auto board = ui::Pasteboard::generalPasteboard();
            board->clearContents();
            return board->setData(bytes, type);
        },
        [](const std::string& type) { return ui::Pasteboard::generalPasteboard()->dataForType(type); },
    });
    QWCommon::setImageTypeExtensionsProvider(
        [] { return VXMainModelProtocol::allowedExtensionsForDocumentType(std::string(VXDocument::kImageDocumentType)); });
}

// Whether every window shows what it is meant to: documents with an image have loaded
// and rendered it. The welcome window counts once no file is still on its way.
bool documentsAreShown(const VXDocumentController& controller, bool filesGiven, double elapsed)
{
    if (controller.documents().empty())
        return false;
    for (const auto& document : controller.documents()) {
        auto doc = std::dynamic_pointer_cast<VXDocument>(document);
        if (!doc)
            continue;
        if (doc->originalImagePath().empty()) {
            if (filesGiven && elapsed < 3)
                return false;
            continue;
        }
        auto state = doc->appState();
        if (doc->isLoading() || !doc->imageProcessor() || state->currentMode() != kVXModeMain || state->animating())
            return false;
        // The canvas shows the engine's preview of the photograph.
        for (const auto& wc : doc->windowControllers()) {
            auto window = std::dynamic_pointer_cast<VXWindowController>(wc);
            auto main = window ? std::dynamic_pointer_cast<VXMainViewController>(window->contentViewController()) : nullptr;
            auto canvas = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
            if (!canvas || !canvas->imageView() || !canvas->imageView()->previewImage() || canvas->processing()
                || canvas->progressInfoVisible())
                return false;
        }
    }
    return true;
}

// How often a snapshot run looks whether the documents are shown: often enough that the
// image is written within a few milliseconds of the first frame.
constexpr double kSnapshotCheckInterval = 0.01;

// --snapshot: the window's image once the documents are shown, then quit. Each check that
// finds them not shown yet schedules a copy of itself; nothing refers back to itself, so
// the last copy goes with the run loop's work.
struct SnapshotCheck {
    std::string path;
    std::shared_ptr<VXDocumentController> controller;
    bool filesGiven = false;
    int* exitCode = nullptr;
    std::chrono::steady_clock::time_point start;

    void operator()() const
    {
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bool shown = documentsAreShown(*controller, filesGiven, elapsed);
        if (!shown && elapsed < 120) {
            base::RunLoop::main().scheduleAfter(kSnapshotCheckInterval, *this);
            return;
        }
        base::RunLoop::main().post([path = path, shown, exitCode = exitCode] {
            auto app = ui::Application::shared();
            for (const auto& window : app->windows())
                window->displayIfNeeded();
            if (display::Backend::writeSnapshot(path)) {
                std::fprintf(stderr, "Snapshot written to %s\n", path.c_str());
                *exitCode = shown ? 0 : 1;
            } else {
                *exitCode = 1;
            }
            app->terminate();
            app->stop();
        });
    }
};

void scheduleSnapshot(const std::string& path, std::shared_ptr<VXDocumentController> controller, bool filesGiven,
                      int& exitCode)
{
    SnapshotCheck check { path, std::move(controller), filesGiven, &exitCode, std::chrono::steady_clock::now() };
    base::RunLoop::main().scheduleAfter(kSnapshotCheckInterval, check);
}

const char* const kUsage = R"(Usage: solvane [options] [file ...]

Opens photographs (JPEG, PNG, TIFF, WebP, camera raw, ...) and saved edits (.slvn), each
in an editing window; without a file the welcome window opens. A preset pack (.vxsolpack)
given first is installed and the other files are not opened.

Options:
  --headless          show no window; questions cannot be answered, so a file that
                      cannot be opened is told on standard error and the run ends
                      with status 1
  --snapshot PATH     once every window shows its document, write the front window's
                      image to PATH (PNG) and quit
  -h, --help          print this help and quit
)";

bool isHelpOption(const std::string& argument)
{
    return argument == "--help" || argument == "-h" || argument == "-help";
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i] && isHelpOption(argv[i])) {
            std::fputs(kUsage, stdout);
            return 0;
        }
    }

    display::LaunchOptions options = display::LaunchOptions::parse(argc, argv);
    if (!options.error.empty()) {
        std::fprintf(stderr, "solvane: %s\nTry 'solvane --help' for more information.\n", options.error.c_str());
        return 2;
    }
    for (size_t i = 1; i < options.arguments.size(); ++i) {
        const std::string& argument = options.arguments[i];
        if (argument.rfind("--", 0) == 0) {
            std::fprintf(stderr, "solvane: unknown option %s\nTry 'solvane --help' for more information.\n",
                         argument.c_str());
            return 2;
        }
    }

    // Before any other thread: SIGTERM, SIGINT and SIGHUP become the quit event.
    VXDocumentController::installQuitSignalHandlers();
    std::optional<std::string> snapshot = options.snapshotPath;
    options.snapshotPath.reset(); // taken once the documents are shown, not at the first idle moment
    std::vector<std::string> arguments;
    if (options.arguments.size() > 1)
        arguments.assign(options.arguments.begin() + 1, options.arguments.end());
    VXSPluginModeManager::setLaunchArguments(arguments);

    VXSFileManager::configureWithContainerIdentifier(containerIdentifier());

    auto manager = VXSPluginModeManager::sharedManager();
    if (!manager->exportPresetsPath().empty()) {
        // The host reads the preset information; no window opens.
        if (!VXPresetService::storePresetsInfoToPath(manager->exportPresetsPath())) {
            VXLogError("the preset information could not be written to ", manager->exportPresetsPath());
            return 1;
        }
        return 0;
    }

    if (const std::string why = manager->refusalReason(); !why.empty()) {
        // A host asked for an edit that cannot be made (its picture is missing, say): the host
        // is waiting for the answer, so no window opens and no argument is opened as a file;
        // the host hears that the edit was cancelled.
        std::fprintf(stderr, "solvane: the plug-in launch cannot be honoured: %s; the edit is cancelled\n", why.c_str());
        manager->cancelRefusedLaunch();
        return 1;
    }

    if (manager->isPluginMode() && manager->isProcessAutomatically()) {
        // Nobody is there to answer a question about this edit: what keeps it from being made
        // (a stored edit or a picture that cannot be read, a picture too small) is told on
        // standard error before any window opens, and the host hears that it was cancelled.
        if (auto [message, informative] = VXDocument::reasonUnattendedPluginEditCannotBeMade(); !message.empty()) {
            VXDocument::reportUnattendedPluginFailure(message, informative);
            manager->cancelRefusedLaunch();
            return 1;
        }
    }

    const bool filesGiven = !manager->isPluginMode() && !arguments.empty();
    if (filesGiven)
        VXDocumentController::readLaunchPhotoAhead(arguments);

    // The first run asks for the user's level until settings.plist records an answer.
    VXDocument::setOnboardingAlreadyShownProvider(&VXUserLevelViewController::onboardingAlreadyShown);

    std::string error;
    if (!ui::Workspace::registerApplication(base::Bundle::main().bundlePath(), &error))
        VXLogWarning("the application could not be registered with the workspace: ", error);
    connectApplicationHooks();

    auto backend = display::Backend::start(options);
    // A plug-in edit that waits for the user, with no display named: no one could ever see
    // or end it, and its host would wait on it for ever.
    const bool unseenPluginEdit = backend->isHeadless() && !options.headless && manager->isPluginMode()
        && !manager->isProcessAutomatically();
    if (!backend->unusableDisplay().empty() || unseenPluginEdit) {
        // A display is named but none answers: windows no one could see would keep the
        // application (and a host waiting on it) there for ever. Headless is asked for, not
        // fallen into.
        if (!backend->unusableDisplay().empty())
            std::fprintf(stderr, "solvane: the display cannot be used: %s; run with --headless to work without one\n",
                         backend->unusableDisplay().c_str());
        else
            std::fprintf(stderr, "solvane: no display is named (DISPLAY is not set): the image handed over cannot be "
                                 "edited, and the edit is cancelled\n");
        if (manager->isPluginMode()) {
            // The host hears that the edit failed.
            manager->setTerminationHandler([] {});
            manager->cancelEditImage();
        }
        return 1;
    }
    // The canvas shows colours for the screen's profile where the desktop publishes one.
    if (!backend->isHeadless())
        VXCanvasColorProfile::useScreenProfile(display::screenColorProfile());
    auto controller = std::make_shared<VXDocumentController>();
    ui::DocumentController::setShared(controller);
    auto app = ui::Application::shared();
    if (backend->isHeadless()) {
        // No one can answer a question: it is told on standard error, and the run fails.
        controller->setHeadless(true);
        ui::Alert::setUnansweredReporter([](const ui::Alert& alert) {
            std::string line = VXServiceUtils::applicationName() + ": " + alert.messageText();
            if (!alert.informativeText().empty())
                line += " " + alert.informativeText();
            for (char& c : line)
                if (c == '\n')
                    c = ' ';
            std::fprintf(stderr, "%s\n", line.c_str());
            std::fflush(stderr);
            ui::Application::shared()->setExitStatus(1);
        });
    }
    app->setDelegate(controller);
    if (manager->isPluginMode()) {
        // Cancel ends the hand-over (the host hears of it) and then the application, as Apply
        // does; the host is waiting for the application to end.
        manager->setTerminationHandler([] {
            base::RunLoop::main().post([] {
                if (auto app = ui::Application::shared())
                    app->terminate();
            });
        });
    }
    // The menu bar and its controller live as long as the application.
    auto mainMenuController = VXMainMenuController::create();
    VXMenu::setMainMenu(mainMenuController->mainMenu());
    if (filesGiven)
        controller->setLaunchFiles(arguments);

    int snapshotCode = 0;
    if (snapshot)
        scheduleSnapshot(*snapshot, controller, filesGiven, snapshotCode);
    int code = backend->run();
    // Renders still running for windows just closed end before anything they use goes, and
    // so does the work of the queues (preset thumbnails, caches): their threads would
    // otherwise still run while the exit handlers destroy what they use.
    vxcore::WorkerPool::finishAsyncWork();
    base::DispatchQueue::finishAllWork();
    ui::Alert::setUnansweredReporter(nullptr);
    VXMenu::setMainMenu(nullptr);
    ui::DocumentController::setShared(nullptr);
    if (code != 0)
        return code;
    return snapshotCode != 0 ? snapshotCode : app->exitStatus();
}
