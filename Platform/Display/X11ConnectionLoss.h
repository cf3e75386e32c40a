#pragma once

#include <atomic>

typedef struct _XDisplay Display;

namespace display {

// From now on no connection's loss ends the process from the thread that found it: every
// connection the process opens after this (SDL's own among them) fails quietly, and the
// loss shows in x11ConnectionLost. Called on the main thread, before the display opens.
void quietX11ConnectionLoss();

// When the X server goes away (the session ends, the server is killed), Xlib's own answer
// is exit(1) from whichever thread was using the connection. With several connections on
// several threads (the window's, the clipboard's, other applications' input) that is
// several threads running the process's exit handlers at once, beside threads still at
// work: the end of the process crashes. Watched connections fail quietly instead, and
// `lost` tells the code using one to leave it alone from then on: a call that waits for
// the server's events never returns, and Xlib keeps a lost connection locked for the
// thread that found the loss, so a call from any other thread (closing it too) waits for
// ever. The application ends on the main thread (see SDLBackend::wait).
// Installs the process-wide handler the first time (see quietX11ConnectionLoss).
void watchX11ConnectionLoss(Display* display, std::atomic<bool>* lost);

// Whether a connection of this process to the X server was lost (any thread).
bool x11ConnectionLost();

} // namespace display
