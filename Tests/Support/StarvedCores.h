#pragma once

// A starved machine for tests and benches that must behave under load: the calling thread,
// and every process and thread it starts from now on, on the last few cores it may use now,
// with busy loops beside them; undone when the object goes.

#include <csignal>
#include <vector>
#include <sched.h>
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
        for (int i = 0; i < busyLoops; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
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

private:
    cpu_set_t m_before {};
    bool m_pinned = false;
    std::vector<pid_t> m_loops;
};
