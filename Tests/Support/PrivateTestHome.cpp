// Every test process gets a home and a runtime folder of its own, so tests running side by
// side (or a Solvane the developer is using) never meet in a settings file, a cache index,
// a socket or a lock. Processes a test starts inherit them; the folder goes when the test
// process that made it ends.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string& sandboxRoot()
{
    static std::string* root = new std::string; // read at exit, after static destruction
    return *root;
}

pid_t creator = 0;

void removeSandbox()
{
    if (::getpid() != creator || sandboxRoot().empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(sandboxRoot(), ignored);
}

// Runs before any other static initialiser of the test executable.
__attribute__((constructor(101))) void makePrivateHome()
{
    if (std::getenv("SOLVANE_TEST_SANDBOX"))
        return; // started by a test: keep the folders of the test that started it
    char pattern[] = "/tmp/solvane-test-XXXXXX";
    if (!::mkdtemp(pattern))
        return;
    const std::string root = pattern;
    const std::string home = root + "/home";
    const std::string runtime = root + "/run";
    if (::mkdir(home.c_str(), 0700) != 0 || ::mkdir(runtime.c_str(), 0700) != 0)
        return;
    sandboxRoot() = root;
    creator = ::getpid();
    std::atexit(removeSandbox);
    ::setenv("SOLVANE_TEST_SANDBOX", root.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("SOLVANE_RUNTIME_DIR", (runtime + "/solvane").c_str(), 1);
    // No session bus answers there: nothing a test does reaches the developer's desktop.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + runtime + "/bus").c_str(), 1);
}

} // namespace
