#pragma once

#include <csignal>
#include <optional>
#include <string>
#include <sys/types.h>

// The twin-cursor helper's side of its link with the editor.
//
// The helper listens on a local socket named "HZK4518WRN.com.veltrix.solvaneQE.<pid>" in
// the user's private runtime folder, announces itself with the distributed notification
// "DuvoVuzodaAppDidFinishLaunching" (object: its pid in decimal) and then takes one
// connection: only from a process of its own user that is its parent (the application
// that started it). Over it come text lines, one change each:
//     parentPid <pid>         (first; must be the connected process itself)
//     hidden 0|1
//     offset <x> <y>
//     frozen 0|1
//     frozenPosition <x> <y>
//     terminate
// The helper quits on "terminate", when the connection closes, or when its parent is gone.
namespace duvovuzoda {

inline constexpr const char* kDidFinishLaunchingNotification = "DuvoVuzodaAppDidFinishLaunching";
inline constexpr const char* kConnectionNameFormat = "HZK4518WRN.com.veltrix.solvaneQE.";
// Longest line accepted; a longer one ends the connection.
inline constexpr size_t kMaximumLineLength = 256;
// Coordinates beyond this are no screen position.
inline constexpr double kMaximumCoordinate = 1e7;

// "HZK4518WRN.com.veltrix.solvaneQE.<pid>".
std::string connectionName(pid_t pid);

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// What the helper shows.
struct TwinCursorState {
    std::optional<pid_t> parentPid;
    bool hidden = false;
    Point offset;
    bool frozen = false;
    Point frozenPosition;
    bool terminate = false;
};

// What shows the twin cursor. The server hands it every change of the state and waits on
// its events together with the link's, so one thread does both.
class TwinCursorView {
public:
    virtual ~TwinCursorView() = default;
    // Watched for events (-1: none).
    virtual int fileDescriptor() const = 0;
    // The longest wait before processEvents must run again; -1: only when the descriptor
    // has something.
    virtual int timeoutMilliseconds() const = 0;
    // The state changed.
    virtual void show(const TwinCursorState& state) = 0;
    // Handles whatever arrived (also what is already queued) and sends what is pending.
    // Runs before every wait.
    virtual void processEvents() = 0;
};

// Applies one line to state. False (and state unchanged) for a malformed line, a value
// out of range, or a parentPid other than expectedParent or not coming first.
bool applyLine(const std::string& line, TwinCursorState& state, pid_t expectedParent);

class Server {
public:
    // folder: the private runtime folder; parent: the process allowed to connect.
    Server(std::string folder, pid_t parent);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Makes the socket and announces it. False (and error) when it cannot.
    bool start(std::string* error = nullptr);
    // Serves until a quit reason: "terminate", the connection closed, the parent gone or
    // stop set (a signal). Returns why it ended.
    std::string run(volatile std::sig_atomic_t& stop);

    // What draws the twin cursor; none (headless) by default. Not owned.
    void setView(TwinCursorView* view) { m_view = view; }

    const TwinCursorState& state() const { return m_state; }
    const std::string& socketPath() const { return m_socketPath; }

private:
    bool parentIsGone() const;
    void acceptConnection();
    // False when the connection must end.
    bool readFromClient();
    void trace(const std::string& line) const;

    std::string m_folder;
    pid_t m_parent;
    std::string m_socketPath;
    int m_listener = -1;
    int m_client = -1;
    std::string m_buffer;
    TwinCursorState m_state;
    std::string m_tracePath;
    TwinCursorView* m_view = nullptr;
};

} // namespace duvovuzoda
