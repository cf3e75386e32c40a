#pragma once

#include "../Service/AppStateTestSandbox.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/Window/VXWindow.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateService.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXKeyboardLayoutSource.h"
#include "Service/Services/VXUnicodeService.h"

#include "Document/DocumentController.h"
#include "Document/Document.h"
#include "Image.h"
#include "Locale.h"
#include "NotificationCenter.h"
#include "UITestEnvironment.h"
#include "VXHistoryManager.h"
#include "VXKavoProcessor.h"
#include "VXSPluginModeManager.h"

#include <memory>
#include <string>
#include <vector>

namespace keytest {

// A document as the shortcut dispatcher sees it: app state, engine processor and history.
class Document : public ui::Document, public VXMainModelProtocol {
public:
    std::shared_ptr<VXAppStateProtocol> appState() override { return state; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return processor; }
    std::shared_ptr<VXHistoryManager> historyManager() override { return history; }
    std::shared_ptr<VXHistoryManager> alternateHistoryManager() const override { return nullptr; }
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>&) override { }
    std::shared_ptr<VXImageProtocol> processedThumbnail() const override { return nullptr; }
    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>&) override { }
    std::string originalImageName() override { return "picture.png"; }
    std::string originalImagePath() const override { return {}; }
    base::Value imageProperties() const override { return {}; }
    bool isDocumentEdited() const override { return false; }
    void setURL(const std::string&) override { }
    void startApp() override { }
    void load(std::function<void()> completion) override
    {
        if (completion)
            completion();
    }
    void showDenoisingProgress() override { }

    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<VXKavoProcessor> processor;
    std::shared_ptr<VXHistoryManager> history;
};

// Takes the keys no shortcut took.
class KeyRecorderView : public ui::View {
public:
    using ui::View::View;
    bool acceptsFirstResponder() const override { return true; }
    void keyDown(const ui::Event&) override { ++keyDowns; }
    int keyDowns = 0;
};

// A shown, key document window with its document, the main menu and a private folder
// for the user defaults, on a manual clock. Standalone, English, US layout unless changed.
class KeyTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        sandbox = std::make_unique<AppStateTestSandbox>();
        base::Clock::setShared(clock);
        VXProgress::resetState();
        VXHistoryManager::setHistoryRootDirectory(sandbox->root() + "/history");
        base::Locale::setLanguageCodeForTesting("en");
        VXKeyboardLayoutSource::shared().selectLayout({ "us", "" });
        VXUnicodeService::sharedInstance()->reset();
        setHost({});
        VXKeyEventService::setBatchProcessingHandler([this] { ++batchWindows; });

        controller = std::make_shared<ui::DocumentController>();
        ui::DocumentController::setShared(controller);
        document = std::make_shared<Document>();
        controller->addDocument(document);

        window = std::make_shared<VXWindow>(ui::Rect(100, 100, 600, 400));
        window->setMinSize({ 400, 300 });
        recorder = std::make_shared<KeyRecorderView>(ui::Rect(0, 0, 600, 400));
        window->setContentView(recorder);
        window->setMainModel(document);
        document->state->setCurrentWindow(window);
        window->makeKeyAndOrderFront();
        window->makeFirstResponder(recorder);

        menu = VXMenu::create("Main");
        VXMenu::setMainMenu(menu);
    }

    void TearDown() override
    {
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        VXKeyEventService::setBatchProcessingHandler({});
        VXKeyEventService::setExtensionBuild(false);
        VXDocument::setPluginModeManager(nullptr);
        base::Locale::setLanguageCodeForTesting(std::nullopt);
        VXKeyboardLayoutSource::shared().selectLayout({ "us", "" });
        VXProgress::resetState();
        VXHistoryManager::setHistoryRootDirectory("");
        window.reset();
        recorder.reset();
        document.reset();
        ui::DocumentController::setShared(nullptr);
        controller.reset();
        sandbox.reset();
        UITestEnvironment::TearDown();
    }

    // Plug-in mode for a host given by its launch flag (empty: standalone).
    void setHost(const std::string& ownerFlag)
    {
        std::vector<std::string> arguments;
        if (!ownerFlag.empty())
            arguments = { ownerFlag, "-VXPluginMode" };
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(arguments));
    }

    // A processor over a small picture, with a history of two steps of which one is undone
    // (so both undo and redo have something to do).
    void giveDocumentAProcessor()
    {
        gfx::Image image(8, 4, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x)
                image.setPixel(x, y, gfx::Color::white(x / 7.0));
        const std::string path = sandbox->root() + "/picture.png";
        ASSERT_TRUE(image.writePNG(path));
        document->processor = VXKavoProcessor::initWithURL(path);
        ASSERT_TRUE(document->processor);
        document->history = std::make_shared<VXHistoryManager>();
        document->processor->setHistoryManager(document->history);
        document->processor->setEditedLayer(document->processor->createLayer());
        for (int i = 0; i < 6 && document->history->levelsOfHistory() < 3; ++i)
            document->processor->createLayer();
        document->history->undo();
        ASSERT_TRUE(document->history->canUndo());
        ASSERT_TRUE(document->history->canRedo());
        document->state->setImageProcessor(document->processor);
    }

    // A key down as the display delivers it to the window; true when a shortcut took it
    // (it never reached the first responder's keyDown).
    bool press(const std::string& charactersIgnoringModifiers, uint16_t keyCode, uint64_t flags,
               std::string characters = {})
    {
        if (characters.empty())
            characters = charactersIgnoringModifiers;
        int before = recorder->keyDowns;
        window->sendEvent(*ui::Event::key(ui::EventType::KeyDown, characters, charactersIgnoringModifiers, keyCode,
                                          flags, window));
        return recorder->keyDowns == before;
    }

    std::unique_ptr<AppStateTestSandbox> sandbox;
    std::shared_ptr<ui::DocumentController> controller;
    std::shared_ptr<Document> document;
    std::shared_ptr<VXWindow> window;
    std::shared_ptr<KeyRecorderView> recorder;
    std::shared_ptr<VXMenu> menu;
    int batchWindows = 0;
};

} // namespace keytest
