#pragma once

#include "Image.h"

#include <optional>
#include <string>
#include <vector>

namespace displaytest {

// A virtual X server of this test process's own, on a free display number (the server
// picks it and reports it back), so test processes running side by side never share
// one. Started on first use, stopped when the process ends. DISPLAY points at it.
class VirtualDisplay {
public:
    static VirtualDisplay& shared();

    bool isRunning() const { return !m_display.empty(); }
    // Why it could not be started (empty when it runs).
    const std::string& failure() const { return m_failure; }
    const std::string& display() const { return m_display; }

private:
    VirtualDisplay();
    ~VirtualDisplay();

    int m_pid = -1;
    std::string m_display;
    std::string m_failure;
};

// Runs a program (no shell) with the environment as it is; returns its exit status, or
// -1 when it could not be run. Its standard output goes to *output when given.
int runProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// Reads an X window dump (xwd) of a 24- or 32-bit true-colour visual as opaque RGBA.
std::optional<gfx::Image> readWindowDump(const std::string& path);

} // namespace displaytest

namespace displaytest {

// Puts each named key symbol ("eacute", ...) on a free key of the server's keyboard, as a
// keyboard layout with those letters would, unless a key already types it. Typing tools
// that map a spare key only for the moment of one key press race with the application
// reading the keymap; a fixed layout does not. Returns false when the server refused.
bool addKeysToKeyboard(const std::vector<std::string>& keysymNames);

} // namespace displaytest

namespace displaytest {

// Drags files from a program of its own onto an X window with the X drag-and-drop
// protocol, as a file manager does: enter, position at the pointer's place (root
// coordinates in pixels), drop, hand over the file list as text/uri-list, and wait for
// the target to finish. Runs its own connection; call it from a thread other than the
// one that runs the target's event loop. Returns an empty string on success, else what
// went wrong.
std::string dragFilesOnto(unsigned long targetWindow, int rootX, int rootY, const std::vector<std::string>& paths,
                          double timeoutSeconds);

} // namespace displaytest

namespace displaytest {

// The pointer shape the X server shows now (ARGB pixels, rows top-down), with its hot spot.
struct PointerShape {
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<uint32_t> pixels;
};
std::optional<PointerShape> currentPointerShape();

} // namespace displaytest

namespace displaytest {

// Sets the desktop's text density (the Xft.dpi resource) programs read when they
// connect; 0 removes it.
bool setDesktopDPI(int dpi);

} // namespace displaytest

namespace displaytest {

// Waits until the X server has the pointer on pixel (x, y) of the window with no button
// held: every event of the way there has been sent to the clients by then. False when it
// is not there within timeoutSeconds.
bool waitForPointerAt(unsigned long window, int x, int y, double timeoutSeconds);

} // namespace displaytest
