#pragma once

#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Lists/TableView.h"

#include <memory>
#include <string>

class VXSolvaneBatchOptionsPresetCellView;

// A text field whose single line of text sits in the vertical middle of its bounds, at the
// same place while it is drawn and while it is edited.
class VXVertCenteredTextFieldCell : public ui::TextField {
public:
    explicit VXVertCenteredTextFieldCell(ui::Rect frame = {});
    // Where the line of text goes inside bounds.
    ui::Rect drawingRectForBounds(ui::Rect bounds) const;
    bool isEditingOrSelecting() const { return isEditing(); }

protected:
    ui::Rect textRect() const override { return drawingRectForBounds(bounds()); }
};

// The option preset title: asks its cell before the typing may end, and shows its selected
// text white on blue-grey.
class VXPresetTextFieldCell : public VXVertCenteredTextFieldCell {
public:
    explicit VXPresetTextFieldCell(ui::Rect frame = {});
    static gfx::Color selectedTextBackgroundColor();
    void setCell(const std::shared_ptr<VXSolvaneBatchOptionsPresetCellView>& cell) { m_cell = cell; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

private:
    std::weak_ptr<VXSolvaneBatchOptionsPresetCellView> m_cell;
};

// What a preset cell asks and tells while its name is typed in place.
class VXSolvaneBatchOptionsPresetCellViewDelegate {
public:
    virtual ~VXSolvaneBatchOptionsPresetCellViewDelegate() = default;
    // Whether the typed title may stand.
    virtual bool cellShouldEndEditing(VXSolvaneBatchOptionsPresetCellView& cell, const std::string& title) = 0;
    // The final title, once editing ended.
    virtual void cellDidEndEditing(VXSolvaneBatchOptionsPresetCellView& cell, const std::string& title) = 0;
};

// One row of the option preset list: a section header or a preset whose name can be typed
// in place. A refused name shows red until the next keystroke.
class VXSolvaneBatchOptionsPresetCellView : public ui::TableCellView, public ui::TextFieldDelegate {
public:
    static constexpr double kEditingDelay = 0.3;

    // A header cell (isSection) or a preset cell.
    static std::shared_ptr<VXSolvaneBatchOptionsPresetCellView> cellViewForSection(bool isSection);

    static gfx::Color headerColor();
    static gfx::Color selectedColor();
    static gfx::Color normalColor();
    static gfx::Color refusedColor();

    bool sectionCellView() const { return m_sectionCellView; }
    void setSectionCellView(bool section);
    std::string title() const;
    void setTitle(const std::string& title);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);
    void setSelected(bool selected, bool editing);
    // Shows the title as refused: red, caret at the end.
    void highlightUnacceptedTitle();
    bool cellDidAskEndEditing() const { return m_cellDidAskEndEditing; }

    std::shared_ptr<VXSolvaneBatchOptionsPresetCellViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXSolvaneBatchOptionsPresetCellViewDelegate>& d) { m_delegate = d; }

    std::shared_ptr<VXPresetTextFieldCell> titleEditField() const { return m_titleEditField; }
    std::shared_ptr<ui::ImageView> textfieldBackground() const { return m_textfieldBackground; }
    const std::string& textfieldBackgroundImageName() const { return m_backgroundImageName; }
    double titleFieldHeight() const { return m_titleEditField->frame().height(); }
    double titleFieldLeadingInset() const { return m_textfieldBackground->frame().x(); }

    // --- Title field
    void controlTextDidChange(ui::TextField& field) override;
    bool controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor& editor,
                                            const std::string& command) override;
    // Asked by the title field before its editing ends; false keeps the field editing.
    bool textShouldEndEditing(const std::string& typed);
    // The title field's editing ended: leave editing mode and report the title.
    void controlTextDidEndEditing();

    void resizeSubviewsWithOldSize(ui::Size oldSize) override;
    // Outside editing a click anywhere in the cell belongs to the row (it selects it).
    ui::ViewPtr hitTest(ui::Point point) override;

private:
    explicit VXSolvaneBatchOptionsPresetCellView(ui::Rect frame);
    void build();
    void updateTitleColor();
    void layoutTitle();

    std::shared_ptr<VXPresetTextFieldCell> m_titleEditField;
    std::shared_ptr<ui::ImageView> m_textfieldBackground;
    std::string m_backgroundImageName;
    std::weak_ptr<VXSolvaneBatchOptionsPresetCellViewDelegate> m_delegate;
    bool m_sectionCellView = false;
    bool m_selected = false;
    bool m_editing = false;
    bool m_cellDidAskEndEditing = false;
    bool m_refused = false;
    double m_titleHeight = 18;
};

// The row of the option preset list: passes its selection state to its preset cell
// (selected: the title turns orange; deselected: editing ends too).
class VXSolvaneBatchOptionsPresetRowView : public ui::TableRowView {
public:
    explicit VXSolvaneBatchOptionsPresetRowView(ui::Rect frame = {}) : ui::TableRowView(frame) {}
    void setRowSelected(bool selected);
};
