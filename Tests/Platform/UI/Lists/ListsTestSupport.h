#pragma once

#include "../UITestSupport.h"
#include "Lists/TableView.h"

#include <string>
#include <vector>

namespace liststest {

using namespace ui;

// A table of strings: rows show the strings; counts the cell views it had to make.
class StringTable : public TableViewDataSource, public TableViewDelegate {
public:
    std::vector<std::string> rows;
    int viewsMade = 0;
    int selectionChanges = 0;
    std::set<size_t> groupRows;
    bool draggable = false;
    std::function<bool(const IndexSet&, size_t)> validate = [](const IndexSet&, size_t) { return true; };
    std::vector<std::pair<IndexSet, size_t>> drops;

    size_t numberOfRowsInTableView(TableView&) override { return rows.size(); }
    base::Value objectValueForRow(TableView&, size_t row) override { return base::Value(rows.at(row)); }
    ViewPtr viewForRow(TableView& table, size_t) override
    {
        auto view = table.makeViewWithIdentifier("Cell");
        if (!view) {
            view = std::make_shared<TableCellView>();
            view->setIdentifier("Cell");
            ++viewsMade;
        }
        return view;
    }
    bool isGroupRow(TableView&, size_t row) override { return groupRows.count(row) != 0; }
    void selectionDidChange(TableView&) override { ++selectionChanges; }
    bool canDragRows(TableView&, const IndexSet&) override { return draggable; }
    bool validateDrop(TableView&, const IndexSet& rows, size_t row) override { return validate(rows, row); }
    bool acceptDrop(TableView&, const IndexSet& rows, size_t row) override
    {
        drops.push_back({ rows, row });
        return true;
    }

    std::vector<std::string> selectedStrings(const TableView& table) const
    {
        std::vector<std::string> out;
        for (size_t row : table.selectedRowIndexes())
            out.push_back(rows.at(row));
        return out;
    }
};

inline std::vector<std::string> letters(size_t count)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back(std::string(1, char('a' + i % 26)) + (i >= 26 ? std::to_string(i) : ""));
    return out;
}

} // namespace liststest
