#pragma once

#include "Window.h"

#include "Application/UserStories/ProgressWindow/VXProgressBarProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgressWindow.h"
#include "Application/UserStories/ProgressWindow/VXProgressWithPercentsWindow.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// Posted synchronously with the window as object, without user info, when a progress
// sheet is about to show on it and after its sheet has ended.
extern const std::string VXProgressStartProgressForWindow;
extern const std::string VXProgressEndProgressForWindow;

// The application-wide progress service (class operations on process-wide state):
// - at most one modal progress sheet per window, begun and ended on the main thread;
//   while one shows, the window refuses key equivalents and isProgressActive() is true;
// - background progress bars, registered once and driven together on the main thread
//   (switched off while any sheet shows);
// - a progress counter (the free functions below) that any thread may advance; the bars
//   follow it, refreshed on the main thread at most once per 1 % of its maximum.
class VXProgress {
public:
    VXProgress() = delete;

    // --- Sheets (main thread)
    // The full, glinting bar under the title ("Loading..." when the title is empty).
    static void beginProgressForWindow(const ui::WindowPtr& window);
    static void beginProgressForWindow(const ui::WindowPtr& window, const std::string& title);
    // A bar from 0 with the percentage shown.
    static void beginProgressWithPercentsForWindow(const ui::WindowPtr& window, const std::string& title);
    // Shows the sheet on the window unless the window already shows one.
    static void beginProgressWindow(const std::shared_ptr<VXProgressWindow>& sheet, const ui::WindowPtr& window);
    static void endProgressForWindow(const ui::WindowPtr& window);
    static bool isProgressActive(const ui::WindowPtr& window);
    // The window's sheet when it is a percent sheet.
    static std::shared_ptr<VXProgressWithPercentsWindow> progressWindowForWindow(const ui::WindowPtr& window);
    // These act on the window's percent sheet, if any. setProgress and setTitle may be
    // called from any thread once the sheet shows.
    static void setProgress(double fraction, const ui::WindowPtr& window);
    static void setTitle(const std::string& title, const ui::WindowPtr& window);
    static void setPercentsHidden(bool hidden, const ui::WindowPtr& window);
    static void forceHangAnimationForWindow(const ui::WindowPtr& window);

    // Runs block at once on the main thread, otherwise queues it on the main queue.
    static void runBlock(std::function<void()> block);

    // --- Background bars (any thread; the work runs on the main thread)
    static void registerBackgroundProgressBar(const std::shared_ptr<VXProgressBarProtocol>& bar);
    static void beginBackgroundProgress();
    static void endBackgroundProgress();
    static void setBackgroundProgress(double fraction);
    static bool isBackgroundProgressActive();
    // Sets every bar to the counter's fraction of its maximum.
    static void timerFired();
    // Grows every bar by amount/10 now, then by 9/10 of that after each further interval of
    // seconds: the bars approach their start plus amount and never reach it. Runs until
    // stopSimulativeBackgroundProgress().
    static void setSimulativeEndlessBackgroundProgress(double amount, double seconds);
    static void prepareForSimulativeBackgroudProgress();
    static void stopSimulativeBackgroundProgress();

    // --- State, for inspection
    static bool isProgressSheetStarted();
    static std::int64_t lastFiredProgress();
    // Forgets the sheets' entries, the bars, the flags and the counters without ending or
    // telling anything (between test cases).
    static void resetState();
};

// The progress counter; callable from any thread.
void VXProgressUpdate(std::int64_t delta);
std::int64_t VXProgressReset();
void VXProgressSetMax(std::int64_t max);
std::int64_t VXProgressGet();
std::int64_t VXProgressGetMax();
