// A stand-in for the application in bridge tests. Each run appends to the file named by
// SOLVANE_STANDIN_LOG (tab-separated lines):
//   start <sequence> <pid> <argument 1> <argument 2> ...
//   overlap <sequence>          (another run was still running when this one started)
//   end <sequence> <pid>
// With SOLVANE_STANDIN_GATE naming a folder, a run waits before it ends until the file
// release-<sequence> or release-all appears there (at most 60 seconds).

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace {

void writeAll(int fd, const std::string& text)
{
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ::lseek(fd, 0, SEEK_SET);
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    return text;
}

int countStarts(const std::string& text)
{
    int count = 0;
    size_t position = 0;
    while (position < text.size()) {
        if (text.compare(position, 6, "start\t") == 0) ++count;
        size_t end = text.find('\n', position);
        if (end == std::string::npos) break;
        position = end + 1;
    }
    return count;
}

bool exists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

double now()
{
    timespec time;
    clock_gettime(CLOCK_MONOTONIC, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

void waitForRelease(const std::string& folder, int sequence)
{
    std::string mine = folder + "/release-" + std::to_string(sequence);
    std::string all = folder + "/release-all";
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch >= 0) inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE);
    double deadline = now() + 60;
    while (!exists(mine) && !exists(all) && now() < deadline) {
        if (watch < 0) break;
        pollfd entry { watch, POLLIN, 0 };
        if (::poll(&entry, 1, 1000) > 0) {
            char buffer[4096];
            (void)::read(watch, buffer, sizeof buffer);
        }
    }
    if (watch >= 0) ::close(watch);
}

} // namespace

int main(int argc, char** argv)
{
    // Leave the caller's output streams at once, so nobody reading them waits for this run.
    int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull >= 0) {
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
    }

    const char* logPath = std::getenv("SOLVANE_STANDIN_LOG");
    if (logPath == nullptr || logPath[0] == '\0') return 0;
    int log = ::open(logPath, O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return 1;

    std::string pid = std::to_string(::getpid());
    ::flock(log, LOCK_EX);
    int sequence = countStarts(readAll(log)) + 1;
    std::string line = "start\t" + std::to_string(sequence) + "\t" + pid;
    for (int i = 1; i < argc; ++i) line += "\t" + std::string(argv[i]);
    writeAll(log, line + "\n");
    ::flock(log, LOCK_UN);

    // Held until this process ends.
    int running = ::open((std::string(logPath) + ".running").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (running >= 0 && ::flock(running, LOCK_EX | LOCK_NB) != 0)
        writeAll(log, "overlap\t" + std::to_string(sequence) + "\n");

    if (const char* gate = std::getenv("SOLVANE_STANDIN_GATE"); gate != nullptr && gate[0] != '\0')
        waitForRelease(gate, sequence);

    writeAll(log, "end\t" + std::to_string(sequence) + "\t" + pid + "\n");
    return 0;
}
