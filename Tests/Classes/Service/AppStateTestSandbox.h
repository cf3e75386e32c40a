#pragma once

#include "Clock.h"
#include "FileManager.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "VXSFileManager.h"

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

// Points the container folder, the user folders and the user defaults of the test at a
// private temporary folder, and installs a manual clock.
class AppStateTestSandbox {
public:
    AppStateTestSandbox()
        : m_root(base::FileManager::makeTemporaryDirectory("solvane-appstate-"))
        , m_data("XDG_DATA_HOME", m_root + "/data")
        , m_config("XDG_CONFIG_HOME", m_root + "/config")
    {
        // A fresh identifier makes the container folder be looked up again under the new root.
        static int counter = 0;
        VXSFileManager::configureWithContainerIdentifier("group.solvane.tests." + std::to_string(::getpid()) + "."
                                                         + std::to_string(++counter));
        base::UserDefaults::setStandardPath(m_root + "/defaults.plist");
        base::Clock::setShared(m_clock);
    }

    ~AppStateTestSandbox()
    {
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        base::FileManager::removeItem(m_root);
    }

    const std::string& root() const { return m_root; }
    std::string containerDirectory() const { return VXSFileManager::containerDirectory(); }
    std::string panelsFile() const { return containerDirectory() + "/panels.plist"; }

private:
    class ScopedEnvironment {
    public:
        ScopedEnvironment(const char* name, const std::string& value) : m_name(name)
        {
            if (const char* previous = std::getenv(name))
                m_previous = previous;
            ::setenv(name, value.c_str(), 1);
        }
        ~ScopedEnvironment()
        {
            if (m_previous)
                ::setenv(m_name, m_previous->c_str(), 1);
            else
                ::unsetenv(m_name);
        }

    private:
        const char* m_name;
        std::optional<std::string> m_previous;
    };

    std::string m_root;
    ScopedEnvironment m_data;
    ScopedEnvironment m_config;
    std::shared_ptr<base::ManualClock> m_clock = std::make_shared<base::ManualClock>();
};
