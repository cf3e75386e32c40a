#include "Application/UserStories/ProgressWindow/VXProgressWindow.h"
#include "Application/UserStories/ProgressWindow/VXProgressWithPercentsWindow.h"

#include "ProgressTestSupport.h"

#include <thread>

namespace {

using ProgressWindowTest = ProgressTestBase;

TEST_F(ProgressWindowTest, TitleIsLocalizedAndDefaultsToLoading)
{
    auto sheet = VXProgressWindow::progressWindowWithTitle("");
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->isOpaque());
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Wird geladen...");

    sheet->setProgressTitle("Merging...");
    EXPECT_EQ(sheet->progressTitle(), "Zusammenfügen...");
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Zusammenfügen...");

    // Both interfaces give their own class.
    EXPECT_NE(VXProgressWithPercentsWindow::progressWindow(), nullptr);
}

TEST_F(ProgressWindowTest, PercentSheetShowsRoundedPercentageAndItsBar)
{
    auto sheet = VXProgressWithPercentsWindow::progressWindowWithTitle("Merging...");
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->showPercents());
    sheet->setProgress(0.237);
    auto label = sheet->percentTextField.lock();
    auto bar = sheet->lineProgressView.lock();
    EXPECT_EQ(label->stringValue(), "24%");
    EXPECT_DOUBLE_EQ(bar->progress(), 0.237);

    sheet->setShowPercents(false);
    EXPECT_TRUE(label->isHidden());
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(ProgressWindowTest, WorkerUpdatesShowOnTheMainThread)
{
    auto sheet = VXProgressWithPercentsWindow::progressWindow();
    std::thread worker([&] {
        sheet->setProgress(0.5);
        sheet->setProgressTitle("Merging...");
    });
    worker.join();
    EXPECT_EQ(sheet->percentTextField.lock()->stringValue(), "0%");
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Wird geladen...");
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sheet->percentTextField.lock()->stringValue(), "50%");
    EXPECT_DOUBLE_EQ(sheet->lineProgressView.lock()->progress(), 0.5);
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Zusammenfügen...");
}

TEST_F(ProgressWindowTest, DisabledBackgroundTurnsInteractionOff)
{
    auto sheet = VXProgressWindow::progressWindow();
    auto disabling = sheet->backgroundDisablingView.lock();
    ASSERT_NE(disabling, nullptr);
    EXPECT_TRUE(disabling->userInteractionEnabled());
    sheet->setShowDisabledBackground(true);
    EXPECT_FALSE(disabling->userInteractionEnabled());
}

TEST_F(ProgressWindowTest, SnapshotShowsTheFilledPartOfTheBar)
{
    auto sheet = VXProgressWithPercentsWindow::progressWindow();
    sheet->setProgress(0.5);
    gfx::Image image = sheet->snapshot();
    auto bar = sheet->lineProgressView.lock();
    const ui::Rect frame = bar->frame();
    const int row = static_cast<int>(sheet->frame().height() - (frame.y() + frame.height() / 2)); // rows top-down
    const gfx::Color filled = image.pixel(static_cast<int>(frame.x() + frame.width() * 0.25), row);
    const gfx::Color empty = image.pixel(static_cast<int>(frame.x() + frame.width() * 0.75), row);
    EXPECT_TRUE(filled.isEqual(gfx::Color::from255(252, 114, 3), 3 / 255.0)) << filled.hexString();
    EXPECT_TRUE(empty.isEqual(gfx::Color::black(), 3 / 255.0)) << empty.hexString();
}

} // namespace
