#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "NotificationRecorder.h"

#include "Common/VXBrushCursor.h"
#include "Event.h"
#include "TestPaths.h"

#include "RowName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

// The brush's two change announcements, in their order (built on use: the names are
// constants of another file).
std::vector<std::string> brushNames() { return { VXCursorDidChangeNotification, kVXBrushSettingsDidChangeNotification }; }

enum class Value { Radius, Opacity, Softness };

double read(const VXBaseSettings& settings, Value which)
{
    switch (which) {
    case Value::Radius: return settings.brushRadius();
    case Value::Opacity: return settings.opacity();
    case Value::Softness: return settings.softness();
    }
    return 0;
}

void write(VXBaseSettings& settings, Value which, double value)
{
    switch (which) {
    case Value::Radius: settings.setBrushRadius(value); break;
    case Value::Opacity: settings.setOpacity(value); break;
    case Value::Softness: settings.setSoftness(value); break;
    }
}

class ModifierState : public ::testing::Test {
protected:
    void TearDown() override { ui::Event::setCurrentModifierFlags(0); }
};

} // namespace

TEST(VXBaseSettings, StartsAtTheRangeDefaults)
{
    VXBaseSettings base;
    EXPECT_EQ(base.brushRadius(), 50);
    EXPECT_EQ(base.opacity(), 50);
    EXPECT_EQ(base.softness(), 100);
    EXPECT_FALSE(base.penAdjustRadius());
    EXPECT_FALSE(base.penAdjustOpacity());

    VXCloneAndStampSettings clone;
    EXPECT_EQ(clone.opacity(), 100);
    EXPECT_EQ(clone.opacityValues().def, 100);
    EXPECT_EQ(clone.sizeValues().max, 200);
}

// One setter call on a brush that starts at start: what is stored and whether both
// notifications were posted.
struct SetterRow {
    Value which;
    double start;
    double requested;
    double stored;
    bool posts;
};

class BrushSetter : public ::testing::TestWithParam<SetterRow> {};

TEST_P(BrushSetter, ClampsAndAnnouncesEveryDifferentRequest)
{
    const auto& row = GetParam();
    auto brush = std::make_shared<VXBrushSettings>();
    write(*brush, row.which, row.start);
    NotificationRecorder recorder(brushNames());
    write(*brush, row.which, row.requested);
    EXPECT_EQ(read(*brush, row.which), row.stored);
    EXPECT_EQ(recorder.names(), row.posts ? brushNames() : std::vector<std::string> {});
    if (row.posts) {
        EXPECT_EQ(recorder.objects()[0], nullptr);
        EXPECT_EQ(recorder.objects()[1], brush);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BrushSetter,
    ::testing::Values(SetterRow { Value::Radius, 50, 300, 200, true },   // clamped to max
                      SetterRow { Value::Radius, 200, 200, 200, false }, // equal: nothing
                      SetterRow { Value::Radius, 200, 300, 200, true },  // clamped to the same value: still posts
                      SetterRow { Value::Radius, 50, 1, 5, true },       // clamped to min
                      SetterRow { Value::Radius, 50, 70.5, 70.5, true },
                      SetterRow { Value::Opacity, 50, 101, 100, true }, SetterRow { Value::Opacity, 50, -3, 0, true },
                      SetterRow { Value::Opacity, 50, 50, 50, false }, SetterRow { Value::Softness, 100, 100, 100, false },
                      SetterRow { Value::Softness, 100, 150, 100, true }, SetterRow { Value::Softness, 100, 40, 40, true }),
                         [](const auto& info) { const auto& r = info.param; const auto which = [](auto w) { return w == Value::Radius ? "radius" : w == Value::Opacity ? "opacity" : "softness"; }(r.which); return solvane_test::rowName(which, "_from", r.start, "_to", r.requested); });

TEST(VXBaseSettings, SettersClampWithoutAnnouncing)
{
    VXBaseSettings base;
    NotificationRecorder recorder(brushNames());
    base.setBrushRadius(1000);
    base.setOpacity(-1);
    base.setSoftness(250);
    EXPECT_EQ(base.brushRadius(), 200);
    EXPECT_EQ(base.opacity(), 0);
    EXPECT_EQ(base.softness(), 100);
    EXPECT_TRUE(recorder.names().empty());
}

// Steps from a start value: the value after the step.
struct StepRow {
    double start;
    std::int64_t step;
    double expected;
};

class BrushRadiusStep : public ::testing::TestWithParam<StepRow> {};

TEST_P(BrushRadiusStep, SixPerStepWithinTheSizeRange)
{
    auto brush = std::make_shared<VXBrushSettings>();
    auto clone = std::make_shared<VXCloneAndStampSettings>();
    brush->setBrushRadius(GetParam().start);
    clone->setBrushRadius(GetParam().start);
    brush->changeBrushRadiusWithStep(GetParam().step);
    clone->changeCloneBrushRadiusWithStep(GetParam().step);
    EXPECT_EQ(brush->brushRadius(), GetParam().expected);
    EXPECT_EQ(clone->brushRadius(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, BrushRadiusStep,
                         ::testing::Values(StepRow { 50, 1, 56 }, StepRow { 50, -2, 38 }, StepRow { 197, 1, 200 },
                                           StepRow { 200, 3, 200 }, StepRow { 8, -1, 5 }, StepRow { 5, -1, 5 }),
                         [](const auto& info) { return solvane_test::rowName("from", info.param.start, "_step", info.param.step); });

class SoftnessStep : public ::testing::TestWithParam<StepRow> {};

TEST_P(SoftnessStep, TenPerStepWithinTheSoftnessRange)
{
    auto brush = std::make_shared<VXBrushSettings>();
    auto clone = std::make_shared<VXCloneAndStampSettings>();
    brush->setSoftness(GetParam().start);
    clone->setSoftness(GetParam().start);
    brush->changeSoftnessWithStep(GetParam().step);
    clone->changeCloneSoftnessWithStep(GetParam().step);
    EXPECT_EQ(brush->softness(), GetParam().expected);
    EXPECT_EQ(clone->softness(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SoftnessStep,
                         ::testing::Values(StepRow { 100, 1, 100 }, StepRow { 100, -1, 90 }, StepRow { 5, -1, 0 },
                                           StepRow { 95, 1, 100 }, StepRow { 0, -3, 0 }),
                         [](const auto& info) { return solvane_test::rowName("from", info.param.start, "_step", info.param.step); });

TEST(VXBrushSettings, BoundTestsFollowTheRanges)
{
    auto brush = std::make_shared<VXBrushSettings>();
    brush->setBrushRadius(5.7); // truncated to 5
    EXPECT_TRUE(brush->isBrushRadiusMin());
    brush->setBrushRadius(200);
    EXPECT_TRUE(brush->isBrushRadiusMax());
    EXPECT_FALSE(brush->isBrushRadiusMin());
    brush->setSoftness(0);
    EXPECT_TRUE(brush->isSoftnessMin());
    brush->setSoftness(0.5);
    EXPECT_FALSE(brush->isSoftnessMin());
    brush->setSoftness(100);
    EXPECT_TRUE(brush->isSoftnessMax());
}

TEST(VXCloneAndStampSettings, RadiusBoundTestsAreReachable)
{
    // The radius lives in [5, 200]; the bound tests must say so at both ends, or the menu's
    // smaller and larger brush items never disable at the ends.
    auto clone = std::make_shared<VXCloneAndStampSettings>();
    clone->setBrushRadius(1);
    EXPECT_TRUE(clone->isCloneBrushRadiusMin());
    EXPECT_FALSE(clone->isCloneBrushRadiusMax());
    clone->setBrushRadius(100);
    EXPECT_FALSE(clone->isCloneBrushRadiusMin());
    EXPECT_FALSE(clone->isCloneBrushRadiusMax());
    for (int i = 0; i < 40; ++i)
        clone->changeCloneBrushRadiusWithStep(1);
    EXPECT_EQ(clone->brushRadius(), 200);
    EXPECT_TRUE(clone->isCloneBrushRadiusMax());
}

TEST(VXBrushSettings, StateAndMaskAnnouncements)
{
    auto brush = std::make_shared<VXBrushSettings>();
    NotificationRecorder recorder({ kVXBrushSettingsStateDidChangeNotification, kVXBrushSettingsShowMaskDidChangeNotification });
    brush->setDrawState(0); // same value: still announced
    brush->setDrawState(1);
    brush->setShowMask(false); // unchanged: nothing
    brush->setShowMask(true);
    brush->setShowMask(true);
    EXPECT_EQ(recorder.names(), (std::vector<std::string> { kVXBrushSettingsStateDidChangeNotification,
                                                            kVXBrushSettingsStateDidChangeNotification,
                                                            kVXBrushSettingsShowMaskDidChangeNotification }));
    EXPECT_EQ(recorder.objects()[2], brush);
}

struct EraseBrushRow {
    int drawState;
    bool option;
    bool penEraser;
    bool erases;
};

class BrushEraseTable : public ModifierState, public ::testing::WithParamInterface<EraseBrushRow> {};

TEST_P(BrushEraseTable, OptionAndPenEraserEachSwapPaintAndErase)
{
    const auto& row = GetParam();
    auto brush = std::make_shared<VXBrushSettings>();
    brush->setDrawState(row.drawState);
    ui::Event::setCurrentModifierFlags(row.option ? ui::ModifierFlags::Option : 0);
    brush->proximityChanged(kVXTabletPointingDeviceEraser, row.penEraser);
    EXPECT_EQ(brush->isEraseBrush(), row.erases);
}

INSTANTIATE_TEST_SUITE_P(Table, BrushEraseTable,
                         ::testing::Values(EraseBrushRow { 0, false, false, false }, EraseBrushRow { 0, true, false, true },
                                           EraseBrushRow { 0, false, true, true }, EraseBrushRow { 0, true, true, false },
                                           EraseBrushRow { 1, false, false, true }, EraseBrushRow { 1, true, false, false },
                                           EraseBrushRow { 1, false, true, false }, EraseBrushRow { 1, true, true, true }),
                         [](const auto& info) { const auto& r = info.param; return solvane_test::rowName("state", r.drawState, "_option", r.option, "_penEraser", r.penEraser); });

TEST_F(ModifierState, BrushModifierAndProximityEventsAnnounceTheCursor)
{
    auto brush = std::make_shared<VXBrushSettings>();
    NotificationRecorder recorder({ VXCursorDidChangeNotification });
    brush->flagsChanged(*ui::Event::flagsChanged(ui::ModifierFlags::Option));
    EXPECT_TRUE(brush->altPressed());
    brush->flagsChanged(*ui::Event::flagsChanged(ui::ModifierFlags::Shift)); // Option released
    EXPECT_FALSE(brush->altPressed());
    brush->flagsChanged(*ui::Event::flagsChanged(0)); // nothing was held
    EXPECT_EQ(recorder.names().size(), 2u);

    recorder.clear();
    brush->proximityChanged(kVXTabletPointingDevicePen, true); // the pen tip: ignored
    EXPECT_FALSE(brush->tabletEraserActivated());
    brush->proximityChanged(kVXTabletPointingDeviceEraser, true);
    EXPECT_TRUE(brush->tabletEraserActivated());
    brush->proximityChanged(kVXTabletPointingDeviceEraser, false);
    EXPECT_FALSE(brush->tabletEraserActivated());
    EXPECT_EQ(recorder.names().size(), 2u);
}

TEST_F(ModifierState, BrushCursorFollowsRadiusSoftnessAndEraseState)
{
    gfx::Image::setNamedImageSearchPath(testpaths::source("Resources/Images"));
    auto brush = std::make_shared<VXBrushSettings>();
    brush->setBrushRadius(20);
    brush->setSoftness(30);
    brush->setDrawState(1);
    auto cursor = brush->currentBrushCursor();
    EXPECT_TRUE(cursor->image().hasSamePixels(VXBrushCursor::brushCursorImage(40, 30, true, false)));
    ui::Event::setCurrentModifierFlags(ui::ModifierFlags::Option);
    EXPECT_TRUE(brush->currentBrushCursor()->image().hasSamePixels(VXBrushCursor::brushCursorImage(40, 30, false, false)));
    EXPECT_EQ(brush->currentBrushCursorInAdjustMode(true)->image().pixelWidth(), 400);
    gfx::Image::setNamedImageSearchPath({});
}

struct CloneSetterRow {
    Value which;
    double requested;
    double stored;
    std::string posted; // empty: nothing
};

class CloneSetter : public ::testing::TestWithParam<CloneSetterRow> {};

TEST_P(CloneSetter, AnnouncesEachValueUnderItsOwnName)
{
    const auto& row = GetParam();
    auto clone = std::make_shared<VXCloneAndStampSettings>();
    NotificationRecorder recorder({ kVXCloneAndStampBrushRadiusDidChange, kVXCloneAndStampSoftnessDidChange,
                                    kVXCloneAndStampOpacityDidChange });
    write(*clone, row.which, row.requested);
    EXPECT_EQ(read(*clone, row.which), row.stored);
    EXPECT_EQ(recorder.names(), row.posted.empty() ? std::vector<std::string> {} : std::vector<std::string> { row.posted });
}

INSTANTIATE_TEST_SUITE_P(Table, CloneSetter,
                         ::testing::Values(CloneSetterRow { Value::Radius, 250, 200, "VXCloneAndStampBrushRadiusDidChange" },
                                           CloneSetterRow { Value::Radius, 50, 50, "" },
                                           CloneSetterRow { Value::Opacity, 100, 100, "" },
                                           CloneSetterRow { Value::Opacity, 40, 40, "VXCloneAndStampOpacityDidChange" },
                                           CloneSetterRow { Value::Softness, -5, 0, "VXCloneAndStampSoftnessDidChange" }),
                         [](const auto& info) { const auto& r = info.param; const auto which = [](auto w) { return w == Value::Radius ? "radius" : w == Value::Opacity ? "opacity" : "softness"; }(r.which); return solvane_test::rowName(which, "_to", r.requested); });

TEST(VXCloneAndStampSettings, ModeAnnouncementsAndTemporaryHand)
{
    auto clone = std::make_shared<VXCloneAndStampSettings>();
    NotificationRecorder recorder({ kVXCloneAndStampEraseModeDidChange, kVXCloneAndStampHandModeDidChange,
                                    kVXCloneAndStampAdjustModeModeDidChange, kVXCloneAndStampDidApply });
    clone->setEraseMode(false);
    clone->setEraseMode(true);
    clone->setAdjustMode(true);
    clone->setAdjustMode(true);
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string> { "VXCloneAndStampEraseModeDidChange", "VXCloneAndStampAdjustModeDidChange" }));

    recorder.clear();
    clone->setTemporaryHandMode(true); // hand on, to go back to off
    EXPECT_TRUE(clone->handMode());
    EXPECT_FALSE(clone->permanentHandMode());
    EXPECT_EQ(recorder.names(),
              (std::vector<std::string> { "VXCloneAndStampHandModeDidChange", "VXCloneAndStampEraseModeDidChange" }));
    clone->setTemporaryHandMode(false);
    EXPECT_FALSE(clone->handMode());
    EXPECT_FALSE(clone->temporaryHandMode());

    // With the hand already on, the temporary hand does nothing, and releasing it is a no-op.
    clone->setHandMode(true);
    recorder.clear();
    clone->setTemporaryHandMode(true);
    EXPECT_FALSE(clone->temporaryHandMode());
    clone->setTemporaryHandMode(false);
    EXPECT_TRUE(clone->handMode());
    EXPECT_TRUE(recorder.names().empty());

    clone->apply();
    EXPECT_EQ(recorder.names(), (std::vector<std::string> { "VXCloneAndStampDidApply" }));
    EXPECT_EQ(recorder.objects()[0], clone);
}

TEST(VXBaseSettings, BrushPreviewIsASoftDisc)
{
    // Radius 200, opacity 100, softness 0: a hard core of radius 45 pixels and a soft edge
    // out to 50, on a 20-point (100-pixel) image.
    auto brush = std::make_shared<VXBrushSettings>();
    brush->setBrushRadius(200);
    brush->setOpacity(100);
    brush->setSoftness(0);
    gfx::Image image = brush->brushImagePushed(false);
    ASSERT_EQ(image.pixelWidth(), 100);
    EXPECT_EQ(image.size(), (gfx::Size { 20, 20 }));
    auto alphaAt = [&](int x, int y) { return image.pixel(x, y).alpha(); };
    EXPECT_GT(alphaAt(50, 50), 0.98);
    EXPECT_GT(alphaAt(50 + 43, 50), 0.95);
    EXPECT_LT(alphaAt(50 + 48, 50), 0.5);
    EXPECT_GT(alphaAt(50 + 47, 50), 0.05);
    EXPECT_EQ(alphaAt(0, 0), 0);
    EXPECT_GT(image.pixel(50, 50).blue(), 0.95); // white

    gfx::Image pushed = brush->brushImagePushed(true);
    EXPECT_NEAR(pushed.pixel(50, 50).green(), 0.537, 0.02);
    EXPECT_NEAR(pushed.pixel(50, 50).blue(), 0.094, 0.02);

    // Half opacity halves the alpha; full softness leaves no hard core.
    brush->setOpacity(50);
    brush->setSoftness(100);
    gfx::Image soft = brush->brushImagePushed(false);
    EXPECT_NEAR(soft.pixel(50, 50).alpha(), 0.5, 0.02);
    EXPECT_LT(soft.pixel(50 + 25, 50).alpha(), 0.35);
}
