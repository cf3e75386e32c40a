#pragma once

#include "Window.h"

#include <functional>
#include <optional>

namespace ui {

// Shows windows as sheets of other windows (Window::beginSheet / endSheet) and keeps the
// rule that a window with a sheet takes no key equivalents: keys aimed at it are refused
// when they carry Command or Control, and go to the sheet otherwise.
class SheetPresenter {
public:
    static void beginSheet(const WindowPtr& parent, const WindowPtr& sheet, std::function<void(int returnCode)> completion = {});
    // Ends the sheet on whatever window it hangs from.
    static void endSheet(const WindowPtr& sheet, int returnCode);
    // Ends the sheet with the code `answer` gives, on the next turn of the run loop (as a
    // person answers once the sheet shows), if it still hangs from a window then and the
    // answer is not empty. Scripted answers in tests come this way.
    static void endSheetOnNextTurn(const WindowPtr& sheet, std::function<std::optional<int>()> answer);
    // Installs the key rule in the application (once; again after the application's
    // monitors were reset). beginSheet and the main menu install it.
    static void installKeyEquivalentGuard();
    static bool isKeyEquivalentGuardInstalled();
};

} // namespace ui
