#pragma once

#include "../../Service/AppStateTestSandbox.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramDocumentProtocol.h"
#include "Service/Services/VXAppStateService.h"

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "Event.h"
#include "Image.h"
#include "Modal/Alert.h"
#include "RunLoop.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace sidepaneltest {

// The largest difference of one colour channel between two pictures of one size (1 when
// their sizes differ).
inline double maxDifference(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty())
        return 1;
    double worst = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x) {
            gfx::Color p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({ worst, std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue()), std::abs(p.alpha() - q.alpha()) });
        }
    return worst;
}

// A document as the side panel sees it: an app state, an engine processor with its history,
// a processed thumbnail.
class Document : public base::Object, public VXMainModelProtocol, public VXHistogramDocumentProtocol {
public:
    std::shared_ptr<VXAppStateProtocol> appState() override { return state; }
    std::shared_ptr<VXAppStateProtocol> appState() const override { return state; }
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return processor; }
    std::shared_ptr<VXHistoryManager> historyManager() override { return processor ? processor->historyManager() : nullptr; }
    std::shared_ptr<VXHistoryManager> alternateHistoryManager() const override { return nullptr; }
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>&) override { }
    std::shared_ptr<VXImageProtocol> processedThumbnail() const override { return thumbnail; }
    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& image) override { thumbnail = image; }
    base::ObjectPtr notificationObject() const override { return std::const_pointer_cast<base::Object>(shared_from_this()); }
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
    void showDenoisingProgress() override { ++denoisingTitles; }

    std::shared_ptr<VXAppStateService> state = std::make_shared<VXAppStateService>();
    std::shared_ptr<VXKavoProcessor> processor;
    std::shared_ptr<VXImageProtocol> thumbnail;
    int denoisingTitles = 0;
};

// A document over a small picture (loaded for real), a manual clock, a private container
// folder and a shown key window.
class SidePanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        sandbox = std::make_unique<AppStateTestSandbox>();
        base::Clock::setShared(nullptr);
        gfx::Image image(60, 40, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x)
                image.setPixel(x, y, gfx::Color(x / 60.0, y / 40.0, 0.5, 1));
        ASSERT_TRUE(image.writePNG(sandbox->root() + "/picture.png"));
        document = std::make_shared<Document>();
        document->processor = VXKavoProcessor::create();
        bool done = false;
        document->processor->loadImageFromURL(sandbox->root() + "/picture.png", [&](auto, auto) { done = true; });
        auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            base::RunLoop::main().runFor(0.002);
        ASSERT_TRUE(done);
        base::RunLoop::main().runUntilIdle();
        document->processor->setHistoryManager(std::make_shared<VXHistoryManager>());
        document->processor->historyManager()->restoreHistory();

        clock = std::make_shared<base::ManualClock>(100.0);
        base::Clock::setShared(clock);
        ui::Application::shared()->reset();
        ui::Cursor::reset();
        ui::Event::setMouseLocation({ -1000, -1000 });
        ui::Event::setPressedMouseButtons(0);
        ui::Event::setCurrentModifierFlags(0);
        document->state->setCurrentMode(2);
        window = std::make_shared<ui::Window>(ui::Rect(100, 100, 600, 760));
        window->makeKeyAndOrderFront();
    }

    void TearDown() override
    {
        ui::Alert::setTestResponder(nullptr);
        if (window)
            window->close();
        window.reset();
        ui::Application::shared()->reset();
        base::RunLoop::main().runUntilIdle();
        base::RunLoop::main().removeAllWork();
        document.reset();
        sandbox.reset();
        base::Clock::setShared(nullptr);
    }

    VXKavoProcessor& processor() { return *document->processor; }
    std::shared_ptr<VXHistoryManager> history() { return document->processor->historyManager(); }

    // A filter of the catalogue added to the layer as the starting state (no history step).
    std::shared_ptr<VXImageLayerProtocol> addFilter(const std::shared_ptr<VXImageLayerProtocol>& layer, const std::string& identifier)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, false);
        EXPECT_NE(filter, nullptr) << identifier;
        if (!filter)
            return nullptr;
        history()->setDisableHistoryRegistration(true);
        layer->addLayer(filter);
        history()->setDisableHistoryRegistration(false);
        history()->restoreHistory();
        base::RunLoop::main().runUntilIdle();
        return filter;
    }

    // Layers on top of the first until there are count, without history steps.
    void makeLayers(size_t count)
    {
        history()->setDisableHistoryRegistration(true);
        while (processor().layers().size() < count)
            processor().createLayer();
        processor().setActiveLayer(processor().layers().front());
        history()->setDisableHistoryRegistration(false);
        history()->restoreHistory();
        base::RunLoop::main().runUntilIdle();
    }

    // The whole picture rendered now.
    gfx::Image renderNow()
    {
        gfx::Size size = processor().imageSize();
        gfx::Image out;
        processor().processImageRect({ 0, 0, size.width, size.height }, size, false, [&](auto image, auto, auto, auto, auto) {
            if (image)
                out = image->CGImage();
        });
        return out;
    }

    std::unique_ptr<AppStateTestSandbox> sandbox;
    std::shared_ptr<base::ManualClock> clock;
    std::shared_ptr<Document> document;
    ui::WindowPtr window;
};

} // namespace sidepaneltest
