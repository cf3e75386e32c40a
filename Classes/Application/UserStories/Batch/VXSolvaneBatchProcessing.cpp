#include "VXSolvaneBatchProcessing.h"

#include "VXSolvaneBatchProcessingWindowController.h"

#include "Application.h"
#include "Log.h"

std::shared_ptr<VXSolvaneBatchProcessing> VXSolvaneBatchProcessing::sharedBatchProcessing()
{
    static const std::shared_ptr<VXSolvaneBatchProcessing> shared(new VXSolvaneBatchProcessing());
    return shared;
}

void VXSolvaneBatchProcessing::showBatchProcessingIfNeededWithCompletionHandler(std::function<void()> handler)
{
    sharedBatchProcessing()->showBatchWindowControllerWithCompletionHandler(std::move(handler));
}

void VXSolvaneBatchProcessing::showBatchWindowControllerWithCompletionHandler(std::function<void()> handler)
{
    if (m_batchProcessingShown)
        return;
    auto controller = VXSolvaneBatchProcessingWindowController::create();
    controller->setNeedsColorSpace(m_needsColorSpace);
    m_batchProcessingShown = true;
    m_shownWindowController = controller;
    std::weak_ptr<VXSolvaneBatchProcessing> weak = self<VXSolvaneBatchProcessing>();
    auto close = [weak, handler = std::move(handler)] {
        if (handler)
            handler();
        if (auto me = weak.lock())
            me->m_batchProcessingShown = false;
    };
    auto app = ui::Application::shared();
    auto parent = app->mainWindow() ? app->mainWindow() : app->keyWindow();
    int response = 0;
    controller->showInWindow(parent, 1, close, &response);
    if (response == VXBatchProcessingWindowController::kNoParentWindowResponse) {
        VXLogWarning("batch processing needs a window to show its sheet on");
        close();
    }
}
