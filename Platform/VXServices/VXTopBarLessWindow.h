#pragma once

#include "Window.h"

// The services component's window without a title bar: its content fills the whole frame,
// it is dragged by its background (views that answer mouseDownCanMoveWindow), and it can
// still become key and main, so its buttons and fields work as in any window.
class VXTopBarLessWindow : public ui::Window {
public:
    explicit VXTopBarLessWindow(ui::Rect contentRect = { 0, 0, 400, 300 });

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
};
