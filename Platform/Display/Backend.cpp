#include "Backend.h"

#include "Application.h"
#include "HeadlessBackend.h"
#include "ImagePNGFast.h"
#include "Log.h"
#include "RunLoop.h"
#include "SDLBackend.h"
#include "Window.h"

#include <cstdlib>

namespace display {

Backend::Backend(LaunchOptions options)
    : m_options(std::move(options))
{
}

Backend::~Backend() = default;

std::unique_ptr<Backend> Backend::start(const LaunchOptions& options)
{
    std::string unusable;
    if (!options.headless && options.error.empty()) {
        std::string reason;
        if (auto screen = SDLBackend::open(options, &reason))
            return screen;
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY" })
            if (const char* value = std::getenv(name); value && *value)
                unusable = reason;
        if (unusable.empty())
            VXLogInfo("no display (", reason, "); running headless");
    }
    auto headless = std::make_unique<HeadlessBackend>(options);
    headless->m_unusableDisplay = std::move(unusable);
    return headless;
}

std::unique_ptr<Backend> Backend::start(int argc, const char* const* argv)
{
    return start(LaunchOptions::parse(argc, argv));
}

std::unique_ptr<Backend> Backend::start(const std::vector<std::string>& argv)
{
    return start(LaunchOptions::parse(argv));
}

int Backend::run()
{
    if (!m_options.error.empty()) {
        VXLogError(m_options.error);
        return 2;
    }
    ui::Application::shared()->run();
    return m_exitCode;
}

bool Backend::writeSnapshot(const std::string& path)
{
    auto app = ui::Application::shared();
    ui::WindowPtr window = app->keyWindow();
    if (!window)
        window = app->mainWindow();
    if (!window && !app->windows().empty())
        window = app->windows().front();
    if (!window) {
        VXLogError("no window to take a snapshot of");
        return false;
    }
    gfx::Image image = window->snapshot();
    if (image.isEmpty() || !gfx::writePNGFast(image, path)) {
        VXLogError("could not write the snapshot to ", path);
        return false;
    }
    return true;
}

void Backend::runLoopWillWait()
{
    if (!m_options.snapshotPath || m_snapshotDone || base::RunLoop::main().hasWorkDue())
        return;
    auto app = ui::Application::shared();
    if (!app->isLaunched() || !app->isRunning())
        return;
    m_snapshotDone = true;
    m_exitCode = writeSnapshot(*m_options.snapshotPath) ? 0 : 1;
    app->terminate();
    // A delegate that holds on to the application does not keep a snapshot run alive.
    app->stop();
}

} // namespace display
