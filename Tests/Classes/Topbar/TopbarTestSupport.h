#pragma once

#include "../Service/AppStateTestSandbox.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXTopbarProtocol.h"
#include "Application/UserStories/Topbar/VXTopbarToggleButton.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateService.h"
#include "Service/Services/VXInjectorService.h"

#include "Document/Document.h"
#include "Document/DocumentController.h"
#include "Image.h"
#include "Modal/Menu.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "UITestEnvironment.h"
#include "VXHistoryManager.h"
#include "VXKavoProcessor.h"
#include "VXSPluginModeManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace topbartest {

// A document as the top bar sees it: app state, engine processor, its own history manager
// and an alternate one a tool may install.
class Document : public ui::Document, public VXMainModelProtocol {
public:
    std::shared_ptr<VXAppStateProtocol> appState() override { return state; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return processor; }
    std::shared_ptr<VXHistoryManager> historyManager() override { return alternate ? alternate : history; }
    std::shared_ptr<VXHistoryManager> alternateHistoryManager() const override { return alternate; }
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>& manager) override
    {
        alternate = manager;
        base::NotificationCenter::defaultCenter().post(VXMainModelDidChangeAlternateHistoryManagerNotification,
                                                       shared_from_this());
    }
    std::shared_ptr<VXImageProtocol> processedThumbnail() const override { return nullptr; }
    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>&) override { }
    std::string originalImageName() override { return "picture.png"; }
    std::string originalImagePath() const override { return path; }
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
    std::shared_ptr<VXHistoryManager> alternate;
    std::string path;
};

// A top bar made by the panel factory for a document with an engine processor, on a
// manual clock with a private folder for the panel states.
class TopbarTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        sandbox = std::make_unique<AppStateTestSandbox>();
        base::Clock::setShared(clock);
        VXProgress::resetState();
        VXHistoryManager::setHistoryRootDirectory(sandbox->root() + "/history");
        setPluginMode(false);
        {
            // Every panel stored as hidden, so the document's window starts with none.
            auto seed = std::make_shared<VXAppStateService>();
            seed->setPresetsVisible(false, true);
            seed->setAdjustersVisible(false, true);
            seed->setHistogramVisible(false);
            seed->setLayersVisible(false);
        }
        document = std::make_shared<Document>();
    }

    void TearDown() override
    {
        topbar.reset();
        document.reset();
        ui::Menu::setMainMenu(nullptr);
        VXDocument::setPluginModeManager(nullptr);
        VXProgress::resetState();
        VXHistoryManager::setHistoryRootDirectory("");
        sandbox.reset();
        UITestEnvironment::TearDown();
    }

    static void setPluginMode(bool pluginMode)
    {
        std::vector<std::string> arguments;
        if (pluginMode)
            arguments = { "-VXLightroomPluginOwner", "-VXPluginMode" };
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(arguments));
    }

    // A processor over a small picture whose history has three steps, the last undone.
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

    // The top bar as the window controller makes it, its view loaded.
    void makeTopbar()
    {
        auto made = VXInjectorService::makeInstanceByProtocol<VXTopbarProtocol>(document);
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(made);
        ASSERT_TRUE(topbar);
        ASSERT_TRUE(topbar->contentView());
    }

    void transitTo(unsigned mode)
    {
        document->state->transitStart(mode);
        document->state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
        base::RunLoop::main().runUntilIdle();
        ASSERT_EQ(document->state->currentMode(), mode);
    }

    void post(const std::string& name, const base::Value& userInfo = {})
    {
        base::NotificationCenter::defaultCenter().post(name, document->state, userInfo);
        base::RunLoop::main().runUntilIdle();
    }

    std::unique_ptr<AppStateTestSandbox> sandbox;
    std::shared_ptr<Document> document;
    std::shared_ptr<VXTopbarViewController> topbar;
};

} // namespace topbartest
