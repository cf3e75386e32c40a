#include "Workspace.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "Task.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace ui {

namespace {

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool bundleHasIdentifier(const std::string& bundlePath, const std::string& identifier)
{
    if (bundlePath.empty() || !base::FileManager::isDirectory(bundlePath)) return false;
    return equalsIgnoringCase(base::Bundle(bundlePath).bundleIdentifier(), identifier);
}

std::string runningExecutable()
{
    std::error_code code;
    auto path = fs::read_symlink("/proc/self/exe", code);
    return code ? std::string() : path.string();
}

// The folders searched for bundles beside the running executable.
std::vector<std::string> foldersBesideExecutable()
{
    std::vector<std::string> folders;
    std::string executable = runningExecutable();
    if (executable.empty()) return folders;
    folders.push_back(fs::path(executable).parent_path().string());
    if (auto bundle = base::Bundle::bundlePathForExecutable(executable); !bundle.empty())
        folders.push_back(fs::path(bundle).parent_path().string());
    return folders;
}

} // namespace

// --- RunningApplication

RunningApplication::RunningApplication(std::string bundlePath, std::string bundleIdentifier,
                                       std::unique_ptr<base::Task> task)
    : m_bundlePath(std::move(bundlePath))
    , m_bundleIdentifier(std::move(bundleIdentifier))
    , m_task(std::move(task))
{
}

RunningApplication::~RunningApplication() = default;

pid_t RunningApplication::processIdentifier() const { return m_task ? m_task->processIdentifier() : -1; }

base::Observation RunningApplication::observeIsTerminated(base::Observable<bool>::Observer observer)
{
    return m_terminated.observe(std::move(observer));
}

void RunningApplication::terminate()
{
    if (m_task) m_task->terminate();
}

void RunningApplication::didTerminate() { m_terminated.set(true); }

// --- Workspace

Workspace& Workspace::shared()
{
    static Workspace workspace;
    return workspace;
}

std::string Workspace::registryPath()
{
    return (fs::path(base::FileManager::applicationSupportDirectory()) / "solvane" / "applications.plist").string();
}

bool Workspace::registerApplication(const std::string& bundlePath, std::string* error)
{
    auto fail = [&](const std::string& message) {
        if (error != nullptr) *error = message;
        return false;
    };
    std::error_code code;
    fs::path absolute = fs::absolute(bundlePath, code);
    if (code) return fail("cannot resolve " + bundlePath + ": " + code.message());
    absolute = absolute.lexically_normal();
    std::string path = absolute.string();
    if (path.size() > 1 && path.back() == '/') path.pop_back();

    std::string identifier = base::Bundle(path).bundleIdentifier();
    if (identifier.empty()) return fail("the bundle at " + path + " has no identifier");

    std::string registry = registryPath();
    base::Value entries = base::Value::Dictionary {};
    if (base::FileManager::fileExists(registry)) {
        std::string readError;
        auto existing = base::PropertyList::fromFile(registry, &readError);
        if (existing && existing->isDictionary()) {
            entries = *existing;
        } else {
            // A damaged registry is rebuilt from this entry; it only caches what bundles say.
            VXLogWarning("replacing unreadable application registry ", registry, ": ",
                         existing ? "not a dictionary" : readError);
        }
    }
    if (entries[identifier].asString() == path) return true;
    entries.set(identifier, path);

    std::string writeError;
    if (!base::FileManager::createDirectory(fs::path(registry).parent_path().string(), true, &writeError))
        return fail(writeError);
    if (!base::PropertyList::writeFile(entries, registry, base::PropertyList::Format::XML, &writeError))
        return fail(writeError);
    return true;
}

std::string Workspace::URLForApplicationWithBundleIdentifier(const std::string& bundleIdentifier) const
{
    if (bundleIdentifier.empty()) return {};

    std::string registry = registryPath();
    if (base::FileManager::fileExists(registry)) {
        auto entries = base::PropertyList::fromFile(registry);
        if (entries && entries->isDictionary()) {
            // The exact key first, then any key equal without regard to case.
            std::string exact = (*entries)[bundleIdentifier].asString();
            if (bundleHasIdentifier(exact, bundleIdentifier)) return exact;
            for (const auto& [key, value] : entries->asDictionary()) {
                if (!equalsIgnoringCase(key, bundleIdentifier)) continue;
                std::string candidate = value.asString();
                if (bundleHasIdentifier(candidate, bundleIdentifier)) return candidate;
            }
        }
    }

    for (const auto& folder : foldersBesideExecutable()) {
        for (const auto& name : base::FileManager::contentsOfDirectory(folder)) {
            if (fs::path(name).extension() != ".app") continue;
            std::string candidate = (fs::path(folder) / name).string();
            if (bundleHasIdentifier(candidate, bundleIdentifier)) return candidate;
        }
    }
    return {};
}

std::shared_ptr<RunningApplication> Workspace::launchApplicationAtURL(const std::string& bundlePath,
                                                                      const LaunchConfiguration& configuration,
                                                                      std::string* error)
{
    auto fail = [&](const std::string& message) -> std::shared_ptr<RunningApplication> {
        if (error != nullptr) *error = message;
        return nullptr;
    };
    if (bundlePath.empty() || !base::FileManager::isDirectory(bundlePath))
        return fail("no application bundle at '" + bundlePath + "'");
    base::Bundle bundle(bundlePath);
    std::string executable = bundle.executablePath();
    if (executable.empty() || ::access(executable.c_str(), X_OK) != 0)
        return fail("the application at '" + bundlePath + "' has no executable");

    std::vector<std::string> arguments { executable };
    arguments.insert(arguments.end(), configuration.arguments.begin(), configuration.arguments.end());
    auto task = std::make_unique<base::Task>(std::move(arguments));
    // A new instance belongs to the desktop, not to the caller's terminal or pipes.
    task->setStandardInput(base::Task::Stream::Null);
    task->setStandardOutput(base::Task::Stream::Null);
    task->setStandardError(base::Task::Stream::Null);
    task->detach();
    base::Task* rawTask = task.get();
    auto application = std::make_shared<RunningApplication>(bundlePath, bundle.bundleIdentifier(), std::move(task));
    std::weak_ptr<RunningApplication> weak = application;
    rawTask->setTerminationHandler([weak](const base::Task::Termination&) {
        if (auto app = weak.lock()) app->didTerminate();
    });
    std::string launchError;
    if (!rawTask->launch(&launchError)) return fail(launchError);
    return application;
}

} // namespace ui
