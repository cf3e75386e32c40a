#include "Application/UserStories/ProgressWindow/VXProgress.h"

#include "ProgressTestSupport.h"

#include "Application.h"
#include "Controls/Button.h"
#include "Service/Services/VXKeyEventService.h"
#include "Event.h"
#include "NotificationCenter.h"

#include <thread>

namespace {

class ProgressServiceTest : public ProgressTestBase {
protected:
    void SetUp() override
    {
        ProgressTestBase::SetUp();
        VXProgress::resetState();
        for (const auto* name : { &VXProgressStartProgressForWindow, &VXProgressEndProgressForWindow }) {
            tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(*name, nullptr,
                [this, name](const base::Notification& note) {
                    auto window = std::dynamic_pointer_cast<ui::Window>(note.object);
                    log.push_back((*name == VXProgressStartProgressForWindow ? "start " : "end ")
                        + std::to_string(window ? window->windowNumber() : -1)
                        + (VXProgress::isProgressActive(window) ? " active" : ""));
                }));
        }
    }
    void TearDown() override
    {
        tokens.clear();
        for (auto& window : { first, second })
            VXProgress::endProgressForWindow(window);
        VXProgress::resetState();
        ProgressTestBase::TearDown();
    }

    std::string entry(const char* what, const ui::WindowPtr& window)
    {
        return std::string(what) + " " + std::to_string(window->windowNumber());
    }

    ui::WindowPtr first = std::make_shared<ui::Window>(ui::Rect { 0, 0, 400, 300 });
    ui::WindowPtr second = std::make_shared<ui::Window>(ui::Rect { 500, 0, 400, 300 });
    std::vector<base::ObservationToken> tokens;
    std::vector<std::string> log;
};

TEST_F(ProgressServiceTest, OneSheetPerWindowAndTheFirstEndRemovesIt)
{
    VXProgress::beginProgressForWindow(first, "Merging...");
    auto shown = first->attachedSheet();
    ASSERT_NE(shown, nullptr);
    VXProgress::beginProgressForWindow(first);
    EXPECT_EQ(first->sheets().size(), 1u);
    EXPECT_EQ(first->attachedSheet(), shown);
    EXPECT_TRUE(VXProgress::isProgressActive(first));

    VXProgress::endProgressForWindow(first);
    EXPECT_EQ(first->attachedSheet(), nullptr);
    EXPECT_FALSE(shown->isVisible());
    EXPECT_FALSE(VXProgress::isProgressActive(first));
    VXProgress::endProgressForWindow(first); // nothing left to end: no notification
    // Observers never see the window as active: it joins after the start, leaves before the end.
    EXPECT_EQ(log, (std::vector<std::string> { entry("start", first), entry("end", first) }));
}

TEST_F(ProgressServiceTest, SheetsOnTwoWindowsEndIndependently)
{
    VXProgress::beginProgressForWindow(first);
    VXProgress::beginProgressWithPercentsForWindow(second, "Merging...");
    auto secondSheet = second->attachedSheet();

    VXProgress::endProgressForWindow(first);
    EXPECT_FALSE(VXProgress::isProgressActive(first));
    EXPECT_TRUE(VXProgress::isProgressActive(second));
    EXPECT_TRUE(VXProgress::isProgressSheetStarted());
    EXPECT_EQ(VXProgress::progressWindowForWindow(second), secondSheet);
    EXPECT_EQ(second->attachedSheet(), secondSheet);

    VXProgress::endProgressForWindow(second);
    EXPECT_FALSE(VXProgress::isProgressSheetStarted());
    EXPECT_EQ(second->attachedSheet(), nullptr);
}

TEST_F(ProgressServiceTest, MissingWindowOrSheetDoesNothing)
{
    VXProgress::beginProgressForWindow(nullptr);
    VXProgress::beginProgressWithPercentsForWindow(nullptr, "x");
    VXProgress::beginProgressWindow(nullptr, first);
    VXProgress::beginProgressWindow(VXProgressWindow::progressWindow(), nullptr);
    VXProgress::endProgressForWindow(nullptr);
    VXProgress::endProgressForWindow(first);
    VXProgress::setProgress(0.5, first);
    VXProgress::setTitle("x", nullptr);
    VXProgress::forceHangAnimationForWindow(first);
    EXPECT_FALSE(VXProgress::isProgressActive(nullptr));
    EXPECT_FALSE(VXProgress::isProgressSheetStarted());
    EXPECT_EQ(first->attachedSheet(), nullptr);
    EXPECT_TRUE(log.empty());
}

TEST_F(ProgressServiceTest, WindowRefusesKeyEquivalentsWhileASheetShows)
{
    auto app = ui::Application::shared();
    int handled = 0;
    app->onKeyEquivalent = [&](const ui::Event&) { return ++handled, true; };
    auto save = ui::Event::key(ui::EventType::KeyDown, "s", "s", 1, ui::ModifierFlags::Command, first);

    EXPECT_TRUE(first->performKeyEquivalent(*save));
    VXProgress::beginProgressForWindow(first);
    EXPECT_FALSE(first->performKeyEquivalent(*save));
    app->sendEvent(*save);
    first->sendEvent(*save);
    EXPECT_EQ(handled, 1);

    VXProgress::endProgressForWindow(first);
    EXPECT_TRUE(first->performKeyEquivalent(*save));
    EXPECT_EQ(handled, 2);
    app->onKeyEquivalent = nullptr;
}

TEST_F(ProgressServiceTest, ServiceSheetIsFullGlintingAndWithoutPercentage)
{
    VXProgress::beginProgressForWindow(first);
    auto sheet = VXProgress::progressWindowForWindow(first);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Wird geladen...");
    EXPECT_TRUE(sheet->percentTextField.lock()->isHidden());
    auto bar = sheet->lineProgressView.lock();
    EXPECT_EQ(bar->progress(), 1.0);
    EXPECT_FALSE(bar->hangAnimationKey().empty()); // the glint runs from the first moment
    EXPECT_EQ(bar->hangAnimationLayer()->superlayer(), bar->hangBackgroundView()->layer());
}

TEST_F(ProgressServiceTest, PercentSheetFollowsTheWindowOperations)
{
    VXProgress::beginProgressWithPercentsForWindow(first, "Merging...");
    auto sheet = VXProgress::progressWindowForWindow(first);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->percentTextField.lock()->stringValue(), "0%");
    VXProgress::setProgress(0.237, first);
    EXPECT_EQ(sheet->percentTextField.lock()->stringValue(), "24%");
    VXProgress::setPercentsHidden(true, first);
    EXPECT_TRUE(sheet->percentTextField.lock()->isHidden());
    VXProgress::setTitle("Loading...", first);
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Wird geladen...");

    // A plain sheet is not a percent sheet.
    VXProgress::beginProgressWindow(VXProgressWindow::progressWindow(), second);
    EXPECT_TRUE(VXProgress::isProgressActive(second));
    EXPECT_EQ(VXProgress::progressWindowForWindow(second), nullptr);
}

TEST_F(ProgressServiceTest, WorkerReportsToTheSheetThroughTheMainThread)
{
    VXProgress::beginProgressWithPercentsForWindow(first, "");
    auto sheet = VXProgress::progressWindowForWindow(first);
    std::thread worker([&] {
        for (int i = 1; i <= 100; ++i)
            VXProgress::setProgress(i / 100.0, first);
        VXProgress::setTitle("Merging...", first);
    });
    worker.join();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(sheet->percentTextField.lock()->stringValue(), "100%");
    EXPECT_EQ(sheet->titleTextField.lock()->stringValue(), "Zusammenfügen...");
}

TEST_F(ProgressServiceTest, SheetsSwitchBackgroundProgressOff)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    tokens.push_back(base::NotificationCenter::defaultCenter().addObserver(VXProgressStartProgressForWindow, nullptr,
        [&](const base::Notification&) { bar->events.push_back("sheet"); }));

    VXProgress::setBackgroundProgress(0.4); // not started: no bar changes
    EXPECT_TRUE(bar->events.empty());

    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    VXProgress::setBackgroundProgress(0.4);
    VXProgress::beginProgressForWindow(first);
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(bar->events, (std::vector<std::string> { "start", "set 0.400000", "stop", "set 0.000000", "sheet" }));

    bar->events.clear();
    VXProgress::beginBackgroundProgress(); // refused while the sheet shows
    EXPECT_FALSE(VXProgress::isBackgroundProgressActive());
    VXProgress::endProgressForWindow(first);
    VXProgress::beginBackgroundProgress();
    EXPECT_TRUE(VXProgress::isBackgroundProgressActive());
    EXPECT_EQ(bar->events, (std::vector<std::string> { "start" }));
}

TEST_F(ProgressServiceTest, CounterRefreshesBarsOnlyAfterMoreThanOnePercent)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    VXProgressSetMax(1000);
    VXProgressUpdate(10); // exactly 1 %
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(bar->setCount, 0);
    EXPECT_EQ(VXProgress::lastFiredProgress(), 0);

    VXProgressUpdate(1);
    EXPECT_EQ(VXProgress::lastFiredProgress(), 11);
    EXPECT_EQ(bar->setCount, 0); // the refresh runs on the main queue
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(bar->setCount, 1);
    EXPECT_DOUBLE_EQ(bar->value, 0.011);

    EXPECT_EQ(VXProgressReset(), 0);
    EXPECT_EQ(VXProgressGet(), 0);
    EXPECT_EQ(VXProgress::lastFiredProgress(), 0);
    EXPECT_EQ(VXProgressGetMax(), 1000);
}

TEST_F(ProgressServiceTest, CounterWithoutMaximumQueuesNoRefresh)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    for (int i = 0; i < 100; ++i)
        VXProgressUpdate(5);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(VXProgressGet(), 500);
    EXPECT_EQ(bar->setCount, 0);
}

// A refresh queued before the maximum was reset to 0 leaves the bars as they were.
TEST_F(ProgressServiceTest, ARefreshAfterTheMaximumWasResetStoresNoInfiniteFraction)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    bar->setProgress(0.25);
    const int sets = bar->setCount;
    for (std::int64_t current : { 50, 0 }) { // 50 / 0 is inf, 0 / 0 is NaN
        SCOPED_TRACE(current);
        VXProgressReset();
        VXProgressUpdate(current);
        VXProgressSetMax(0);
        VXProgress::timerFired();
        base::RunLoop::main().runUntilIdle();
        EXPECT_EQ(bar->setCount, sets);
        EXPECT_DOUBLE_EQ(bar->value, 0.25);
    }
    // The refresh the counter queued itself, overtaken by the reset.
    VXProgressReset();
    VXProgressSetMax(100);
    VXProgressUpdate(50);
    VXProgressSetMax(0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_DOUBLE_EQ(bar->value, 0.25);
}

TEST_F(ProgressServiceTest, CounterTakesUpdatesFromManyThreads)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    constexpr int kThreads = 8;
    constexpr int kUpdates = 20000;
    VXProgressSetMax(kThreads * kUpdates);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([] {
            for (int i = 0; i < kUpdates; ++i)
                VXProgressUpdate(1);
        });
    for (auto& worker : workers)
        worker.join();
    base::RunLoop::main().runUntilIdle();

    EXPECT_EQ(VXProgressGet(), kThreads * kUpdates);
    // About one refresh per percent; racing threads may each queue one for the same step.
    EXPECT_GE(bar->setCount, 90);
    EXPECT_LE(bar->setCount, 100 * kThreads);
    EXPECT_DOUBLE_EQ(bar->value, 1.0); // every refresh reads the counter when it runs
}

TEST_F(ProgressServiceTest, SimulatedProgressSlowsAndNeverReachesItsEnd)
{
    auto bar = std::make_shared<RecordingBar>();
    VXProgress::registerBackgroundProgressBar(bar);
    VXProgress::prepareForSimulativeBackgroudProgress();
    VXProgress::setSimulativeEndlessBackgroundProgress(0.5, 1);
    EXPECT_DOUBLE_EQ(bar->value, 0.05);
    base::RunLoop::main().advance(1);
    EXPECT_DOUBLE_EQ(bar->value, 0.095);
    double previousStep = 0.045;
    double previous = bar->value;
    for (int i = 0; i < 60; ++i) {
        base::RunLoop::main().advance(1);
        const double step = bar->value - previous;
        EXPECT_GT(step, 0);
        EXPECT_LT(step, previousStep);
        previousStep = step;
        previous = bar->value;
    }
    EXPECT_LT(bar->value, 0.5);
    EXPECT_GT(bar->value, 0.499);

    VXProgress::stopSimulativeBackgroundProgress();
    const double stopped = bar->value;
    base::RunLoop::main().advance(10);
    EXPECT_EQ(bar->value, stopped);
    EXPECT_FALSE(base::RunLoop::main().nextFireTime().has_value()); // the chain has ended
}

TEST_F(ProgressServiceTest, BackgroundWorkFromAWorkerRunsOnTheMainThread)
{
    auto bar = std::make_shared<RecordingBar>();
    std::thread worker([&] {
        VXProgress::registerBackgroundProgressBar(bar);
        VXProgress::beginBackgroundProgress();
    });
    worker.join();
    EXPECT_TRUE(bar->events.empty());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(bar->events, (std::vector<std::string> { "start" }));
}

} // namespace

// A view that counts the scroll-wheel events it gets.
class ScrollCountingView : public ui::View {
public:
    using ui::View::View;
    void scrollWheel(const ui::Event&) override { ++scrolls; }
    int scrolls = 0;
};

// The editing extension shows progress as an overlay over the window's content instead of a
// sheet: it covers the content as the window grows, its bar sits 32 points below the top, and
// the window takes no clicks or scrolls until the progress ends.
TEST_F(ProgressServiceTest, ExtensionShowsAnOverlayPinnedToTheContentThatTakesNoPointerInput)
{
    VXKeyEventService::setExtensionBuild(true);
    struct Reset {
        ~Reset() { VXKeyEventService::setExtensionBuild(false); }
    } reset;
    // The document window is the key window while its work runs, so a click acts at once
    // instead of only activating the window.
    first->makeKeyAndOrderFront();
    auto content = first->contentView();
    ASSERT_TRUE(content);
    int clicks = 0;
    auto button = std::make_shared<ui::Button>(ui::Rect { 20, 20, 80, 24 }, "Go");
    button->onAction = [&](ui::Control&) { ++clicks; };
    content->addSubview(button);
    auto scrollable = std::make_shared<ScrollCountingView>(ui::Rect { 200, 20, 100, 100 });
    content->addSubview(scrollable);
    auto click = [&] {
        const ui::Point at = button->convertPointToView({ 40, 12 }, nullptr);
        first->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, first));
        first->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, first));
    };
    auto scroll = [&] {
        const ui::Point at = scrollable->convertPointToView({ 50, 50 }, nullptr);
        first->sendEvent(*ui::Event::scrollWheel(at, 0, 4, false, ui::EventPhase::None,
                                                 ui::EventPhase::None, first));
    };
    click();
    scroll();
    ASSERT_EQ(clicks, 1);
    ASSERT_EQ(scrollable->scrolls, 1);

    VXProgress::beginProgressForWindow(first, "Merging...");
    EXPECT_TRUE(VXProgress::isProgressActive(first));
    EXPECT_EQ(first->attachedSheet(), nullptr) << "no sheet in the extension";
    auto sheet = VXProgress::progressWindowForWindow(first);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(sheet->isVisible()) << "the sheet's window is never shown";
    auto overlay = sheet->contentView();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->superview(), content);
    EXPECT_TRUE(sheet->showDisabledBackground());

    first->setContentSize({ 520, 360 });
    content->layoutSubtreeIfNeeded();
    EXPECT_EQ(overlay->frame(), content->bounds()) << "pinned to all four edges";
    auto bar = sheet->lineProgressView.lock();
    ASSERT_TRUE(bar);
    EXPECT_DOUBLE_EQ(overlay->bounds().height() - bar->frame().maxY(), 32);

    click();
    scroll();
    EXPECT_EQ(clicks, 1) << "the window takes no clicks under the overlay";
    EXPECT_EQ(scrollable->scrolls, 1) << "nor scrolls";
    EXPECT_TRUE(first->ignoresMouseEvents());

    VXProgress::endProgressForWindow(first);
    EXPECT_FALSE(VXProgress::isProgressActive(first));
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_FALSE(first->ignoresMouseEvents());
    click();
    scroll();
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(scrollable->scrolls, 2);
    EXPECT_EQ(log, (std::vector<std::string> { entry("start", first), entry("end", first) }));
}
