#include "Screen.h"

namespace ui {

Screen& Screen::main()
{
    static Screen screen;
    return screen;
}

void Screen::setFrame(Rect frame, Rect visibleFrame)
{
    m_frame = frame;
    m_visibleFrame = visibleFrame;
}

} // namespace ui
