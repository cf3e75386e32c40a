#pragma once

#include "Application/UserStories/ProgressWindow/VXLineProgressView.h"
#include "Application/UserStories/ProgressWindow/VXProgressWindow.h"

#include <atomic>

// The progress sheet with a bar and, unless hidden, a percentage ("24%").
class VXProgressWithPercentsWindow : public VXProgressWindow {
public:
    explicit VXProgressWithPercentsWindow(ui::Rect contentRect = { 0, 0, 300, 84 });

    // The sheet built from the interface named "VXProgressWithPercentsWindow".
    static std::shared_ptr<VXProgressWithPercentsWindow> progressWindow();
    static std::shared_ptr<VXProgressWithPercentsWindow> progressWindowWithTitle(const std::string& title);

    void awakeFromNib() override;

    double progress() const { return m_progress.load(); }
    // Keeps the value and shows it (on the main thread; callable from any).
    void setProgress(double progress);
    bool showPercents() const { return m_showPercents; }
    void setShowPercents(bool show);
    // Starts the bar's glint at once.
    void forceHangAnimation();
    // Shows the bar, the percentage (unless hidden) and the progress (on the main thread).
    void updateProgress();

    // --- Outlets
    std::weak_ptr<ui::TextField> percentTextField;
    std::weak_ptr<VXLineProgressView> lineProgressView;

private:
    // Set from any thread, shown on the main thread.
    std::atomic<double> m_progress { 0 };
    bool m_showPercents = true;
};
