#include "Application/UserStories/ProgressWindow/VXProgress.h"

#include "Application.h"
#include "Common/VXViewAdditions.h"
#include "Service/Services/VXKeyEventService.h"
#include "DispatchQueue.h"
#include "Modal/SheetPresenter.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

const std::string VXProgressStartProgressForWindow = "VXProgressStartProgressForWindow";
const std::string VXProgressEndProgressForWindow = "VXProgressEndProgressForWindow";

namespace {

constexpr double kOverlayProgressTop = 32;

// Sheets are begun and ended on the main thread, but a worker may look up a window's sheet
// to report progress, so the lists are read and changed under listMutex. Bars live on the
// main thread; the flags and counters are read anywhere.
struct ProgressState {
    std::mutex listMutex;
    // Parallel lists: the windows showing a sheet and their sheets. Present from the
    // first sheet until the last one ends.
    std::optional<std::vector<ui::WindowPtr>> windows;
    std::optional<std::vector<std::shared_ptr<VXProgressWindow>>> sheets;
    // For each sheet, the window that had the keyboard when it began (a popover of the
    // document, say): the sheet gives it back when it ends.
    std::vector<std::weak_ptr<ui::Window>> keyWindows;
    std::vector<std::shared_ptr<VXProgressBarProtocol>> progressBars;
    std::atomic<bool> progressSheetStarted { false };
    std::atomic<bool> progressStarted { false };
    std::atomic<bool> cancelSimulativeProgress { false };
};

ProgressState& state()
{
    static ProgressState s;
    return s;
}

std::atomic<std::int64_t> sCurrentProgress { 0 };
std::atomic<std::int64_t> sMaxProgress { 0 };
std::atomic<std::int64_t> sLastFiredProgress { 0 };

// The window's index in the list of windows showing a sheet. Caller holds listMutex.
std::optional<size_t> indexOfWindow(const ui::WindowPtr& window)
{
    auto& s = state();
    if (!window || !s.windows)
        return std::nullopt;
    auto it = std::find(s.windows->begin(), s.windows->end(), window);
    if (it == s.windows->end())
        return std::nullopt;
    return static_cast<size_t>(it - s.windows->begin());
}

// The editing extension has no sheets: the progress shows as an overlay over the whole of
// the window's content, its bar 32 points below the top, and the window takes no clicks
// meanwhile.
void showOverlay(const std::shared_ptr<VXProgressWindow>& sheet, const ui::WindowPtr& window)
{
    auto content = sheet->contentView();
    auto host = window->contentView();
    if (!content || !host)
        return;
    window->setIgnoresMouseEvents(true);
    sheet->setShowDisabledBackground(true);
    if (auto percents = std::dynamic_pointer_cast<VXProgressWithPercentsWindow>(sheet)) {
        if (auto bar = percents->lineProgressView.lock()) {
            ui::Rect frame = bar->frame();
            frame.origin.y = content->bounds().height() - kOverlayProgressTop - frame.height();
            bar->setFrame(frame);
            bar->setAutoresizingMask(bar->autoresizingMask() | ui::AutoresizingMask::MinYMargin);
        }
    }
    content->removeFromSuperview();
    host->addSubview(content);
    VXViewAdditions::addSuperviewSizedConstraints(content);
    host->layoutSubtreeIfNeeded();
}

// The bars as they are now (a bar's reaction may register another).
std::vector<std::shared_ptr<VXProgressBarProtocol>> bars()
{
    return state().progressBars;
}

} // namespace

// --- Sheets

void VXProgress::beginProgressForWindow(const ui::WindowPtr& window)
{
    beginProgressForWindow(window, std::string());
}

void VXProgress::beginProgressForWindow(const ui::WindowPtr& window, const std::string& title)
{
    if (!window)
        return;
    auto sheet = VXProgressWithPercentsWindow::progressWindowWithTitle(title);
    if (!sheet)
        return;
    sheet->setProgress(1.0);
    sheet->setShowPercents(false);
    sheet->forceHangAnimation();
    beginProgressWindow(sheet, window);
}

void VXProgress::beginProgressWithPercentsForWindow(const ui::WindowPtr& window, const std::string& title)
{
    if (!window)
        return;
    auto sheet = VXProgressWithPercentsWindow::progressWindowWithTitle(title);
    if (!sheet)
        return;
    sheet->setProgress(0);
    sheet->setShowPercents(true);
    beginProgressWindow(sheet, window);
}

void VXProgress::beginProgressWindow(const std::shared_ptr<VXProgressWindow>& sheet, const ui::WindowPtr& window)
{
    if (!sheet || !window || isProgressActive(window))
        return;
    auto& s = state();
    s.progressSheetStarted = true;
    if (s.progressStarted)
        endBackgroundProgress();
    base::NotificationCenter::defaultCenter().post(VXProgressStartProgressForWindow, window);
    {
        std::lock_guard lock(s.listMutex);
        if (!s.windows) {
            s.windows.emplace();
            s.sheets.emplace();
            s.keyWindows.clear();
        }
        s.windows->push_back(window);
        s.sheets->push_back(sheet);
        // A window not yet on the screen (a sheet begun as its window is made) takes the
        // keyboard as it shows, as any new window does: there is none to give back then.
        s.keyWindows.push_back(window->isVisible() ? ui::Application::shared()->keyWindow() : nullptr);
    }
    if (VXKeyEventService::isExtensionBuild()) {
        showOverlay(sheet, window);
        return;
    }
    ui::SheetPresenter::beginSheet(window, sheet, [](int) {});
}

void VXProgress::endProgressForWindow(const ui::WindowPtr& window)
{
    auto& s = state();
    std::shared_ptr<VXProgressWindow> sheet;
    std::weak_ptr<ui::Window> keyBefore;
    {
        std::lock_guard lock(s.listMutex);
        if (!s.sheets || s.sheets->empty() || !s.windows || s.windows->empty())
            return;
        auto index = indexOfWindow(window);
        if (!index)
            return;
        sheet = (*s.sheets)[*index];
        if (*index < s.keyWindows.size())
            keyBefore = s.keyWindows[*index];
    }
    if (VXKeyEventService::isExtensionBuild()) {
        // The overlay goes; the sheet was never shown as a window.
        if (auto content = sheet->contentView())
            content->removeFromSuperview();
        window->setIgnoresMouseEvents(false);
    } else {
        window->endSheet(sheet);
        ui::SheetPresenter::endSheet(sheet, 0);
        sheet->orderOut();
        // The keyboard went back to the window the sheet hung from; the one that had it
        // before the sheet (a popover the user works in, say) takes it again, and so stays
        // in front.
        auto key = keyBefore.lock();
        if (key && key != window && ui::Application::shared()->keyWindow() == window && key->isVisible()
            && !key->attachedSheet())
            key->makeKeyWindow();
    }
    bool last = false;
    {
        // Looked up again: ending the sheet may have run other code on this thread.
        std::lock_guard lock(s.listMutex);
        auto index = indexOfWindow(window);
        if (!index)
            return;
        s.windows->erase(s.windows->begin() + static_cast<std::ptrdiff_t>(*index));
        s.sheets->erase(s.sheets->begin() + static_cast<std::ptrdiff_t>(*index));
        if (*index < s.keyWindows.size())
            s.keyWindows.erase(s.keyWindows.begin() + static_cast<std::ptrdiff_t>(*index));
        last = s.windows->empty();
    }
    base::NotificationCenter::defaultCenter().post(VXProgressEndProgressForWindow, window);
    if (last) {
        std::lock_guard lock(s.listMutex);
        if (s.windows && s.windows->empty()) {
            s.progressSheetStarted = false;
            s.windows.reset();
            s.sheets.reset();
        }
    }
}

bool VXProgress::isProgressActive(const ui::WindowPtr& window)
{
    std::lock_guard lock(state().listMutex);
    return indexOfWindow(window).has_value();
}

std::shared_ptr<VXProgressWithPercentsWindow> VXProgress::progressWindowForWindow(const ui::WindowPtr& window)
{
    std::lock_guard lock(state().listMutex);
    auto index = indexOfWindow(window);
    if (!index)
        return nullptr;
    return std::dynamic_pointer_cast<VXProgressWithPercentsWindow>((*state().sheets)[*index]);
}

void VXProgress::setProgress(double fraction, const ui::WindowPtr& window)
{
    if (auto sheet = progressWindowForWindow(window))
        sheet->setProgress(fraction);
}

void VXProgress::setTitle(const std::string& title, const ui::WindowPtr& window)
{
    if (auto sheet = progressWindowForWindow(window))
        sheet->setProgressTitle(title);
}

void VXProgress::setPercentsHidden(bool hidden, const ui::WindowPtr& window)
{
    if (auto sheet = progressWindowForWindow(window))
        sheet->setShowPercents(!hidden);
}

void VXProgress::forceHangAnimationForWindow(const ui::WindowPtr& window)
{
    if (auto sheet = progressWindowForWindow(window))
        sheet->forceHangAnimation();
}

void VXProgress::runBlock(std::function<void()> block)
{
    if (!block)
        return;
    if (base::RunLoop::main().isMainThread())
        block();
    else
        base::DispatchQueue::main()->async(std::move(block));
}

// --- Background bars

void VXProgress::registerBackgroundProgressBar(const std::shared_ptr<VXProgressBarProtocol>& bar)
{
    runBlock([bar] {
        endBackgroundProgress();
        if (bar)
            state().progressBars.push_back(bar);
    });
}

void VXProgress::beginBackgroundProgress()
{
    if (state().progressSheetStarted)
        return;
    runBlock([] {
        auto& s = state();
        s.cancelSimulativeProgress = false;
        for (auto& bar : bars())
            bar->startProgress();
        s.progressStarted = true;
    });
}

void VXProgress::endBackgroundProgress()
{
    runBlock([] {
        auto& s = state();
        if (!s.progressStarted)
            return;
        s.cancelSimulativeProgress = false;
        s.progressStarted = false;
        for (auto& bar : bars()) {
            bar->stopProgress();
            bar->setProgress(0);
        }
    });
}

void VXProgress::setBackgroundProgress(double fraction)
{
    runBlock([fraction] {
        if (!state().progressStarted)
            return;
        for (auto& bar : bars())
            bar->setProgress(fraction);
    });
}

bool VXProgress::isBackgroundProgressActive()
{
    return state().progressStarted;
}

void VXProgress::timerFired()
{
    runBlock([] {
        // The maximum may have been reset since the refresh was queued: without one there
        // is no fraction, and the bars keep what they show rather than inf or NaN.
        const std::int64_t max = sMaxProgress.load();
        if (max <= 0)
            return;
        const double fraction = static_cast<double>(sCurrentProgress.load()) / static_cast<double>(max);
        for (auto& bar : bars())
            bar->setProgress(fraction);
    });
}

void VXProgress::setSimulativeEndlessBackgroundProgress(double amount, double seconds)
{
    runBlock([amount, seconds] {
        if (state().cancelSimulativeProgress)
            return;
        const double step = amount / 10;
        for (auto& bar : bars())
            bar->setProgress(bar->progress() + step);
        base::DispatchQueue::main()->after(seconds, [amount, step, seconds] {
            setSimulativeEndlessBackgroundProgress(amount - step, seconds);
        });
    });
}

void VXProgress::prepareForSimulativeBackgroudProgress()
{
    state().cancelSimulativeProgress = false;
}

void VXProgress::stopSimulativeBackgroundProgress()
{
    state().cancelSimulativeProgress = true;
}

// --- State

bool VXProgress::isProgressSheetStarted()
{
    return state().progressSheetStarted;
}

std::int64_t VXProgress::lastFiredProgress()
{
    return sLastFiredProgress.load();
}

void VXProgress::resetState()
{
    auto& s = state();
    {
        std::lock_guard lock(s.listMutex);
        s.windows.reset();
        s.sheets.reset();
        s.keyWindows.clear();
    }
    s.progressBars.clear();
    s.progressSheetStarted = false;
    s.progressStarted = false;
    s.cancelSimulativeProgress = false;
    sCurrentProgress = 0;
    sMaxProgress = 0;
    sLastFiredProgress = 0;
}

// --- Counter

void VXProgressUpdate(std::int64_t delta)
{
    sCurrentProgress.fetch_add(delta);
    const std::int64_t max = sMaxProgress.load();
    // Without a maximum there is no fraction to show, so nothing to refresh.
    if (max <= 0)
        return;
    const std::int64_t current = sCurrentProgress.load();
    const double change = static_cast<double>(current - sLastFiredProgress.load()) / static_cast<double>(max);
    if (change > 0.01) {
        sLastFiredProgress.store(current);
        base::DispatchQueue::main()->async([] { VXProgress::timerFired(); });
    }
}

std::int64_t VXProgressReset()
{
    sLastFiredProgress = 0;
    sCurrentProgress = 0;
    return 0;
}

void VXProgressSetMax(std::int64_t max)
{
    sMaxProgress = max;
}

std::int64_t VXProgressGet()
{
    return sCurrentProgress.load();
}

std::int64_t VXProgressGetMax()
{
    return sMaxProgress.load();
}
