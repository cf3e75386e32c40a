#pragma once

#include "Observable.h"
#include "Value.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

namespace base {

struct DistributedNotification {
    std::string name;
    std::string object; // may be empty
    Value userInfo;     // a dictionary, or null
};

// Notifications between processes of the same user.
//
// Every center with observers listens on its own socket file, dnc-<pid>-<random>.sock, in
// the runtime folder (only the user may enter it). Posting connects to every such socket
// there, this process's included, and sends one message; sockets nobody listens on any
// more are removed. A receiver takes a message only from a peer of its own user id (the
// socket's peer credentials), reads it on a background thread and delivers it to the
// matching observers on the main run loop. The listener serves every connection at once
// with non-blocking reads, and a message must arrive whole within two seconds of its
// connection: a slow or silent peer costs only its own message. A message is at most kMaximumMessageSize bytes;
// userInfo travels as a binary property list. Malformed messages are dropped and logged.
class DistributedNotificationCenter {
public:
    using Handler = std::function<void(const DistributedNotification&)>;
    static constexpr std::size_t kMaximumMessageSize = 1 << 20;

    // The center in the user's runtime folder.
    static DistributedNotificationCenter& defaultCenter();

    // A center in folder (tests use a private temporary folder).
    explicit DistributedNotificationCenter(std::string folder);
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

    // False when nothing could be sent: an empty name, userInfo that is neither null nor a
    // dictionary a property list can hold, a message too large, or no usable folder.
    bool postNotificationName(const std::string& name, const std::string& object = {},
                              const Value& userInfo = {});

    // Observes notifications of name (empty: every name) about object (empty: any object).
    // The center listens while it has observers.
    [[nodiscard]] Observation addObserver(const std::string& name, const std::string& object, Handler handler);

    // SOLVANE_RUNTIME_DIR if set; else the folder "solvane" in XDG_RUNTIME_DIR when that
    // names an existing folder; else the folder "solvane-<uid>" in /tmp. The last two are
    // chosen by privateFolderIn.
    static std::string runtimeDirectory();

    // The folder `name` in parent when it is, or can be made, a private folder of this user:
    // owned by it, open to no one else, not a link. Another user can create that name
    // first, so otherwise the first of name.1 .. name.<kAlternativeFolders> that is or can be
    // made private is used, and failing those a new folder with a random name; the choice is
    // logged. Empty when no folder can be made.
    static std::string privateFolderIn(const std::string& parent, const std::string& name);
    static constexpr int kAlternativeFolders = 16;

    // Replaces the peer credential lookup (given the connected socket, answers the peer's
    // user id) so a test can present a peer of another user. Empty restores SO_PEERCRED.
    void setPeerUidProviderForTesting(std::function<uid_t(int socket)> provider);

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace base
