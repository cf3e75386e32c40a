// VXLauncherBridge: the edit plug-in's launcher helper. Starts the editor from the bundle
// given as the last argument, with the arguments before it (an argument vector, no shell),
// stays while the editor runs, and writes "Apply" as its first output line when the editor
// ended by applying the edit ("Cancel" otherwise).
//
// The editor's answer comes as a distributed notification whose object is the session token
// of the launch ("-VXPluginSessionToken"); notifications without that token are ignored.
// A launch without a token gets one here.

#include "Bundle.h"
#include "DistributedNotificationCenter.h"
#include "FileManager.h"
#include "Log.h"
#include "RunLoop.h"
#include "Task.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kSessionTokenArgument = "-VXPluginSessionToken";
const std::string kPluginModeArgument = "-VXPluginMode";
const std::string kOKNotification = "app_termination_ok";
const std::string kCancelNotification = "app_termination_cancel";
// How long an answer posted just before the editor ended may take to arrive.
const double kAnswerGraceSeconds = 2.0;

std::string makeToken()
{
    std::random_device device;
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = device();
        for (int j = 0; j < 8; ++j, word >>= 4)
            token.push_back(digits[word & 0xF]);
    }
    return token;
}

void answer(const char* line)
{
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    if (arguments.empty()) {
        std::fprintf(stderr, "usage: VXLauncherBridge [editor arguments ...] <editor bundle path>\n");
        answer("Cancel");
        return 2;
    }
    const std::string bundlePath = arguments.back();
    arguments.pop_back();

    std::string executable;
    if (base::FileManager::isDirectory(bundlePath))
        executable = base::Bundle(bundlePath).executablePath();
    if (executable.empty() || !base::FileManager::fileExists(executable)) {
        std::fprintf(stderr, "VXLauncherBridge: no editor in %s\n", bundlePath.c_str());
        answer("Cancel");
        return 1;
    }

    std::string token;
    auto at = std::find(arguments.begin(), arguments.end(), kSessionTokenArgument);
    if (at != arguments.end() && at + 1 != arguments.end()) {
        token = *(at + 1);
    } else {
        token = makeToken();
        auto before = std::find(arguments.begin(), arguments.end(), kPluginModeArgument);
        before = arguments.insert(before, kSessionTokenArgument);
        arguments.insert(before + 1, token);
    }

    bool answered = false;
    bool applied = false;
    bool ended = false;
    auto& loop = base::RunLoop::main();
    auto& center = base::DistributedNotificationCenter::defaultCenter();
    // Listen before the editor starts, so that no answer is missed.
    auto ok = center.addObserver(kOKNotification, token, [&](const base::DistributedNotification& n) {
        if (n.object != token || answered)
            return;
        answered = applied = true;
        answer("Apply");
        if (ended)
            loop.stop();
    });
    auto cancel = center.addObserver(kCancelNotification, token, [&](const base::DistributedNotification& n) {
        if (n.object != token || answered)
            return;
        answered = true;
        answer("Cancel");
        if (ended)
            loop.stop();
    });

    std::vector<std::string> command { executable };
    command.insert(command.end(), arguments.begin(), arguments.end());
    base::Task editor(std::move(command));
    // Our standard output carries only the answer line.
    editor.setStandardOutput(base::Task::Stream::Null);
    editor.setTerminationHandler([&](const base::Task::Termination&) {
        ended = true;
        if (answered)
            loop.stop();
        else
            loop.scheduleAfter(kAnswerGraceSeconds, [&] { loop.stop(); });
    });
    std::string error;
    if (!editor.launch(&error)) {
        std::fprintf(stderr, "VXLauncherBridge: cannot start %s: %s\n", executable.c_str(), error.c_str());
        answer("Cancel");
        return 1;
    }
    loop.run();
    if (!answered)
        answer("Cancel");
    return applied ? 0 : 1;
}
