#pragma once

// A stand-in for the host's side of an edit session: an API manager that hands out a fake
// edit manager, which counts how the session ended. Also a private setting for the processes
// a session starts: a runtime folder for the distributed notifications, and home folders.

#include "ApertureEditInterface.h"
#include "DistributedNotificationCenter.h"
#include "FileManager.h"
#include "RunLoop.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FakeEditManager : public ApertureEditManager {
public:
    std::vector<std::string> selectedVersionIds() override { return selected; }
    std::vector<VersionEntry> editableVersionsOfVersions(const std::vector<std::string>& ids, bool stack) override
    {
        askedVersions = ids;
        askedStackWithOriginal = stack;
        return entries;
    }
    std::string pathOfEditableFileForVersion(const std::string& id) override
    {
        auto found = editablePaths.find(id);
        return found == editablePaths.end() ? std::string() : found->second;
    }
    void endEditSession() override { ++ended; }
    void cancelEditSession() override { ++cancelled; }

    std::vector<std::string> selected;
    std::vector<VersionEntry> entries;
    std::map<std::string, std::string> editablePaths;
    std::vector<std::string> askedVersions;
    bool askedStackWithOriginal = false;
    int ended = 0;
    int cancelled = 0;
};

class FakeAPIManager : public ApertureAPIManager {
public:
    explicit FakeAPIManager(std::shared_ptr<FakeEditManager> manager)
        : editManager(std::move(manager))
    {
    }
    std::shared_ptr<base::Object> apiForProtocol(const std::string& name) override
    {
        return name == kApertureEditManagerProtocol ? editManager : nullptr;
    }
    std::shared_ptr<FakeEditManager> editManager;
};

// Sets environment variables for the test's lifetime (the processes it starts inherit them)
// and puts the old values back.
class ScopedEnvironment {
public:
    void set(const std::string& name, const std::optional<std::string>& value)
    {
        if (!m_saved.count(name)) {
            const char* old = std::getenv(name.c_str());
            m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
    ~ScopedEnvironment()
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    std::map<std::string, std::optional<std::string>> m_saved;
};

// Runs the main run loop until done() holds or timeoutSeconds have passed; answers done().
inline bool runUntil(const std::function<bool()>& done, double timeoutSeconds = 60)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!done() && std::chrono::steady_clock::now() < deadline)
        base::RunLoop::main().runFor(0.02);
    return done();
}
