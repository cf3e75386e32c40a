// DuvoVuzoda: draws the editor's twin cursor while the clone tool is in use, as the editor
// that started it says over their link (see DuvoVuzodaServer.h). Without a display it
// still serves the link and draws nothing.

#include "DuvoVuzodaServer.h"
#include "TwinCursorWindow.h"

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
    // Opened after the link is announced, so the application never waits on the display.
    auto window = duvovuzoda::TwinCursorWindow::open();
    if (window)
        server.setView(window.get());
    else
        VXLogInfo("DuvoVuzoda: no display; the twin cursor is not drawn");
    server.run(stopRequested);
    return 0;
}
