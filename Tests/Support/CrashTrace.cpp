// Every test process prints where it was when it crashed, before dying of the same signal:
// a crash that happens once in thousands of runs (often while the process ends, after
// its tests passed) then leaves more than "SEGFAULT" behind. The frames of the test
// executable show as offsets for addr2line.

#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <initializer_list>
#include <unistd.h>

namespace {

void printTrace(int signal)
{
    const char* name = strsignal(signal);
    const char head[] = "\n*** test process caught signal: ";
    [[maybe_unused]] ssize_t n = write(STDERR_FILENO, head, sizeof head - 1);
    n = write(STDERR_FILENO, name, strlen(name));
    n = write(STDERR_FILENO, "\n", 1);
    void* frames[64];
    const int count = backtrace(frames, 64);
    backtrace_symbols_fd(frames, count, STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

const bool installed = [] {
    void* warmUp[1];
    backtrace(warmUp, 1); // loads what backtrace needs now, not inside the handler
    struct sigaction action {};
    action.sa_handler = printTrace;
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : { SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL })
        sigaction(signal, &action, nullptr);
    return true;
}();

} // namespace
