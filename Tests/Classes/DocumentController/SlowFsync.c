// A disk that takes seconds for each flush, as a network disk does, for the application
// under test: loaded ahead of the C library (LD_PRELOAD), it makes fsync and fdatasync of
// some paths wait before they flush.
//
// SOLVANE_TEST_SLOW_FSYNC names a control file holding "<seconds> <prefix>". While that
// file exists, each flush of a file or folder whose path starts with the prefix waits that
// long; without it (or without the variable) every flush is the C library's own, at once.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

// How long a flush of fd waits: 0 unless the control file asks for it.
static double delayFor(int fd)
{
    const char* control = getenv("SOLVANE_TEST_SLOW_FSYNC");
    if (!control || !*control)
        return 0;
    const int file = open(control, O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return 0;
    char text[4200];
    const ssize_t length = read(file, text, sizeof text - 1);
    close(file);
    if (length <= 0)
        return 0;
    text[length] = 0;
    char* prefix = NULL;
    const double seconds = strtod(text, &prefix);
    if (!(seconds > 0 && seconds <= 60) || !prefix)
        return 0;
    while (*prefix == ' ')
        ++prefix;
    prefix[strcspn(prefix, "\n")] = 0;
    const size_t prefixLength = strlen(prefix);
    if (prefixLength == 0)
        return 0;

    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4200];
    const ssize_t targetLength = readlink(link, target, sizeof target - 1);
    if (targetLength <= 0)
        return 0;
    target[targetLength] = 0;
    return strncmp(target, prefix, prefixLength) == 0 ? seconds : 0;
}

static void waitFor(double seconds)
{
    struct timespec left;
    left.tv_sec = (time_t)seconds;
    left.tv_nsec = (long)((seconds - (double)left.tv_sec) * 1e9);
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The flush the C library calls `name`, after the wait the control file asks for; errno is
// left as the flush sets it.
static int slowFlush(int fd, const char* name, int (**real)(int))
{
    if (!*real)
        *real = (int (*)(int))dlsym(RTLD_NEXT, name);
    const int saved = errno;
    const double delay = delayFor(fd);
    if (delay > 0)
        waitFor(delay);
    errno = saved;
    return *real ? (*real)(fd) : 0;
}

int fsync(int fd)
{
    static int (*real)(int);
    return slowFlush(fd, "fsync", &real);
}

int fdatasync(int fd)
{
    static int (*real)(int);
    return slowFlush(fd, "fdatasync", &real);
}
