#include "Common/VXCursorManager.h"

#include "Application.h"
#include "Window.h"

void VXCursorManager::vxSetForView(const ui::CursorPtr& cursor, const ui::View& view, const ui::Event*)
{
    if (!cursor)
        return;
    auto viewWindow = view.window();
    const ui::Point pointer = ui::Event::mouseLocation();
    auto application = ui::Application::shared();
    for (int number : application->windowNumbers()) {
        auto window = application->windowWithWindowNumber(number);
        if (!window || !window->frame().contains(pointer))
            continue;
        // The front-most of our windows under the pointer decides.
        if (viewWindow && number == viewWindow->windowNumber())
            cursor->set();
        return;
    }
}
