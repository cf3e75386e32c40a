#pragma once

#include "Document/WindowController.h"

#include <memory>

// The window the plug-in hands the host as its edit window while the editor runs.
class VXWaitingWindowController_A5340B54148A4ECB93193E6DF6A875CF : public ui::WindowController {
public:
    // A controller with its window loaded, titled "Solvane".
    static std::shared_ptr<VXWaitingWindowController_A5340B54148A4ECB93193E6DF6A875CF> controller();

    void windowDidLoad();
};

using VXWaitingWindowController = VXWaitingWindowController_A5340B54148A4ECB93193E6DF6A875CF;
