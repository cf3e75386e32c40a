#pragma once

#include "VXBatchError.h"
#include "VXBatchProcessViewController.h"

#include "Lists/TableView.h"
#include "VXSView.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class VXSolvaneBatchProcessingController;

// The run page's progress bar: an orange fill over black in a rounded track. A bar whose
// range is empty (or not a number) draws no fill.
class VXSolvaneBatchProgressIndicator : public VXBatchProgressIndicator {
public:
    using VXBatchProgressIndicator::VXBatchProgressIndicator;
    // The filled part of the width, 0 to 1.
    double fillFraction() const;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
};

class VXSolvaneBatchProcessFailedPathCellDelegate {
public:
    virtual ~VXSolvaneBatchProcessFailedPathCellDelegate() = default;
    virtual void requestAdjustRowHeight(double height, size_t index) = 0;
};

// A row of the failed-files list: the file's path on a background alternating by row.
class VXSolvaneBatchProcessFailedPathCell : public ui::View {
public:
    explicit VXSolvaneBatchProcessFailedPathCell(ui::Rect frame = { 0, 0, 880, 38 });
    // A row with its background and text.
    static std::shared_ptr<VXSolvaneBatchProcessFailedPathCell> create(ui::Rect frame = { 0, 0, 880, 38 });
    void configureForIndex(size_t index, const std::string& url);
    double intrinsicHeight() const;
    std::shared_ptr<VXSView> background() const { return m_background; }
    std::shared_ptr<ui::TextField> textField() const { return m_textField; }
    std::weak_ptr<VXSolvaneBatchProcessFailedPathCellDelegate> delegate;

private:
    std::shared_ptr<VXSView> m_background;
    std::shared_ptr<ui::TextField> m_textField;
};

// The run page of the batch window: runs the engine over the list, shows the file being
// read and written with a preview, the progress, asks Continue or Stop when an image fails,
// and at the end shows a completion view and the list of files that were not written.
class VXSolvaneBatchProcessViewController : public VXBatchProcessViewController,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public VXSolvaneBatchProcessFailedPathCellDelegate {
public:
    static const std::string InterfaceName;
    static std::shared_ptr<VXSolvaneBatchProcessViewController> create();

    void setProcessingController(const std::shared_ptr<VXSolvaneBatchProcessingController>& engine);
    std::shared_ptr<VXSolvaneBatchProcessingController> processingController() const { return m_engine; }

    void startProcessing();
    // The window's close: Cancel while the failed-files list is hidden, else the end of the page.
    void closeButtonPressed();
    void okButtonPressed(ui::Control& sender) override;
    void failedPathsOkButtonPressed(ui::Control& sender);
    void updateMainImage(const gfx::Image& image) override;

    const std::vector<std::string>& succesfullyProcessedUrls() const { return m_succesfullyProcessedUrls; }
    const std::vector<std::string>& failedToProcessUrls() const { return m_failedToProcessUrls; }
    std::shared_ptr<ui::TableView> failedPathsTableView() const { return m_failedPathsTableView; }
    std::shared_ptr<VXSView> failedPathsContainer() const { return m_failedPathsContainer; }
    std::shared_ptr<VXSView> placeholder() const { return m_placeholder; }

    // --- Failed-files list
    size_t numberOfRowsInTableView(ui::TableView& table) override;
    ui::ViewPtr viewForRow(ui::TableView& table, size_t row) override;
    std::optional<double> heightOfRow(ui::TableView& table, size_t row) override;
    bool shouldSelectRow(ui::TableView& table, size_t row) override;
    void requestAdjustRowHeight(double height, size_t index) override;

protected:
    VXSolvaneBatchProcessViewController();
    std::shared_ptr<VXBatchProgressIndicator> makeProgressIndicator(ui::Rect frame) override;
    void buildControls(const ui::ViewPtr& root) override;

private:
    void imageStarted(const std::string& source, const std::string& destination);
    void imageEnded(const std::string& source, int64_t index, bool success, const std::optional<VXBatchError>& error,
                    bool* stop);
    void runCompleted(bool finished);
    void showCompletionView(bool finished);
    // "Batch completed: <written> written, <failed> failed", localized.
    static std::string completionTextWithCounts(size_t written, size_t failed);

    std::shared_ptr<VXSolvaneBatchProcessingController> m_engine;
    std::vector<std::string> m_writtenPaths;
    std::vector<std::string> m_succesfullyProcessedUrls;
    std::vector<std::string> m_failedToProcessUrls;
    std::map<size_t, double> m_rowHeights;
    std::shared_ptr<VXSView> m_failedPathsContainer;
    std::shared_ptr<ui::TableView> m_failedPathsTableView;
    std::shared_ptr<VXSView> m_placeholder;
};
