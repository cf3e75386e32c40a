#include "Service/Services/VXAppStateService.h"

#include "../Service/AppStateTestSandbox.h"

#include "Application.h"
#include "Event.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Settings/VXDenoiseSettings.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Settings/VXPipetSettings.h"
#include "Service/Settings/VXTransformSettings.h"
#include "Service/Settings/VXVignetteSettings.h"

#include <gtest/gtest.h>

#include <memory>

class AppStateToolSettings : public ::testing::Test {
protected:
    void TearDown() override
    {
        appState.reset();
        ui::Application::shared()->reset();
    }

    AppStateTestSandbox sandbox;
    std::shared_ptr<VXAppStateService> appState = std::make_shared<VXAppStateService>();
};

TEST_F(AppStateToolSettings, EachSettingsObjectIsMadeOnceAndKept)
{
    EXPECT_EQ(appState->brushSettings(), appState->brushSettings());
    EXPECT_EQ(appState->cloneAndStampSettings(), appState->cloneAndStampSettings());
    EXPECT_EQ(appState->eraseSettings(), appState->eraseSettings());
    EXPECT_EQ(appState->cropModeSettings(), appState->cropModeSettings());
    EXPECT_EQ(appState->transformSettings(), appState->transformSettings());
    EXPECT_EQ(appState->denoiseSettings(), appState->denoiseSettings());
    EXPECT_EQ(appState->pipetSettings(), appState->pipetSettings());
    EXPECT_EQ(appState->vignetteSettings(), appState->vignetteSettings());
    EXPECT_NE(appState->brushSettings()->brushRadius(), 0);
}

TEST_F(AppStateToolSettings, EraseSettingsReferToTheAppStateWeakly)
{
    auto erase = appState->eraseSettings();
    EXPECT_EQ(erase->appState(), appState);
    std::weak_ptr<VXAppStateService> weak = appState;
    appState.reset();
    EXPECT_TRUE(weak.expired()); // no cycle keeps the app state alive
    EXPECT_EQ(erase->appState(), nullptr);
}

// Modifier events that reach the application's monitors go to the running tool's settings.
TEST_F(AppStateToolSettings, ModifierEventsReachOnlyTheRunningToolsSettings)
{
    auto application = ui::Application::shared();
    auto brush = appState->brushSettings();
    auto erase = appState->eraseSettings();
    erase->showEraseMode();
    auto press = [&] { application->applyLocalMonitors(ui::Event::flagsChanged(ui::ModifierFlags::Option)); };
    auto release = [&] { application->applyLocalMonitors(ui::Event::flagsChanged(0)); };

    appState->setCurrentMode(kVXModeMain);
    press();
    EXPECT_FALSE(brush->altPressed());
    EXPECT_EQ(erase->drawMode(), 2);
    release();

    appState->setCurrentMode(kVXModeBrush);
    press();
    EXPECT_TRUE(brush->altPressed());
    EXPECT_EQ(erase->drawMode(), 2);
    release();
    EXPECT_FALSE(brush->altPressed());

    appState->setCurrentMode(kVXModeErase);
    press();
    EXPECT_EQ(erase->drawMode(), 1);
    EXPECT_FALSE(brush->altPressed());
    release();
    EXPECT_EQ(erase->drawMode(), 2);
}

// A proximity event from the eraser end of a pen switches the brush to erasing while it is near.
TEST_F(AppStateToolSettings, ThePenEraserEndReachesTheBrushThroughTheMonitors)
{
    auto application = ui::Application::shared();
    auto brush = appState->brushSettings();
    appState->setCurrentMode(kVXModeBrush);
    auto proximity = [&](int device, bool entering) {
        ui::EventData d;
        d.type = ui::EventType::TabletProximity;
        d.pointingDeviceType = device;
        d.isEnteringProximity = entering;
        application->applyLocalMonitors(ui::Event::create(d));
    };

    proximity(1, true); // the pen tip
    EXPECT_FALSE(brush->tabletEraserActivated());
    proximity(3, true);
    EXPECT_TRUE(brush->tabletEraserActivated());
    proximity(3, false);
    EXPECT_FALSE(brush->tabletEraserActivated());
}
