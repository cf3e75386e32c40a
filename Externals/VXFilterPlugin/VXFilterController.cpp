#include "VXFilterController.h"

#include "Bundle.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "RunLoop.h"
#include "SDLBackend.h"
#include "VXAlert.h"
#include "Window.h"
#include "Workspace.h"

#include "Timer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <fcntl.h>
#include <iterator>
#include <optional>
#include <pthread.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

// Copies from to a new file to that must not exist yet.
bool copyExclusively(const std::string& from, const std::string& to)
{
    auto bytes = base::FileManager::readFile(from);
    if (!bytes) return false;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    bool ok = done == bytes->size() && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    return ok;
}

bool sameContents(const std::string& a, const std::string& b)
{
    auto first = base::FileManager::readFile(a);
    auto second = base::FileManager::readFile(b);
    return first && second && *first == *second;
}

// What tells a file left alone from a file written again: Solvane's Apply replaces the
// hand-over file (a new file renamed over it) even when the picture comes back with the same
// bytes, as an unedited picture in its own colour space does; a cancel never touches it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    struct timespec changed {};
    off_t size = -1;

    static std::optional<FileStamp> of(const std::string& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        return FileStamp { info.st_dev, info.st_ino, info.st_mtim, info.st_ctim, info.st_size };
    }

    bool operator==(const FileStamp& other) const
    {
        return device == other.device && inode == other.inode && modified.tv_sec == other.modified.tv_sec
            && modified.tv_nsec == other.modified.tv_nsec && changed.tv_sec == other.changed.tv_sec
            && changed.tv_nsec == other.changed.tv_nsec && size == other.size;
    }
};

void removeLogged(const std::string& path)
{
    std::string error;
    if (base::FileManager::fileExists(path) && !base::FileManager::removeItem(path, &error))
        VXLogError("Could not remove ", path, ": ", error);
}

// The folder of one hand-over in the temporary folder, removed with everything in it when the
// run is done. A host ended by a signal (SIGTERM, SIGKILL) never gets there: so that the
// pictures do not pile up, each folder holds a lock file its run keeps locked for as long as
// it lives, which the system releases however the host ends, and every run first clears the
// folders whose lock nobody holds any more. A folder whose run still lives keeps its lock
// and is never touched.
class HandOverFolder {
public:
    static constexpr const char* kPrefix = "solvane-filter-";
    static constexpr const char* kLockName = "owner.lock";

    // Null, with the reason, when the folder or its lock cannot be made.
    static std::unique_ptr<HandOverFolder> make(std::string* error)
    {
        std::string path = base::FileManager::makeTemporaryDirectory(kPrefix, error);
        if (path.empty()) return nullptr;
        auto folder = std::unique_ptr<HandOverFolder>(new HandOverFolder(std::move(path)));
        // Locked under a name no sweep looks at, then given its own: a lock file that can be
        // seen is always held by its run while that lives.
        const std::string pending = folder->m_path + "/" + kLockName + ".new";
        folder->m_lock = ::open(pending.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (folder->m_lock < 0 || ::flock(folder->m_lock, LOCK_EX | LOCK_NB) != 0
            || ::rename(pending.c_str(), (folder->m_path + "/" + kLockName).c_str()) != 0) {
            *error = "cannot lock " + folder->m_path + ": " + std::strerror(errno);
            return nullptr;
        }
        return folder;
    }

    ~HandOverFolder()
    {
        std::string error;
        if (!base::FileManager::removeItem(m_path, &error)) VXLogError("Could not remove ", m_path, ": ", error);
        if (m_lock >= 0) ::close(m_lock);
    }

    const std::string& path() const { return m_path; }

    // Removes the hand-over folders in the temporary folder whose runs have ended without
    // removing them. Only this user's folders of this name, each only once its lock is taken.
    static void clearAbandoned()
    {
        const std::string temporary = base::FileManager::temporaryDirectory();
        for (const std::string& name : base::FileManager::contentsOfDirectory(temporary, true)) {
            if (name.size() != std::strlen(kPrefix) + 6 || name.rfind(kPrefix, 0) != 0) continue;
            const std::string folder = temporary + "/" + name;
            struct stat info {};
            if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
            const std::string lockPath = folder + "/" + kLockName;
            // No lock file: a folder being made right now, or not one of these.
            const int lock = ::open(lockPath.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (lock < 0) continue;
            struct stat held {}, named {};
            // The lock is ours only when its run has ended, and the file is still the one named
            // there (not one its run removed just before).
            const bool abandoned = ::flock(lock, LOCK_EX | LOCK_NB) == 0 && ::fstat(lock, &held) == 0
                && ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev && held.st_ino == named.st_ino;
            if (abandoned) {
                VXLogInfo("Removing the hand-over folder ", folder, " of a run that ended without it");
                std::string error;
                if (!base::FileManager::removeItem(folder, &error)) VXLogError("Could not remove ", folder, ": ", error);
            }
            ::close(lock);
        }
    }

private:
    explicit HandOverFolder(std::string path) : m_path(std::move(path)) { }

    std::string m_path;
    int m_lock = -1;
};

// A started instance of Solvane. It is the host's child and is asked to end (SIGTERM) when
// the thread that started it ends, however that happens: a host killed outright takes it
// along instead of leaving it on a hand-over nobody reads any more.
class Instance {
public:
    // Starts the executable with the arguments (never through a shell); the instance gets
    // the default signal handling and, unless it keeps them, no standard streams of the host.
    // Null, with the reason, when the program could not be started.
    static std::unique_ptr<Instance> start(const std::string& executable, const std::vector<std::string>& arguments,
                                           bool keepStreams, std::string* error)
    {
        if (::access(executable.c_str(), X_OK) != 0) {
            *error = executable + ": " + std::strerror(errno);
            return nullptr;
        }
        // Everything the child uses is made before the fork: after it only plain system calls.
        std::vector<std::string> strings { executable };
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& text : strings) argv.push_back(text.data());
        argv.push_back(nullptr);
        const long openMax = std::clamp(::sysconf(_SC_OPEN_MAX), 256L, 65536L);
        const int null = keepStreams ? -1 : ::open("/dev/null", O_RDWR | O_CLOEXEC);
        // The child reports a failed exec through this pipe; a successful one closes it.
        int report[2] = { -1, -1 };
        if ((!keepStreams && null < 0) || ::pipe2(report, O_CLOEXEC) != 0) {
            *error = std::string("cannot start ") + executable + ": " + std::strerror(errno);
            if (null >= 0) ::close(null);
            return nullptr;
        }
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The host may have ended before the request was made.
            if (::getppid() != parent) ::_exit(127);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            struct sigaction defaults {};
            defaults.sa_handler = SIG_DFL;
            sigemptyset(&defaults.sa_mask);
            for (int signal = 1; signal < NSIG; ++signal)
                if (signal != SIGKILL && signal != SIGSTOP) ::sigaction(signal, &defaults, nullptr);
            if (null >= 0) {
                ::dup2(null, STDIN_FILENO);
                ::dup2(null, STDOUT_FILENO);
                ::dup2(null, STDERR_FILENO);
            }
            // Nothing of the host's but the report pipe (closed by the exec) reaches the program.
            for (int fd = 3; fd < openMax; ++fd)
                if (fd != report[1]) ::close(fd);
            ::execve(argv[0], argv.data(), environ);
            const int failure = errno;
            [[maybe_unused]] ssize_t written = ::write(report[1], &failure, sizeof failure);
            ::_exit(127);
        }
        const int forkError = errno;
        if (null >= 0) ::close(null);
        ::close(report[1]);
        if (pid < 0) {
            ::close(report[0]);
            *error = std::string("cannot start ") + executable + ": " + std::strerror(forkError);
            return nullptr;
        }
        auto instance = std::unique_ptr<Instance>(new Instance(pid));
        int failure = 0;
        ssize_t n;
        do {
            n = ::read(report[0], &failure, sizeof failure);
        } while (n < 0 && errno == EINTR);
        ::close(report[0]);
        if (n > 0) {
            instance->waitForEnd();
            *error = std::string("cannot start ") + executable + ": " + std::strerror(failure);
            return nullptr;
        }
        return instance;
    }

    ~Instance() { terminate(); }

    pid_t processIdentifier() const { return m_pid; }

    // Whether the instance has ended; reaps it then. Never blocks.
    bool hasEnded()
    {
        if (m_ended) return true;
        int status = 0;
        pid_t reaped;
        do {
            reaped = ::waitpid(m_pid, &status, WNOHANG);
        } while (reaped == -1 && errno == EINTR);
        // A host that leaves its children to the system cannot reap: then the process is asked.
        if (reaped == m_pid || (reaped == -1 && errno == ECHILD && ::kill(m_pid, 0) != 0 && errno == ESRCH))
            m_ended = true;
        return m_ended;
    }

    void waitForEnd()
    {
        while (!m_ended) {
            int status = 0;
            pid_t reaped = ::waitpid(m_pid, &status, 0);
            if (reaped == -1 && errno == EINTR) continue;
            if (reaped == -1 && errno == ECHILD) {
                while (!hasEnded()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
                return;
            }
            if (reaped != m_pid) VXLogWarning("Lost the started instance ", m_pid, ": ", std::strerror(errno));
            m_ended = true;
        }
    }

    // Asks the instance to end, as the Cancel button does, and waits for it: SIGTERM, then
    // SIGKILL when it is still there after a grace period.
    void terminate()
    {
        if (hasEnded()) return;
        ::kill(m_pid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!hasEnded() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!hasEnded()) {
            ::kill(m_pid, SIGKILL);
            waitForEnd();
        }
    }

private:
    explicit Instance(pid_t pid) : m_pid(pid) { }

    pid_t m_pid;
    bool m_ended = false;
};

// Opens the display for the waiting window without taking over the host's signals: the
// display library otherwise makes a termination request of the host a quit event of its own,
// and the host would neither end nor learn of it. Signals that come meanwhile wait for the
// host's own handling.
std::unique_ptr<display::SDLBackend> openDisplayKeepingHostSignals(std::string* reason)
{
    constexpr int kSignals[] = { SIGINT, SIGTERM };
    sigset_t blocked, previousMask;
    sigemptyset(&blocked);
    for (int signal : kSignals) sigaddset(&blocked, signal);
    ::pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    struct sigaction previous[std::size(kSignals)] {};
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], nullptr, &previous[i]);
    auto backend = display::SDLBackend::open({}, reason);
    for (size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    ::pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    return backend;
}

} // namespace

void VXFilterController::endWaitingRun(const std::shared_ptr<ui::Window>& waiting, int code)
{
    for (auto top = ui::ModalSession::modalWindow(); top; top = ui::ModalSession::modalWindow()) {
        if (!waiting || top == waiting) {
            ui::ModalSession::stopModalWithCode(code);
            return;
        }
        ui::ModalSession::stopModalWithCode(ui::ModalResponse::Abort);
    }
}

namespace {

// How a wait in the waiting window ended.
enum class WindowWait { Ended, Cancelled, NotStarted };

// Shows the waiting window modally and starts Solvane inside that modal run; the run ends
// when that instance ends, or when the user cancels. However the run ends, an instance still
// running is asked to end, as Cancel does: nobody reads what it would hand back.
WindowWait waitInWindow(const std::string& executable, const std::vector<std::string>& arguments, bool showDialog,
                        std::string* error)
{
    // Shared with the delayed launch and the watch on the instance, which may outlive the run.
    struct State {
        std::unique_ptr<Instance> instance;
        std::shared_ptr<base::Timer> watch;
        bool running = true;
        bool cancelled = false;
        bool notStarted = false;
        std::string error;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    // The waiting window, once made: the run to end is its run.
    auto waiting = std::make_shared<std::weak_ptr<ui::Window>>();
    auto endRun = [waiting](int code) { VXFilterController::endWaitingRun(waiting->lock(), code); };

    auto window = VXFilterController::makeWaitingWindow(showDialog, [weak, endRun] {
        auto wait = weak.lock();
        if (!wait || !wait->running) return;
        wait->cancelled = true;
        wait->running = false;
        endRun(ui::ModalResponse::Cancel);
    });

    // A moment after the window is up, so the user sees it before Solvane's own windows.
    auto launch = base::RunLoop::main().scheduleAfter(0.5, [weak, endRun, executable, arguments] {
        auto wait = weak.lock();
        if (!wait || !wait->running) return;
        wait->instance = Instance::start(executable, arguments, false, &wait->error);
        if (!wait->instance) {
            wait->notStarted = true;
            wait->running = false;
            endRun(ui::ModalResponse::Abort);
            return;
        }
        // Only the end of this instance ends the wait.
        wait->watch = base::Timer::scheduled(0.1, true, [weak, endRun](base::Timer& timer) {
            auto current = weak.lock();
            if (!current || !current->running || !current->instance) {
                timer.invalidate();
                return;
            }
            if (!current->instance->hasEnded()) return;
            timer.invalidate();
            current->running = false;
            endRun(ui::ModalResponse::Stop);
        });
    });

    *waiting = window;
    window->makeKeyAndOrderFront();
    ui::ModalSession::runModalForWindow(window);
    base::RunLoop::main().cancel(launch);
    if (state->watch) state->watch->invalidate();
    // The run may have ended without the instance ending: the user's Cancel, or a quit of
    // the display.
    if (state->running) {
        VXLogInfo("The wait for ", VXFilterController::appName(), " ended while it still ran");
        state->cancelled = true;
    }
    state->running = false;
    state->instance.reset();
    window->orderOut();
    window->close();
    if (state->notStarted) {
        *error = state->error;
        return WindowWait::NotStarted;
    }
    return state->cancelled ? WindowWait::Cancelled : WindowWait::Ended;
}

} // namespace

std::string VXFilterController::statusLine(bool showDialog)
{
    return showDialog ? "Plugin started..." : "Plugin started in automatic mode...";
}

std::shared_ptr<ui::Window> VXFilterController::makeWaitingWindow(bool showDialog, std::function<void()> onCancel)
{
    constexpr double width = 360, height = 96, margin = 20;
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, width, height }, ui::WindowStyle::Titled);
    window->setTitle(appName());
    auto content = std::make_shared<ui::View>(ui::Rect { 0, 0, width, height });
    window->setContentView(content);

    auto info = ui::TextField::label(statusLine(showDialog), { margin, height - margin - 22, width - 2 * margin, 22 });
    info->setTag(1);
    content->addSubview(info);

    auto cancel = std::make_shared<ui::Button>(ui::Rect { width - margin - 90, 14, 90, 28 }, "Cancel");
    cancel->setIdentifier("cancel");
    cancel->onAction = [onCancel = std::move(onCancel)](ui::Control&) {
        if (onCancel) onCancel();
    };
    content->addSubview(cancel);
    return window;
}

std::shared_ptr<ui::Control> VXFilterController::controlWithTag(const ui::Window& window, int64_t tag)
{
    std::function<std::shared_ptr<ui::Control>(const ui::View&)> search = [&](const ui::View& view) {
        for (const auto& subview : view.subviews()) {
            if (auto control = std::dynamic_pointer_cast<ui::Control>(subview); control && control->tag() == tag)
                return control;
            if (auto found = search(*subview)) return found;
        }
        return std::shared_ptr<ui::Control> {};
    };
    auto content = window.contentView();
    return content ? search(*content) : nullptr;
}

std::string VXFilterController::appName() { return "SOLVANE"; }

std::string VXFilterController::applicationIdentifier() { return "com.veltrix.solvaneQE"; }

std::string VXFilterController::pluginOwnerArg(const std::string& hostProcessName)
{
    return hostProcessName.find("Elements") != std::string::npos ? "-VXElementsPluginOwner" : "-VXPhotoshopPluginOwner";
}

std::vector<std::string> VXFilterController::launchArguments(const std::string& imagePath, const Request& request)
{
    std::vector<std::string> arguments { imagePath, "-VXPresetPath", request.statePath };
    if (request.title) {
        arguments.push_back("-VXPluginOriginalImageName");
        arguments.push_back(*request.title);
    }
    if (!request.showDialog) arguments.push_back("-VXShouldProcessAutomatically");
    arguments.push_back(pluginOwnerArg(request.hostProcessName));
    arguments.push_back("-VXPluginMode");
    return arguments;
}

bool VXFilterController::saveImage(const gfx::Image& image, const std::string& path, double dpi,
                                   const std::vector<uint8_t>& iccProfile)
{
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::TIFF);
    if (!destination || image.isEmpty()) {
        VXLogError("Cannot write a TIFF to ", path);
        return false;
    }
    gfx::ImageDestinationOptions options;
    options.bitsPerSample = image.format() == gfx::PixelFormat::RGBA8 || image.format() == gfx::PixelFormat::RGBA8Premultiplied
        ? 8
        : 16;
    options.dpi = (dpi > 0 && dpi < 1e6) ? dpi : 72;
    options.iccProfile = iccProfile;
    destination->addImage(image, options);
    if (!destination->finalize()) {
        VXLogError("Cannot finish the TIFF ", path);
        return false;
    }
    return true;
}

bool VXFilterController::addExifFromData(const std::vector<uint8_t>& exif, const std::string& path)
{
    if (exif.empty()) return true;
    // The EXIF block comes from the host document: whatever it holds, a metadata failure
    // must stay inside the hand-over.
    try {
        auto image = Exiv2::ImageFactory::open(path);
        if (!image.get()) return false;
        image->readMetadata();
        Exiv2::ExifData data;
        Exiv2::ExifParser::decode(data, exif.data(), uint32_t(exif.size()));
        for (const char* key : { "Exif.Image.Orientation", "Exif.Thumbnail.Orientation" }) {
            auto entry = data.findKey(Exiv2::ExifKey(key));
            if (entry != data.end()) data.erase(entry);
        }
        image->setExifData(data);
        image->writeMetadata();
        return true;
    } catch (const std::exception& e) {
        VXLogError("Could not copy the EXIF block: ", e.what());
    } catch (...) {
        VXLogError("Could not copy the EXIF block");
    }
    return false;
}

VXFilterController::Result VXFilterController::newFilteredImage(const Request& request)
{
    Result result;
    std::string error;
    HandOverFolder::clearAbandoned();
    // A folder of our own: no other user can guess, replace or read the hand-over files.
    std::unique_ptr<HandOverFolder> folder = HandOverFolder::make(&error);
    if (!folder) {
        VXLogError("Cannot make the hand-over folder: ", error);
        return result;
    }
    const std::string imagePath = folder->path() + "/VelTrixPlugin.tiff";
    const std::string copyPath = folder->path() + "/VelTrixPlugin-original.tiff";

    auto finish = [&](Result value) {
        removeLogged(copyPath);
        removeLogged(imagePath);
        folder.reset();
        return value;
    };

    if (!saveImage(request.image, imagePath, request.dpi, request.iccProfile)) return finish(result);
    addExifFromData(request.exif, imagePath);
    if (!copyExclusively(imagePath, copyPath)) {
        VXLogError("Cannot copy ", imagePath, " to ", copyPath);
        return finish(result);
    }

    const std::optional<FileStamp> handedOver = FileStamp::of(imagePath);

    std::string bundle = ui::Workspace::shared().URLForApplicationWithBundleIdentifier(applicationIdentifier());
    std::string executable = bundle.empty() ? std::string() : base::Bundle(bundle).executablePath();
    if (executable.empty()) {
        VXLogError("Could not find ", appName(), " (", applicationIdentifier(), ")");
        std::make_shared<VXAlert>("Error", "Could not find " + appName() + " on your computer.")->run();
        return finish(result);
    }

    VXLogInfo(statusLine(request.showDialog));
    auto notStarted = [&] {
        VXLogError("Could not launch application: ", error);
        std::make_shared<VXAlert>("Error", "Could not start " + appName() + ".")->run();
        return finish(result);
    };
    bool waited = false;
    // The waiting window needs a display of the plug-in's own, open only while it waits.
    if (!VXAlert::isHeadlessWithoutABackend() && !ui::ModalSession::hasRunner()) {
        std::string reason;
        if (auto backend = openDisplayKeepingHostSignals(&reason)) {
            WindowWait wait = waitInWindow(executable, launchArguments(imagePath, request), request.showDialog, &error);
            backend.reset();
            if (wait == WindowWait::NotStarted)
                return notStarted();
            if (wait == WindowWait::Cancelled) {
                VXLogInfo("The wait for ", appName(), " was cancelled in the waiting window");
                result.outcome = Outcome::Cancelled;
                return finish(result);
            }
            waited = true;
        } else {
            VXLogInfo("No waiting window: ", reason);
        }
    }
    if (!waited) {
        // Without a window the host's thread waits for the instance's end.
        auto instance = Instance::start(executable, launchArguments(imagePath, request), true, &error);
        if (!instance) return notStarted();
        instance->waitForEnd();
    }

    const std::optional<FileStamp> handedBack = FileStamp::of(imagePath);
    if (!handedBack) {
        VXLogError("The hand-over file ", imagePath, " is gone after ", appName(), " ended");
        return finish(result);
    }
    if (handedOver && *handedBack == *handedOver && sameContents(imagePath, copyPath)) {
        VXLogInfo(appName(), " ended without applying an edit");
        result.outcome = Outcome::Cancelled;
        return finish(result);
    }
    auto source = gfx::ImageSource::createWithFile(imagePath);
    gfx::Image edited = source ? source->createImage({}, &error) : gfx::Image {};
    if (edited.isEmpty()) {
        VXLogError("Cannot read the edited image: ", error.empty() ? std::string("not an image") : error);
        return finish(result);
    }
    result.outcome = Outcome::Edited;
    result.image = std::move(edited);
    result.iccProfile = source->iccProfile();
    return finish(result);
}
