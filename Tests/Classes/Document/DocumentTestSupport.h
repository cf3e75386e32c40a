#pragma once

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Document/DocumentController.h"
#include "FileManager.h"
#include "Image.h"
#include "Modal/Alert.h"
#include "Modal/OpenPanel.h"
#include "Modal/SavePanel.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "TestPaths.h"
#include "UITestEnvironment.h"
#include "UserDefaults.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXSFileManager.h"
#include "VXSPluginModeManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// A document test: manual clock and fresh application (UITestEnvironment), a private
// folder for user defaults, containers and history, a standalone plug-in manager, a plain
// document controller, and every alert recorded and answered by `alertAnswer`.
class DocumentTest : public UITestEnvironment {
protected:
    struct RecordedAlert {
        std::string message;
        std::string informative;
        std::vector<std::string> buttons;
    };

    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-document-");
        setEnv("XDG_DATA_HOME", root + "/data");
        setEnv("XDG_CONFIG_HOME", root + "/config");
        setEnv("XDG_CACHE_HOME", root + "/cache");
        static int counter = 0;
        VXSFileManager::configureWithContainerIdentifier("group.solvane.doctests." + std::to_string(::getpid()) + "."
                                                         + std::to_string(++counter));
        base::UserDefaults::setStandardPath(root + "/defaults.plist");
        base::FileManager::createDirectory(root + "/history", true);
        VXHistoryManager::setHistoryRootDirectory(root + "/history");
        VXProgress::resetState();
        VXDocument::setPluginModeManager(std::make_shared<VXSPluginModeManager>(std::vector<std::string> {}));
        VXDocument::setPluginInstallationCheck([this](const ui::WindowPtr&) { ++installationChecks; });
        VXDocument::setPresetInstaller({});
        VXDocument::setOnboardingAlreadyShownProvider({});
        controller = std::make_shared<ui::DocumentController>();
        ui::DocumentController::setShared(controller);
        ui::Alert::setTestResponder([this](const ui::Alert& alert) {
            RecordedAlert r { alert.messageText(), alert.informativeText(), {} };
            for (const auto& b : alert.buttons())
                r.buttons.push_back(b->title());
            alerts.push_back(r);
            return alertAnswer;
        });
        ui::OpenPanel::setTestResponder([this](const ui::OpenPanel&) {
            ++openPanels;
            return std::vector<std::string> {};
        });
    }

    void TearDown() override
    {
        for (auto doc : std::vector<ui::DocumentPtr>(controller->documents()))
            doc->close();
        base::RunLoop::main().removeAllWork();
        ui::Alert::setTestResponder(nullptr);
        ui::OpenPanel::setTestResponder(nullptr);
        ui::SavePanel::setTestResponder(nullptr);
        VXDocument::setPluginModeManager(nullptr);
        VXDocument::setPluginInstallationCheck({});
        VXDocument::setPresetInstaller({});
        VXDocument::setOnboardingAlreadyShownProvider({});
        ui::DocumentController::setShared(nullptr);
        VXProgress::resetState();
        VXHistoryManager::setHistoryRootDirectory("");
        for (auto& [name, value] : savedEnv) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    void setEnv(const std::string& name, const std::string& value)
    {
        const char* previous = std::getenv(name.c_str());
        savedEnv.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    // As waitFor, but lets animations run on the manual clock too: transits out of a tool
    // mode wait for the option bar's panel to fade out.
    bool waitForAnimated(const std::function<bool()>& done, double limitSeconds = 60)
    {
        return waitFor(done, limitSeconds, [this] { clock->advance(0.05); });
    }

    // Runs engine deliveries and animations until the document rests in the mode.
    bool settleIn(const std::shared_ptr<VXDocument>& doc, unsigned mode)
    {
        auto state = doc->appState();
        return waitForAnimated([&] { return state->currentMode() == mode && state->transitStep() == 0; });
    }

    // Runs the main loop until done() holds; engine work runs on worker threads and
    // reaches the loop through posted closures. Fails instead of hanging.
    // `betweenPasses` runs after each pass that did not finish.
    static bool waitFor(const std::function<bool()>& done, double limitSeconds = 60,
                        const std::function<void()>& betweenPasses = {})
    {
        auto start = std::chrono::steady_clock::now();
        for (;;) {
            base::RunLoop::main().runUntilIdle();
            if (done())
                return true;
            if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > limitSeconds)
                return false;
            if (betweenPasses)
                betweenPasses();
            std::this_thread::yield();
        }
    }

    // A document for an image as the document controller makes one: registered, given the
    // path, given its window; the load starts on the next pass of the loop.
    std::shared_ptr<VXDocument> makeDocument(const std::string& path)
    {
        auto doc = std::make_shared<VXDocument>();
        controller->addDocument(doc);
        doc->setURL(path);
        doc->makeWindowControllers();
        doc->showWindows();
        return doc;
    }

    // Opens the image and waits until it loaded or the document closed.
    std::shared_ptr<VXDocument> openImage(const std::string& path)
    {
        auto doc = makeDocument(path);
        bool settled = waitFor([&] { return doc->isClosed() || (doc->imageProcessor() && !doc->isLoading()
                                                                   && doc->appState()->currentMode() == kVXModeMain); });
        EXPECT_TRUE(settled) << path;
        return doc;
    }

    std::string writePNG(int width, int height, const std::string& name)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = uint8_t(x * 255 / std::max(1, width - 1));
                p[1] = uint8_t(y * 255 / std::max(1, height - 1));
                p[2] = 128;
                p[3] = 255;
            }
        std::string path = root + "/" + name;
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }

    std::string root;
    std::shared_ptr<ui::DocumentController> controller;
    std::vector<RecordedAlert> alerts;
    int alertAnswer = 0;
    int openPanels = 0;
    int installationChecks = 0;
    std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv;
};
