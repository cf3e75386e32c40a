#pragma once

#include "VXBatchProcessingWindowController.h"
#include "VXLocalizedTextField.h"

#include <memory>
#include <string>
#include <vector>

class VXBatchOptions;
class VXSolvaneBatchPreviewViewController;
class VXSolvaneBatchOptionsViewController;
class VXSolvaneBatchProcessViewController;
class VXSolvaneBatchProcessingController;

// The batch window: owns the batch engine and its three pages, shown one at a time and
// chained: images → options → run → closed (options can go back to the images).
class VXSolvaneBatchProcessingWindowController : public VXBatchProcessingWindowController {
public:
    static constexpr double kWindowHeight = 570;
    // Sheets on the batch window (the image page's open panel) hang this much lower, below
    // the window's title.
    static constexpr double kSheetOffset = 64;

    static std::shared_ptr<VXSolvaneBatchProcessingWindowController> create();

    std::shared_ptr<VXSolvaneBatchProcessingController> batchProcessingController() const { return m_engine; }
    std::shared_ptr<VXSolvaneBatchPreviewViewController> batchPreviewViewController() const { return m_previewPage; }
    std::shared_ptr<VXSolvaneBatchOptionsViewController> batchOptionsViewController() const { return m_optionsPage; }
    std::shared_ptr<VXSolvaneBatchProcessViewController> batchProcessViewController() const { return m_processPage; }
    std::shared_ptr<VXLocalizedTextField> windowTitleLabel() const { return m_windowTitleLabel; }
    bool processingStarted() const { return m_processingStarted; }

    // The window's close action (with the button as sender) and the image page's close
    // request (without one). During or after a run the run page answers it.
    void closeButtonPressed(const base::ObjectPtr& sender) override;
    // Stops the image page's background work and ends the sheet.
    void cancelAndCloseWindow(const base::ObjectPtr& sender);

    // The colour-space choice, handed on to the options page (the window may be made first).
    void setNeedsColorSpace(bool needs) override;

    // Where a sheet on the batch window goes: kSheetOffset points lower than the frame
    // proposed (hanging from the window's top edge). The window asks it as each sheet begins.
    ui::Rect windowWillPositionSheet(ui::Window& window, ui::Window& sheet, ui::Rect proposed);

protected:
    VXSolvaneBatchProcessingWindowController() = default;
    void windowDidLoad() override;

private:
    void imagesChosen(const std::vector<std::string>& urls);
    void optionsCancelled();
    void runStarted(const std::shared_ptr<VXBatchOptions>& options);
    void runClosed();

    std::shared_ptr<VXSolvaneBatchProcessingController> m_engine;
    std::shared_ptr<VXSolvaneBatchPreviewViewController> m_previewPage;
    std::shared_ptr<VXSolvaneBatchOptionsViewController> m_optionsPage;
    std::shared_ptr<VXSolvaneBatchProcessViewController> m_processPage;
    std::shared_ptr<VXLocalizedTextField> m_windowTitleLabel;
    bool m_processingStarted = false;
};
