#include "VirtualDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace displaytest {

VirtualDisplay& VirtualDisplay::shared()
{
    static VirtualDisplay display;
    return display;
}

VirtualDisplay::VirtualDisplay()
{
    int fds[2];
    if (pipe(fds) != 0) {
        m_failure = "no pipe to the X server";
        return;
    }
    pid_t pid = fork();
    if (pid < 0) {
        m_failure = "fork failed";
        close(fds[0]);
        close(fds[1]);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            dup2(devnull, STDIN_FILENO);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-dpi", "96", "-nolisten",
               "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    m_pid = pid;
    // The server writes its display number once it listens; a loaded machine may take a while.
    std::string number;
    for (int waited = 0; waited < 30000;) {
        pollfd p { fds[0], POLLIN, 0 };
        int ready = poll(&p, 1, 250);
        waited += 250;
        if (ready > 0) {
            char buffer[32];
            ssize_t n = read(fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            number.append(buffer, size_t(n));
            if (number.find('\n') != std::string::npos)
                break;
        } else if (ready < 0 && errno != EINTR) {
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            m_pid = -1;
            break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        m_failure = m_pid < 0 ? "Xvfb could not be started (is it installed?)" : "Xvfb did not report a display";
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
            m_pid = -1;
        }
        return;
    }
    m_display = ":" + number;
    setenv("DISPLAY", m_display.c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
}

VirtualDisplay::~VirtualDisplay()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
}

int runProgram(const std::vector<std::string>& argv, std::string* output)
{
    if (argv.empty())
        return -1;
    int fds[2] = { -1, -1 };
    if (output && pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        if (output) {
            dup2(fds[1], STDOUT_FILENO);
            close(fds[0]);
            close(fds[1]);
        }
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (output) {
        close(fds[1]);
        char buffer[4096];
        ssize_t n;
        while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
            output->append(buffer, size_t(n));
        close(fds[0]);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

uint32_t bigEndian32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

int shiftOf(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

std::optional<gfx::Image> readWindowDump(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.size() < 100)
        return std::nullopt;
    auto field = [&](int index) { return bigEndian32(data.data() + 4 * index); };
    uint32_t headerSize = field(0), format = field(2), width = field(4), height = field(5), byteOrder = field(7),
             bitsPerPixel = field(11), bytesPerLine = field(12), redMask = field(14), greenMask = field(15),
             blueMask = field(16), colours = field(19);
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24) || width == 0 || height == 0 || width > 10000
        || height > 10000)
        return std::nullopt;
    size_t offset = size_t(headerSize) + size_t(colours) * 12;
    if (offset + size_t(bytesPerLine) * height > data.size())
        return std::nullopt;
    gfx::Image image(int(width), int(height), gfx::PixelFormat::RGBA8);
    int bytes = int(bitsPerPixel / 8);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = data.data() + offset + size_t(y) * bytesPerLine;
        uint8_t* out = image.mutableRow(int(y));
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t* p = row + size_t(x) * bytes;
            uint32_t pixel = 0;
            for (int b = 0; b < bytes; ++b) {
                int at = byteOrder == 0 ? b : bytes - 1 - b; // 0: least significant byte first
                pixel |= uint32_t(p[at]) << (8 * b);
            }
            out[4 * x + 0] = uint8_t((pixel & redMask) >> shiftOf(redMask));
            out[4 * x + 1] = uint8_t((pixel & greenMask) >> shiftOf(greenMask));
            out[4 * x + 2] = uint8_t((pixel & blueMask) >> shiftOf(blueMask));
            out[4 * x + 3] = 255;
        }
    }
    return image;
}

} // namespace displaytest
