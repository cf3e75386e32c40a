#pragma once

// A starved machine for tests and benches that must behave under load: the calling thread,
// and every process and thread it starts from now on, on the last few cores it may use now,
// with busy loops beside them; undone when the object goes.

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>
#include <dirent.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

class StarvedCores {
public:
    StarvedCores(int cores, int busyLoops)
    {
        if (sched_getaffinity(0, sizeof m_before, &m_before) != 0)
            return;
        cpu_set_t last;
        CPU_ZERO(&last);
        int taken = 0;
        for (int c = CPU_SETSIZE - 1; c >= 0 && taken < cores; --c)
            if (CPU_ISSET(c, &m_before)) {
                CPU_SET(c, &last);
                ++taken;
            }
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
    }
    StarvedCores(const StarvedCores&) = delete;
    StarvedCores& operator=(const StarvedCores&) = delete;

    // False when the process could not be pinned (no busy loops run then).
    bool isPinned() const { return m_pinned; }

    // Moves every thread of a process started before onto the same cores (the threads it
    // starts later follow them), at the niceness given (19: the busy loops take nearly all
    // the time, as on a machine far busier than the loops alone make it); false when the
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
    cpu_set_t m_before {};
    cpu_set_t m_cores {};
    bool m_pinned = false;
    std::vector<pid_t> m_loops;
};
