#pragma once

#include "../Document/DocumentTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"

// A document test that looks at the editing window: its window controller and main view.
class MainWindowTest : public DocumentTest {
protected:
    static std::shared_ptr<VXWindowController> windowControllerOf(const std::shared_ptr<VXDocument>& doc)
    {
        if (!doc || doc->windowControllers().empty())
            return nullptr;
        return std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
    }

    static std::shared_ptr<VXMainViewController> mainViewOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = windowControllerOf(doc);
        return wc ? std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController()) : nullptr;
    }

    // Runs the loop and moves the manual clock until no animation is left.
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // An empty document in its window, as the application makes the welcome window.
    std::shared_ptr<VXDocument> makeWelcomeDocument()
    {
        auto doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        doc->makeWindowControllers();
        doc->showWindows();
        base::RunLoop::main().runUntilIdle();
        finishAnimations();
        return doc;
    }
};
