#include "Application/UserStories/Topbar/VXHistoryPopoverController.h"

#include "Application.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Event.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "NotificationCenter.h"
#include "TrackingArea.h"
#include "Window.h"
#include "VXCoreNotifications.h"
#include "VXAbstractBackgroundView.h"
#include "VXHistoryManager.h"
#include "VXSLocalization.h"

#include <algorithm>

const std::string kVXTopbarHistoryOpenNotification = "kVXTopbarHistoryOpenNotification";
const std::string kVXTopbarHistoryCloseNotification = "kVXTopbarHistoryCloseNotification";

namespace {

constexpr double kWidth = 260;
constexpr double kVisibleRows = 8;
constexpr double kFooterHeight = 34;

} // namespace

VXHistoryPopoverController::VXHistoryPopoverController(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : VXViewController(mainModel, "VXHistoryPopoverController")
{
}

VXHistoryPopoverController::~VXHistoryPopoverController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_eventMonitor)
        if (auto app = ui::Application::shared())
            app->removeMonitor(m_eventMonitor);
    if (auto table = m_tableView.lock()) {
        table->setDataSource(nullptr);
        table->setDelegate(nullptr);
    }
}

std::shared_ptr<VXHistoryManager> VXHistoryPopoverController::historyManager() const
{
    auto model = mainModel();
    return model ? model->historyManager() : nullptr;
}

void VXHistoryPopoverController::loadView()
{
    auto manager = historyManager();
    const double rows = std::clamp(manager ? static_cast<double>(manager->levelsOfHistory()) : 1.0, 1.0, kVisibleRows);
    const double listHeight = rows * VXHistoryPopoverCellController::kRowHeight;
    // The list lies on the side panels' opaque grey: what is under the popover
    // (the histogram) never shows through its rows.
    auto root = std::make_shared<VXAbstractBackgroundView>(ui::Rect { 0, 0, kWidth, listHeight + kFooterHeight });
    root->setBackgroundColor(gfx::Color(29 / 255.0, 29 / 255.0, 29 / 255.0, 1));

    auto [table, scroll] = ui::TableView::createInScrollView({ 0, kFooterHeight, kWidth, listHeight });
    scroll->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    root->addSubview(scroll);
    scroll->addTrackingArea(std::make_shared<ui::TrackingArea>(
        ui::Rect {}, ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveAlways | ui::TrackingArea::InVisibleRect,
        std::static_pointer_cast<ui::Responder>(shared_from_this())));
    m_tableView = table;
    m_scrollView = scroll;

    m_resetButton = std::make_shared<VXButton>(ui::Rect { 8, 4, kWidth - 16, 26 },
                                               VXSLocalization::localizedStringForKey("Reset to Original"));
    m_resetButton->setTarget(std::static_pointer_cast<VXHistoryPopoverController>(shared_from_this()),
                             &VXHistoryPopoverController::btnRefreshPressed);
    root->addSubview(m_resetButton);
    setView(root);
}

void VXHistoryPopoverController::viewDidLoad()
{
    auto table = m_tableView.lock();
    if (!table)
        return;
    auto self = std::static_pointer_cast<VXHistoryPopoverController>(shared_from_this());
    table->setIntercellSpacing(0);
    table->setRowHeight(VXHistoryPopoverCellController::kRowHeight);
    table->setDataSource(std::static_pointer_cast<ui::TableViewDataSource>(self));
    table->setDelegate(std::static_pointer_cast<ui::TableViewDelegate>(self));
    QWCommon::applyScroller(0, m_scrollView);
    table->reloadData();

    // Scrolling moves rows under a still pointer: the highlight follows.
    std::weak_ptr<VXHistoryPopoverController> weakSelf = self;
    auto clip = m_scrollView->contentView();
    clip->setPostsBoundsChangedNotifications(true);
    base::NotificationCenter::defaultCenter().addObserver(this, ui::ViewBoundsDidChangeNotification, clip,
                                                          [weakSelf](const base::Notification&) {
                                                              if (auto me = weakSelf.lock())
                                                                  me->hitTestPointer();
                                                          });

    auto manager = historyManager();
    if (manager) {
        const int levels = manager->levelsOfHistory();
        const int currentRow = levels - manager->currentLevelOfHistory() - 1;
        if (currentRow >= 0 && currentRow < levels)
            table->scrollRowToVisible(static_cast<size_t>(currentRow));
        // Only the manager found now is followed while the list is open.
        std::weak_ptr<VXHistoryPopoverController> weak = self;
        auto reloadOnChange = [weak](const base::Notification&) {
            if (auto me = weak.lock())
                me->reload();
        };
        auto& center = base::NotificationCenter::defaultCenter();
        center.addObserver(this, VXHistoryCurrentLevelDidChangeNotification, manager, reloadOnChange);
        center.addObserver(this, VXHistoryLastSavedLevelDidChangeNotification, manager, reloadOnChange);
    }
}

void VXHistoryPopoverController::reload()
{
    if (auto table = m_tableView.lock()) {
        table->reloadData();
        // Rows that keep their views are refilled too.
        for (size_t row : table->rowsWithViews())
            viewForRow(*table, row);
    }
}

std::shared_ptr<VXHistoryPopoverCellController> VXHistoryPopoverController::cellControllerForRow(size_t row) const
{
    auto found = m_cellControlers.find(row);
    return found == m_cellControlers.end() ? nullptr : found->second;
}

size_t VXHistoryPopoverController::numberOfRowsInTableView(ui::TableView&)
{
    auto manager = historyManager();
    return manager ? static_cast<size_t>(std::max(0, manager->levelsOfHistory())) : 0;
}

ui::ViewPtr VXHistoryPopoverController::viewForRow(ui::TableView&, size_t row)
{
    auto manager = historyManager();
    if (!manager)
        return nullptr;
    const int levels = manager->levelsOfHistory();
    if (static_cast<int>(row) >= levels)
        return nullptr;
    auto& cell = m_cellControlers[row];
    if (!cell)
        cell = std::make_shared<VXHistoryPopoverCellController>();
    const int level = levels - 1 - static_cast<int>(row);
    cell->setLevel(static_cast<std::uint64_t>(level));
    cell->setName(manager->actionNameOfLevel(level));
    cell->setValue(manager->additionalInfoOfLevel(level));
    cell->setSelected(level == manager->currentLevelOfHistory());
    cell->setDelegate(std::static_pointer_cast<VXHistoryPopoverController>(shared_from_this()));
    return cell->view();
}

void VXHistoryPopoverController::didSelectCellWithLevel(std::uint64_t level)
{
    if (auto manager = historyManager())
        manager->setCurrentLevelOfHistory(static_cast<int>(level));
}

void VXHistoryPopoverController::viewDidAppear()
{
    auto app = ui::Application::shared();
    if (!app || m_eventMonitor)
        return;
    std::weak_ptr<VXHistoryPopoverController> weak = std::static_pointer_cast<VXHistoryPopoverController>(shared_from_this());
    m_eventMonitor = app->addLocalMonitorForEvents(ui::eventMaskFor(ui::EventType::MouseMoved),
                                                   [weak](const ui::EventPtr& event) {
                                                       if (auto me = weak.lock())
                                                           me->hitTestPointer();
                                                       return event;
                                                   });
}

void VXHistoryPopoverController::viewDidDisappear()
{
    if (!m_eventMonitor)
        return;
    if (auto app = ui::Application::shared())
        app->removeMonitor(m_eventMonitor);
    m_eventMonitor.reset();
}

void VXHistoryPopoverController::hitTestPointer()
{
    auto table = m_tableView.lock();
    auto window = table ? table->window() : nullptr;
    if (!window)
        return;
    const ui::Point pointer = window->mouseLocationOutsideOfEventStream();
    const ui::Point inTable = table->convertPointFromView(pointer, nullptr);
    if (!table->bounds().contains(inTable)) {
        base::NotificationCenter::defaultCenter().post(VXHistoryPopoverCellMouseInsideNotification, window);
        return;
    }
    const std::int64_t row = table->rowAtPoint(inTable);
    auto cell = row >= 0 ? cellControllerForRow(static_cast<size_t>(row)) : nullptr;
    if (!cell || !cell->isViewLoaded())
        return;
    auto rowView = cell->view();
    cell->pointerEntered(rowView->bounds().contains(rowView->convertPointFromView(pointer, nullptr)));
}

void VXHistoryPopoverController::mouseExited(const ui::Event&)
{
    base::ObjectPtr window = isViewLoaded() ? view()->window() : nullptr;
    base::NotificationCenter::defaultCenter().post(VXHistoryPopoverCellMouseInsideNotification, window);
}

void VXHistoryPopoverController::btnRefreshPressed(ui::Control&)
{
    auto manager = historyManager();
    if (!manager)
        return;
    manager->setCurrentLevelOfHistory(0);
    auto table = m_tableView.lock();
    if (table && table->numberOfRows() > 0)
        table->scrollRowToVisible(table->numberOfRows() - 1);
}
