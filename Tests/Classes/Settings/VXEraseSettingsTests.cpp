#include "Service/Settings/VXEraseSettings.h"

#include "NotificationRecorder.h"

#include "Common/VXBrushCursor.h"
#include "Event.h"
#include "TestPaths.h"
#include "VXImageLayer.h"
#include "VXKavoProcessor.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::shared_ptr<VXEraseSettings> makeErase(std::int32_t mode)
{
    auto erase = std::make_shared<VXEraseSettings>(std::weak_ptr<VXAppStateProtocol>());
    erase->setDrawMode(mode);
    return erase;
}

} // namespace

TEST(VXEraseSettings, StartsWithNoModeAndRadiusFifteen)
{
    auto erase = makeErase(0);
    EXPECT_EQ(erase->drawMode(), 0);
    EXPECT_EQ(erase->brushRadius(), 15);
    EXPECT_EQ(erase->appState(), nullptr);
}

struct EraseStepRow {
    double start;
    std::int64_t step;
    double expected;
};

class EraseRadiusStep : public ::testing::TestWithParam<EraseStepRow> {};

TEST_P(EraseRadiusStep, SixPerStepWithinTenToHundred)
{
    auto erase = makeErase(1);
    erase->setBrushRadius(GetParam().start);
    erase->changeEraseBrushRadiusWithStep(GetParam().step);
    EXPECT_EQ(erase->brushRadius(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, EraseRadiusStep,
                         ::testing::Values(EraseStepRow { 15, -1, 10 }, EraseStepRow { 10, -1, 10 }, EraseStepRow { 98, 1, 100 },
                                           EraseStepRow { 15, 2, 27 }, EraseStepRow { 300, -1, 100 },
                                           EraseStepRow { 2, 1, 10 }),
                         [](const auto& info) { return solvane_test::rowName("from", info.param.start, "_step", info.param.step); });

TEST(VXEraseSettings, RadiusSetterTakesAnyDifferentValue)
{
    auto erase = makeErase(1);
    NotificationRecorder recorder({ VXCursorDidChangeNotification });
    erase->setBrushRadius(500);
    erase->setBrushRadius(500);
    erase->setBrushRadius(3);
    EXPECT_EQ(erase->brushRadius(), 3);
    ASSERT_EQ(recorder.names().size(), 2u);
    EXPECT_EQ(recorder.objects()[0], erase);
    erase->setBrushRadius(10);
    EXPECT_TRUE(erase->isEraseBrushRadiusMin());
    erase->setBrushRadius(100);
    EXPECT_TRUE(erase->isEraseBrushRadiusMax());
}

TEST(VXEraseSettings, ModeAndHandAnnounceOnlyChanges)
{
    auto erase = makeErase(0);
    NotificationRecorder recorder({ kVXEraseSettingsModeDidChangeNotification, kVXEraseSettingsHandModeDidChangeNotification,
                                    kVXEraseSettingsModeNeedInvalidateCursorNotification });
    erase->showBrushMode();
    erase->showBrushMode();
    erase->showPoligonMode();
    erase->hidePoligonMode();
    erase->showEraseMode();
    erase->showMotionMode();
    erase->setHandMode(true);
    erase->setHandMode(true);
    erase->invalidateCursor();
    EXPECT_EQ(erase->drawMode(), 4);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string> { kVXEraseSettingsModeDidChangeNotification, kVXEraseSettingsModeDidChangeNotification,
                                          kVXEraseSettingsModeDidChangeNotification, kVXEraseSettingsModeDidChangeNotification,
                                          kVXEraseSettingsModeDidChangeNotification, kVXEraseSettingsHandModeDidChangeNotification,
                                          kVXEraseSettingsModeNeedInvalidateCursorNotification }));
}

// Option press and release in a draw mode: the mode while held and after release.
struct OptionRow {
    std::int32_t mode;
    std::int32_t whileHeld;
    std::int32_t afterRelease;
};

class EraseOptionTable : public ::testing::TestWithParam<OptionRow> {};

TEST_P(EraseOptionTable, OptionSwapsBrushAndEraserOnlyWhileDrawing)
{
    const auto& row = GetParam();
    auto erase = makeErase(row.mode);
    erase->flagsChanged(*ui::Event::flagsChanged(ui::ModifierFlags::Option));
    EXPECT_EQ(erase->drawMode(), row.whileHeld);
    erase->flagsChanged(*ui::Event::flagsChanged(ui::ModifierFlags::Option | ui::ModifierFlags::Shift));
    EXPECT_EQ(erase->drawMode(), row.whileHeld);
    erase->flagsChanged(*ui::Event::flagsChanged(0));
    EXPECT_EQ(erase->drawMode(), row.afterRelease);
    EXPECT_FALSE(erase->altPressed());
}

INSTANTIATE_TEST_SUITE_P(Table, EraseOptionTable,
                         ::testing::Values(OptionRow { 1, 2, 1 }, OptionRow { 2, 1, 2 }, OptionRow { 0, 0, 0 },
                                           OptionRow { 3, 3, 3 }, OptionRow { 4, 4, 4 }),
                         [](const auto& info) { return solvane_test::rowName("mode", info.param.mode); });

struct PenRow {
    std::int32_t mode;
    int device;
    bool entering;
    bool activated;
    bool erases;
};

class ErasePenTable : public ::testing::TestWithParam<PenRow> {};

TEST_P(ErasePenTable, PenEraserEndInvertsTheEraserInDrawModes)
{
    const auto& row = GetParam();
    auto erase = makeErase(row.mode);
    NotificationRecorder recorder({ VXCursorDidChangeNotification });
    erase->proximityChanged(row.device, row.entering);
    EXPECT_EQ(erase->tabletEraserActivated(), row.activated);
    EXPECT_EQ(erase->isEraseBrush(), row.erases);
    const bool handled = (row.mode == 1 || row.mode == 2) && row.device == kVXTabletPointingDeviceEraser;
    EXPECT_EQ(recorder.names().size(), handled ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ErasePenTable,
                         ::testing::Values(PenRow { 1, kVXTabletPointingDeviceEraser, true, true, true },
                                           PenRow { 2, kVXTabletPointingDeviceEraser, true, true, false },
                                           PenRow { 2, kVXTabletPointingDeviceEraser, false, false, true },
                                           PenRow { 2, kVXTabletPointingDevicePen, true, false, true },
                                           PenRow { 3, kVXTabletPointingDeviceEraser, true, false, false },
                                           PenRow { 1, kVXTabletPointingDeviceUnknown, true, false, false }),
                         [](const auto& info) { const auto& r = info.param; return solvane_test::rowName("mode", r.mode, "_device", r.device, "_entering", r.entering); });

TEST(VXEraseSettings, CursorPerDrawMode)
{
    gfx::Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
    auto erase = makeErase(2);
    erase->setBrushRadius(20);
    EXPECT_TRUE(erase->eraseCursorInEraseMode()->image().hasSamePixels(VXBrushCursor::brushCursorImage(40, 0, true, false)));
    EXPECT_EQ(erase->eraseCursorInEraseModeForAdjustMode(true)->image().pixelWidth(), 400);
    erase->showBrushMode();
    EXPECT_TRUE(erase->eraseCursorInEraseMode()->image().hasSamePixels(VXBrushCursor::brushCursorImage(40, 0, false, false)));
    erase->showPoligonMode();
    EXPECT_EQ(erase->eraseCursorInEraseMode()->hotSpot(), (ui::Point { 15, 15 }));
    erase->showMotionMode();
    EXPECT_EQ(erase->eraseCursorInEraseMode(), ui::Cursor::arrowCursor());
    gfx::Image::setNamedImageSearchPath({});
}

TEST(VXEraseSettings, CursorSurvivesAnyRadius)
{
    // The radius setter accepts anything; the cursor must still build.
    auto erase = makeErase(1);
    for (double radius : { 0.0, -4.0, 0.3 }) {
        erase->setBrushRadius(radius);
        auto cursor = erase->eraseCursorInEraseMode();
        ASSERT_NE(cursor, nullptr);
        EXPECT_FALSE(cursor->image().isEmpty());
    }
}

TEST(VXEraseSettings, PreparesAMaskOnlyInTheEraserMode)
{
    auto erase = makeErase(1);
    auto processor = VXKavoProcessor::initWithURL(testpaths::testdata("orientation/landscape_1.jpg"));
    ASSERT_NE(processor, nullptr);
    auto layer = std::static_pointer_cast<VXImageLayer>(processor->createLayer());
    erase->prepareMaskOfLayer(layer);
    EXPECT_EQ(layer->liveMask(), nullptr);
    erase->showEraseMode();
    erase->prepareMaskOfLayer(layer);
    ASSERT_NE(layer->liveMask(), nullptr);
    EXPECT_TRUE(layer->hasMask());
    erase->prepareMaskOfLayer(nullptr); // nothing to prepare
}
