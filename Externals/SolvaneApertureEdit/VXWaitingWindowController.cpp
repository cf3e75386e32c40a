#include "VXWaitingWindowController.h"

#include "Window.h"

std::shared_ptr<VXWaitingWindowController> VXWaitingWindowController::controller()
{
    auto controller = std::make_shared<VXWaitingWindowController>();
    controller->setWindow(std::make_shared<ui::Window>(ui::Rect { 0, 0, 360, 120 }, ui::WindowStyle::Titled));
    controller->windowDidLoad();
    return controller;
}

void VXWaitingWindowController::windowDidLoad()
{
    if (auto window = this->window())
        window->setTitle("Solvane");
}
