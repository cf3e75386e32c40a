#include "Application/UserStories/ProgressWindow/VXProgressWithPercentsWindow.h"

#include <cstdio>

VXProgressWithPercentsWindow::VXProgressWithPercentsWindow(ui::Rect contentRect)
    : VXProgressWindow(contentRect)
{
}

std::shared_ptr<VXProgressWithPercentsWindow> VXProgressWithPercentsWindow::progressWindow()
{
    return std::dynamic_pointer_cast<VXProgressWithPercentsWindow>(loadProgressWindow("VXProgressWithPercentsWindow"));
}

std::shared_ptr<VXProgressWithPercentsWindow> VXProgressWithPercentsWindow::progressWindowWithTitle(const std::string& title)
{
    auto sheet = progressWindow();
    if (sheet)
        sheet->setProgressTitle(title);
    return sheet;
}

void VXProgressWithPercentsWindow::awakeFromNib()
{
    VXProgressWindow::awakeFromNib();
    if (auto bar = lineProgressView.lock())
        bar->layer()->setZPosition(1);
    if (auto label = percentTextField.lock()) {
        label->setWantsLayer(true);
        label->layer()->setZPosition(1);
    }
}

void VXProgressWithPercentsWindow::setProgress(double progress)
{
    if (progress != m_progress.load())
        m_progress.store(progress);
    updateProgress();
}

void VXProgressWithPercentsWindow::setShowPercents(bool show)
{
    if (show == m_showPercents)
        return;
    m_showPercents = show;
    updateProgress();
}

void VXProgressWithPercentsWindow::forceHangAnimation()
{
    if (auto bar = lineProgressView.lock())
        bar->forceHangAnimation();
}

void VXProgressWithPercentsWindow::updateProgress()
{
    runOnMainThread([](VXProgressWindow& window) {
        auto& sheet = static_cast<VXProgressWithPercentsWindow&>(window);
        auto label = sheet.percentTextField.lock();
        auto bar = sheet.lineProgressView.lock();
        if (label)
            label->setHidden(!sheet.m_showPercents);
        if (bar)
            bar->setHidden(false);
        if (label) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0f%%", sheet.m_progress.load() * 100);
            label->setStringValue(text);
        }
        if (bar)
            bar->setProgress(sheet.m_progress.load());
    });
}
