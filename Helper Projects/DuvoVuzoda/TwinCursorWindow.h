#pragma once

#include "DuvoVuzodaServer.h"
#include "TwinCursorPlacement.h"

#include <chrono>
#include <memory>

typedef struct _XDisplay Display;

namespace duvovuzoda {

// The twin cursor on an X display: a small borderless window that the window manager
// leaves alone (override-redirect), cut to the cursor's outline with the Shape extension
// (no compositor needed) and with an empty input shape, so clicks and the pointer pass
// through it and it never takes the focus. It follows the pointer at the offset, or
// stays at the frozen position, and is unmapped while hidden.
//
// While the twin cursor follows the pointer, XInput2 raw motion events say at once when
// the pointer moved; the pointer is also asked every kWarpCheckMilliseconds, for moves no
// device made (a program warping it). Without XInput2 it is asked every kPollMilliseconds.
// Hidden or frozen, nothing is asked. A window mapped or restacked over the twin cursor is
// covered again.
class TwinCursorWindow final : public TwinCursorView {
public:
    static constexpr int kPollMilliseconds = 20;
    static constexpr int kWarpCheckMilliseconds = 100;
    // The shortest time between two raises over windows stacked above the twin cursor.
    static constexpr int kRaiseMilliseconds = 100;
    // The window's name, for whoever looks at the screen.
    static constexpr const char* kWindowName = "DuvoVuzoda";

    // Opens the display DISPLAY names; null when there is none or the Shape extension is
    // missing (the helper then runs headless).
    static std::unique_ptr<TwinCursorWindow> open();
    ~TwinCursorWindow() override;
    TwinCursorWindow(const TwinCursorWindow&) = delete;
    TwinCursorWindow& operator=(const TwinCursorWindow&) = delete;

    int fileDescriptor() const override;
    int timeoutMilliseconds() const override;
    void show(const TwinCursorState& state) override;
    void processEvents() override;

private:
    explicit TwinCursorWindow(Display* display);
    bool create();
    bool following() const { return !m_state.hidden && !m_state.frozen; }
    // Asks for raw motion events only while the twin cursor follows the pointer.
    void selectMotion(bool on);
    void readScreenSize();
    // Moves, maps or unmaps the window as the state and the pointer say.
    void place();

    Display* m_display;
    unsigned long m_window = 0;
    int m_size = 0; // the window's side in pixels; the cursor's centre is its middle
    int m_inputOpcode = -1;
    bool m_randr = false; // monitors can be asked for
    int m_randrEventBase = 0;
    bool m_motionSelected = false;
    ScreenGeometry m_screen;
    TwinCursorState m_state;
    bool m_mapped = false;
    PixelPoint m_origin { -1, -1 };
    std::chrono::steady_clock::time_point m_lastPlaced;
    bool m_raisePending = false;
    std::chrono::steady_clock::time_point m_lastRaised;
};

} // namespace duvovuzoda
