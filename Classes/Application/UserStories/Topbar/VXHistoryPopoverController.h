#pragma once

#include "Application/UserStories/Topbar/VXHistoryPopoverCellController.h"
#include "Common/VXViewController.h"
#include "Lists/TableView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class VXButton;
class VXHistoryManager;

// Posted by the top bar (no object) when it opens the history list and after it closed.
extern const std::string kVXTopbarHistoryOpenNotification;
extern const std::string kVXTopbarHistoryCloseNotification;

// The history list shown from the top bar: the document's history steps, newest at the top,
// the current one marked. A click on a row goes to its step; the reset button goes back to
// the first step. While open it follows the history manager it found when it loaded.
class VXHistoryPopoverController : public VXViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public VXHistoryPopoverCellDelegate {
public:
    explicit VXHistoryPopoverController(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXHistoryPopoverController() override;

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

    std::shared_ptr<ui::TableView> tableView() const { return m_tableView.lock(); }
    std::shared_ptr<VXButton> resetButton() const { return m_resetButton; }
    // The controller of a row that has been asked for, else null.
    std::shared_ptr<VXHistoryPopoverCellController> cellControllerForRow(size_t row) const;

    // Table data source and delegate.
    size_t numberOfRowsInTableView(ui::TableView& table) override;
    ui::ViewPtr viewForRow(ui::TableView& table, size_t row) override;
    std::optional<double> heightOfRow(ui::TableView&, size_t) override { return VXHistoryPopoverCellController::kRowHeight; }
    bool shouldSelectRow(ui::TableView&, size_t) override { return false; }

    void didSelectCellWithLevel(std::uint64_t level) override;
    // The pointer left the list: no row stays highlighted.
    void mouseExited(const ui::Event& event) override;
    // Highlights the row under the pointer now (after a move or while the list scrolls
    // under a still pointer); outside the list no row stays highlighted.
    void hitTestPointer();
    void btnRefreshPressed(ui::Control& sender);

private:
    std::shared_ptr<VXHistoryManager> historyManager() const;
    void reload();

    std::weak_ptr<ui::TableView> m_tableView;
    std::shared_ptr<ui::ScrollView> m_scrollView;
    std::shared_ptr<VXButton> m_resetButton;
    std::map<size_t, std::shared_ptr<VXHistoryPopoverCellController>> m_cellControlers;
    std::shared_ptr<base::Object> m_eventMonitor;
};
