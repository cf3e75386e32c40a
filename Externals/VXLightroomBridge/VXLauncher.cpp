#include "VXLauncher.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "RunLoop.h"
#include "Task.h"
#include "Workspace.h"

VXLauncher::VXLauncher() = default;

VXLauncher::~VXLauncher() = default;

std::string VXLauncher::targetedAppId() { return "com.veltrix.solvaneQE"; }

std::string VXLauncher::targetedAppURL()
{
    return ui::Workspace::shared().URLForApplicationWithBundleIdentifier(targetedAppId());
}

bool VXLauncher::launchApplicationAtURL(const std::string& appURL, const std::vector<std::string>& arguments,
                                        bool waitUntilFinish, bool silent)
{
    m_terminationObservation.cancel();
    m_application.reset();

    if (silent) {
        std::string executable;
        if (!appURL.empty() && base::FileManager::isDirectory(appURL)) executable = base::Bundle(appURL).executablePath();
        std::vector<std::string> argv { executable };
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        auto task = std::make_unique<base::Task>(std::move(argv));
        std::string error;
        if (executable.empty() || !task->launch(&error)) {
            VXLogError("Error: Could not launch application: ", executable.empty() ? "no executable in " + appURL : error);
            return false;
        }
        if (waitUntilFinish) {
            task->waitUntilExit();
        } else {
            task->detach();
            m_silentTask = std::move(task);
        }
        return true;
    }

    std::string error;
    ui::Workspace::LaunchConfiguration configuration;
    configuration.arguments = arguments;
    m_application = ui::Workspace::shared().launchApplicationAtURL(appURL, configuration, &error);
    if (!m_application) {
        VXLogError("Error: Could not launch application: ", error);
        return false;
    }
    m_terminationObservation = m_application->observeIsTerminated(
        [this](const bool&, const bool& isTerminated) { observeValueForKeyPath(isTerminated); });

    if (waitUntilFinish && !m_application->isTerminated()) {
        m_runLoop = &base::RunLoop::main();
        m_runLoop->run();
        m_runLoop = nullptr;
    }
    return true;
}

void VXLauncher::observeValueForKeyPath(bool isTerminated)
{
    if (isTerminated && m_runLoop != nullptr) m_runLoop->stop();
}
