#pragma once

#include "Object.h"

#include <functional>
#include <memory>

class VXSolvaneBatchProcessingWindowController;

// The process-wide entry to batch processing: shows one batch window at a time as a sheet
// on the application's main window.
class VXSolvaneBatchProcessing : public base::Object {
public:
    static std::shared_ptr<VXSolvaneBatchProcessing> sharedBatchProcessing();

    // The batch command. The handler runs on the main thread once the batch sheet has
    // closed; while a batch window shows, the call does nothing and the handler never runs.
    static void showBatchProcessingIfNeededWithCompletionHandler(std::function<void()> handler);

    bool needsColorSpace() const { return m_needsColorSpace; }
    bool batchProcessingShown() const { return m_batchProcessingShown; }
    // The batch window shown now, if any. Not an owner: the sheet keeps its window alive.
    std::shared_ptr<VXSolvaneBatchProcessingWindowController> shownWindowController() const
    {
        return m_shownWindowController.lock();
    }

private:
    VXSolvaneBatchProcessing() = default;
    void showBatchWindowControllerWithCompletionHandler(std::function<void()> handler);

    bool m_needsColorSpace = true;
    bool m_batchProcessingShown = false;
    std::weak_ptr<VXSolvaneBatchProcessingWindowController> m_shownWindowController;
};
