#pragma once

// A starved machine for tests and benches that must behave under load: the calling thread,
// and every process and thread it starts from now on, on a few of the cores it may use now,
// with busy loops beside them; undone when the object goes.
//
// Tests run side by side: each starved machine takes cores no other one holds (from the last
// ones down), so that two of them never pile their loops on one core. When every core is
// taken, it waits until some are given back, but no longer than the wait allowed (a minute
// unless SOLVANE_STARVED_WAIT says how many seconds): then it runs on the cores no other one
// holds, however few, or beside another one's loops when none is free. How long it waited,
// and where it ran when it stopped waiting, goes to standard error: that time is not the
// test's own. Within one ctest run the tests that starve cores share a resource lock, so
// that they queue in ctest rather than in here.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class StarvedCores {
public:
    StarvedCores(int cores, int busyLoops, double waitSeconds = allowedWait())
    {
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0 || cores <= 0)
            return;
        std::vector<int> usable;
        for (int c = CPU_SETSIZE - 1; c >= 0; --c)
            if (CPU_ISSET(c, &m_before))
                usable.push_back(c);
        if (int(usable.size()) < cores)
            return;
        // Groups of `cores` cores from the last one down; the first whose cores no other
        // starved machine holds is taken, or else the first given back within the wait.
        const int groups = int(usable.size()) / cores;
        const auto start = std::chrono::steady_clock::now();
        bool held = false;
        while (!held) {
            for (int group = 0; group < groups && !held; ++group)
                held = hold(usable, group * cores, cores);
            if (!held && errno != EWOULDBLOCK)
                return;
            m_waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!held && m_waited >= waitSeconds)
                break;
            if (!held)
                ::usleep(100000);
        }
        if (!held) {
            // The cores no other starved machine holds, one by one; none free: the first
            // group, beside the loops of the one that holds it.
            for (int i = 0; i < int(usable.size()) && int(m_coreNumbers.size()) < cores; ++i)
                holdOne(usable[i]);
            if (m_coreNumbers.empty())
                for (int i = 0; i < cores; ++i)
                    m_coreNumbers.push_back(usable[i]);
            m_shared = m_locks.size() < m_coreNumbers.size();
        }
        if (m_waited >= 1 || !held)
            std::fprintf(stderr, "starved cores: waited %.1f s for %d free core(s) (not the test's own time)%s%s\n",
                         m_waited, cores, held ? "" : "; runs on ", held ? "" : describeTaken(cores).c_str());
        cpu_set_t last;
        CPU_ZERO(&last);
        for (int c : m_coreNumbers)
            CPU_SET(c, &last);
        const int taken = int(m_coreNumbers.size());
        if (taken == 0 || sched_setaffinity(0, sizeof last, &last) != 0)
            return;
        m_pinned = true;
        m_cores = last;
        for (int i = 0; i < busyLoops; ++i) {
            const pid_t parent = ::getpid();
            const pid_t pid = ::fork();
            if (pid == 0) {
                // A loop never outlives the process that made it, however that one ends.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                volatile unsigned long n = 0;
                for (;;)
                    n = n + 1;
            }
            if (pid > 0)
                m_loops.push_back(pid);
        }
    }
    ~StarvedCores()
    {
        for (pid_t pid : m_loops) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        if (m_pinned)
            sched_setaffinity(0, sizeof m_before, &m_before);
        release();
    }
    StarvedCores(const StarvedCores&) = delete;
    StarvedCores& operator=(const StarvedCores&) = delete;

    // False when the process could not be pinned (no busy loops run then).
    bool isPinned() const { return m_pinned; }
    // Seconds spent waiting for cores another starved machine held.
    double waitedSeconds() const { return m_waited; }
    // Whether it stopped waiting and runs on cores another starved machine holds too.
    bool sharesCores() const { return m_shared; }

    // The seconds a starved machine waits for free cores: SOLVANE_STARVED_WAIT, else a minute.
    static double allowedWait()
    {
        const char* given = std::getenv("SOLVANE_STARVED_WAIT");
        const double seconds = given ? std::atof(given) : 0;
        return seconds > 0 ? seconds : 60;
    }

    // Moves every thread of a process started before onto the same cores (the threads it
    // starts later follow them), at the niceness given (above 0: the busy loops take most of
    // the time, as on a machine busier than the loops alone make it); false when the
    // process or one of its threads could not be moved. It stays there when this object goes.
    bool take(pid_t process, int niceness = 0) const
    {
        if (!m_pinned)
            return false;
        // Twice: a thread started while the first round ran by one not yet moved is moved in
        // the second.
        bool moved = true;
        for (int round = 0; round < 2; ++round) {
            DIR* tasks = ::opendir(("/proc/" + std::to_string(process) + "/task").c_str());
            if (!tasks)
                return false;
            int threads = 0;
            while (dirent* entry = ::readdir(tasks)) {
                const long thread = std::strtol(entry->d_name, nullptr, 10);
                if (thread <= 0)
                    continue;
                ++threads;
                // A thread that ended meanwhile needs no moving.
                moved = ((sched_setaffinity(pid_t(thread), sizeof m_cores, &m_cores) == 0
                          && (niceness == 0 || setpriority(PRIO_PROCESS, id_t(thread), niceness) == 0))
                         || errno == ESRCH)
                    && moved;
            }
            ::closedir(tasks);
            moved = moved && threads > 0;
        }
        return moved;
    }

private:
    // Holds the cores usable[first … first + count - 1] through one lock file each, shared
    // by every process of this user on the machine; all or none. When one is held elsewhere,
    // errno is EWOULDBLOCK.
    bool hold(const std::vector<int>& usable, int first, int count)
    {
        for (int i = first; i < first + count; ++i) {
            if (!holdOne(usable[i])) {
                const int error = errno;
                release();
                errno = error;
                return false;
            }
        }
        return true;
    }
    // Holds one core through its lock file; false (errno set) when it cannot.
    bool holdOne(int core)
    {
        const std::string path
            = "/tmp/solvane-starved-core-" + std::to_string(::getuid()) + "-" + std::to_string(core) + ".lock";
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        int locked = -1;
        if (fd >= 0)
            while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
        if (locked != 0) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            errno = error;
            return false;
        }
        m_locks.push_back(fd);
        m_coreNumbers.push_back(core);
        return true;
    }
    std::string describeTaken(int asked) const
    {
        std::string text = int(m_coreNumbers.size()) == 1 ? "core" : "cores";
        for (size_t i = 0; i < m_coreNumbers.size(); ++i)
            text += (i ? "," : " ") + std::to_string(m_coreNumbers[i]);
        if (m_shared)
            return text + ", beside another starved machine's loops";
        return text + (int(m_coreNumbers.size()) < asked ? ", fewer than asked for" : "");
    }
    void release()
    {
        for (int fd : m_locks)
            ::close(fd);
        m_locks.clear();
        m_coreNumbers.clear();
    }

    cpu_set_t m_before {};
    cpu_set_t m_cores {};
    bool m_pinned = false;
    bool m_shared = false;
    double m_waited = 0;
    std::vector<pid_t> m_loops;
    std::vector<int> m_locks;
    std::vector<int> m_coreNumbers;
};
