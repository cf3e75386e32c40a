#include "VXTopBarLessWindow.h"

VXTopBarLessWindow::VXTopBarLessWindow(ui::Rect contentRect)
    : ui::Window(contentRect, ui::WindowStyle::Borderless | ui::WindowStyle::Closable
                     | ui::WindowStyle::FullSizeContentView)
{
}
