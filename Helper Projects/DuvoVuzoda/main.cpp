// DuvoVuzoda: draws the editor's twin cursor while the clone tool is in use. It has no
// display of its own yet, so it keeps the twin cursor's state headless and honours the
// link with the editor that started it (see DuvoVuzodaServer.h).

#include "DuvoVuzodaServer.h"

#include "DistributedNotificationCenter.h"
#include "Log.h"

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void requestStop(int)
{
    stopRequested = 1;
}

} // namespace

int main()
{
    const pid_t parent = getppid();
    // Ends with the application even when the application could not say goodbye.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent || parent <= 1)
        return 1; // the application is already gone

    struct sigaction action {};
    action.sa_handler = requestStop;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    duvovuzoda::Server server(base::DistributedNotificationCenter::runtimeDirectory(), parent);
    std::string error;
    if (!server.start(&error)) {
        VXLogError("DuvoVuzoda cannot start: ", error);
        return 1;
    }
    server.run(stopRequested);
    return 0;
}
