#pragma once

#include "Application.h"
#include "Clock.h"
#include "Cursor.h"
#include "Event.h"
#include "Image.h"
#include "RunLoop.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace effecttest {

// A small effects catalogue with what the real one lacks: pop-up groups kept in a
// "SelectedGroup" parameter, a conditional parameter, seven presets and a parameter whose
// range has equal ends.
inline const char* kTestCatalogue = R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
<key>Groups</key><array><dict><key>Name</key><string>Test</string><key>AdjustmentLayers</key><array>
  <dict><key>Identifier</key><string>TestEffect</string><key>Name</key><string>Test</string>
  <key>Effects</key><array><string>TestEffect</string></array></dict>
</array></dict></array>
<key>Effects</key><dict><key>TestEffect</key><dict>
  <key>Name</key><string>Test Effect</string><key>Description</key><string>For tests.</string>
  <key>Parameters</key><array>
    <dict><key>Identifier</key><string>Mode</string><key>Name</key><string>Mode</string><key>Kind</key><string>Discrete</string>
      <key>Min</key><real>0</real><key>Max</key><real>20</real><key>Default</key><real>0</real>
      <key>Values</key><array><string>Off</string><string>Soft</string><string>Hard</string></array></dict>
    <dict><key>Identifier</key><string>Amount</string><key>Name</key><string>Amount</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>200</real><key>Default</key><real>100</real>
      <key>VisibleMin</key><real>-100</real><key>VisibleMax</key><real>100</real><key>Format</key><string>%.0f</string></dict>
    <dict><key>Identifier</key><string>Softness</string><key>Name</key><string>Softness</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>100</real><key>Default</key><real>10</real>
      <key>HiddenCondition</key><string>Mode == 0</string></dict>
    <dict><key>Identifier</key><string>Broken</string><key>Name</key><string>Broken</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>100</real><key>Default</key><real>0</real>
      <key>HiddenCondition</key><string>Mode ==</string></dict>
    <dict><key>Identifier</key><string>Flat</string><key>Name</key><string>Flat</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>5</real><key>Max</key><real>5</real><key>Default</key><real>5</real></dict>
    <dict><key>Identifier</key><string>A1</string><key>Name</key><string>A1</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>1</real><key>Default</key><real>0</real></dict>
    <dict><key>Identifier</key><string>B1</string><key>Name</key><string>B1</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>1</real><key>Default</key><real>0</real></dict>
    <dict><key>Identifier</key><string>B2</string><key>Name</key><string>B2</string><key>Kind</key><string>Discrete</string>
      <key>Min</key><real>0</real><key>Max</key><real>10</real><key>Default</key><real>0</real>
      <key>Values</key><array><string>No</string><string>Yes</string></array></dict>
    <dict><key>Identifier</key><string>SelectedGroup</string><key>Name</key><string>Selected Group</string><key>Kind</key><string>Continuous</string>
      <key>Min</key><real>0</real><key>Max</key><real>10</real><key>Default</key><real>0</real></dict>
  </array>
  <key>PopupMenuGroups</key><array>
    <dict><key>Name</key><string>First</string><key>Parameters</key><array><string>A1</string></array></dict>
    <dict><key>Name</key><string>Second</string><key>Parameters</key><array><string>B1</string><string>B2</string></array></dict>
  </array>
  <key>GroupsPopupMenuName</key><string>Style</string>
  <key>Presets</key><array>
    <dict><key>Name</key><string>P0</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>100</real></dict></array></dict>
    <dict><key>Name</key><string>P1</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>110</real></dict></array></dict>
    <dict><key>Name</key><string>P2</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>120</real></dict></array></dict>
    <dict><key>Name</key><string>P3</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>130</real></dict></array></dict>
    <dict><key>Name</key><string>P4</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>140</real></dict></array></dict>
    <dict><key>Name</key><string>P5</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>150</real></dict></array></dict>
    <dict><key>Name</key><string>P6</string><key>Values</key><array><dict><key>Identifier</key><string>Amount</string><key>Value</key><real>160</real></dict></array></dict>
  </array>
</dict></dict></dict></plist>)";

// A processor on a small synthetic picture with history, and a manual clock and fresh
// application for the controls.
class EffectControlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        std::string pattern = (std::filesystem::temp_directory_path() / "effectcontrols-XXXXXX").string();
        char* made = mkdtemp(pattern.data());
        ASSERT_NE(made, nullptr);
        folder = made;
        gfx::Image image(60, 40, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = uint8_t(x * 4), p[1] = uint8_t(y * 6), p[2] = 128, p[3] = 255;
            }
        ASSERT_TRUE(image.writePNG(folder + "/picture.png"));
        processor = VXKavoProcessor::create();
        bool done = false;
        processor->loadImageFromURL(folder + "/picture.png", [&](auto, auto) { done = true; });
        auto start = std::chrono::steady_clock::now();
        while (!done && std::chrono::steady_clock::now() - start < std::chrono::seconds(60))
            base::RunLoop::main().runFor(0.002);
        ASSERT_TRUE(done);
        base::RunLoop::main().runUntilIdle();
        processor->setHistoryManager(std::make_shared<VXHistoryManager>());

        clock = std::make_shared<base::ManualClock>(100.0);
        base::Clock::setShared(clock);
        ui::Application::shared()->reset();
        ui::Cursor::reset();
        ui::Event::setMouseLocation({ -1000, -1000 });
        ui::Event::setPressedMouseButtons(0);
    }

    void TearDown() override
    {
        ui::Application::shared()->reset();
        base::RunLoop::main().removeAllWork();
        base::Clock::setShared(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // Adds a filter to the active layer as the starting state (no history step) and
    // returns its first effect.
    std::shared_ptr<VXImageEffectProtocol> addFilter(const std::string& identifier,
                                                     const std::shared_ptr<VXIPEffectsProvider>& provider = nullptr)
    {
        auto source = provider ? provider : VXIPEffectsProvider::sharedEffectsProvider();
        auto filter = source->makeAdjustmentLayerWithIdentifier(identifier, false);
        EXPECT_NE(filter, nullptr) << identifier;
        if (!filter)
            return nullptr;
        auto history = processor->historyManager();
        history->setDisableHistoryRegistration(true);
        processor->activeLayer()->addLayer(filter);
        history->setDisableHistoryRegistration(false);
        history->restoreHistory();
        base::RunLoop::main().runUntilIdle();
        return filter->effects().empty() ? nullptr : filter->effects().front();
    }

    std::shared_ptr<VXImageEffectProtocol> addTestFilter()
    {
        static std::shared_ptr<VXIPEffectsProvider> provider = [] {
            std::string error;
            auto p = VXIPEffectsProvider::createWithCatalogue(kTestCatalogue, &error);
            EXPECT_NE(p, nullptr) << error;
            return p;
        }();
        return addFilter("TestEffect", provider);
    }

    ui::WindowPtr makeWindow(ui::Size size)
    {
        auto window = std::make_shared<ui::Window>(ui::Rect(100, 200, size.width, size.height));
        window->makeKeyAndOrderFront();
        return window;
    }

    std::string folder;
    std::shared_ptr<VXKavoProcessor> processor;
    std::shared_ptr<base::ManualClock> clock;
};

} // namespace effecttest
