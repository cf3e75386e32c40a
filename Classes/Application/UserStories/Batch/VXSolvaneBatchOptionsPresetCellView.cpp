#include "VXSolvaneBatchOptionsPresetCellView.h"

#include "Controls/FieldEditor.h"
#include "DispatchQueue.h"
#include "Image.h"
#include "Text.h"
#include "Window.h"

#include <cmath>

namespace {

constexpr double kCellHeight = 22;
constexpr double kTitleHeight = 18;
constexpr double kEditingTitleHeight = 16;

gfx::Font titleFont(bool section) { return gfx::Font { "Roboto", section ? 13.0 : 12.0 }; }

} // namespace

// --- Vertically centred text

VXVertCenteredTextFieldCell::VXVertCenteredTextFieldCell(ui::Rect frame)
    : ui::TextField(frame)
{
}

ui::Rect VXVertCenteredTextFieldCell::drawingRectForBounds(ui::Rect b) const
{
    const double lineHeight = gfx::Text::measure("Ag", font()).height;
    const double inset = isBezeled() ? 3 : 2;
    const double top = std::floor((b.height() - lineHeight) * 0.5);
    return ui::Rect(b.x() + inset, b.y() + top, std::max(0.0, b.width() - 2 * inset), lineHeight + 2);
}

VXPresetTextFieldCell::VXPresetTextFieldCell(ui::Rect frame)
    : VXVertCenteredTextFieldCell(frame)
{
}

gfx::Color VXPresetTextFieldCell::selectedTextBackgroundColor()
{
    return gfx::Color(116 / 255.0, 152 / 255.0, 176 / 255.0, 1);
}

bool VXPresetTextFieldCell::becomeFirstResponder()
{
    const bool became = VXVertCenteredTextFieldCell::becomeFirstResponder();
    if (auto editor = currentEditor())
        editor->setInsertionPointColor(gfx::Color(1, 1, 1, 1));
    return became;
}

bool VXPresetTextFieldCell::resignFirstResponder()
{
    auto cell = m_cell.lock();
    if (!cell || !cell->isEditing() || !isEditing())
        return VXVertCenteredTextFieldCell::resignFirstResponder();
    const std::string typed = stringValue();
    if (!cell->textShouldEndEditing(typed))
        return false;
    const bool resigned = VXVertCenteredTextFieldCell::resignFirstResponder();
    cell->controlTextDidEndEditing();
    return resigned;
}

// --- Cell

std::shared_ptr<VXSolvaneBatchOptionsPresetCellView> VXSolvaneBatchOptionsPresetCellView::cellViewForSection(bool isSection)
{
    auto cell = std::shared_ptr<VXSolvaneBatchOptionsPresetCellView>(
        new VXSolvaneBatchOptionsPresetCellView(ui::Rect(0, 0, 200, kCellHeight)));
    cell->build();
    cell->setSectionCellView(isSection);
    return cell;
}

VXSolvaneBatchOptionsPresetCellView::VXSolvaneBatchOptionsPresetCellView(ui::Rect frame)
    : ui::TableCellView(frame)
{
}

void VXSolvaneBatchOptionsPresetCellView::build()
{
    auto self = std::static_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(shared_from_this());
    m_textfieldBackground = std::make_shared<ui::ImageView>();
    addSubview(m_textfieldBackground);
    m_titleEditField = std::make_shared<VXPresetTextFieldCell>();
    m_titleEditField->setBezeled(false);
    m_titleEditField->setDrawsBackground(false);
    m_titleEditField->setEditable(false);
    m_titleEditField->setSendsActionOnEndEditing(false);
    m_titleEditField->setDelegate(std::shared_ptr<ui::TextFieldDelegate>(self));
    m_titleEditField->setCell(self);
    addSubview(m_titleEditField);
    layoutTitle();
}

gfx::Color VXSolvaneBatchOptionsPresetCellView::headerColor() { return gfx::Color::white(210 / 255.0, 1); }
gfx::Color VXSolvaneBatchOptionsPresetCellView::selectedColor() { return gfx::Color(1, 137 / 255.0, 24 / 255.0, 1); }
gfx::Color VXSolvaneBatchOptionsPresetCellView::normalColor() { return gfx::Color::white(170 / 255.0, 1); }
gfx::Color VXSolvaneBatchOptionsPresetCellView::refusedColor() { return gfx::Color(1, 66 / 255.0, 66 / 255.0, 1); }

void VXSolvaneBatchOptionsPresetCellView::setSectionCellView(bool section)
{
    m_sectionCellView = section;
    m_titleEditField->setFont(titleFont(section));
    layoutTitle();
    updateTitleColor();
}

std::string VXSolvaneBatchOptionsPresetCellView::title() const { return m_titleEditField->stringValue(); }

void VXSolvaneBatchOptionsPresetCellView::setTitle(const std::string& title)
{
    if (auto editor = m_titleEditField->currentEditor())
        editor->setString(title);
    m_titleEditField->setStringValue(title);
}

void VXSolvaneBatchOptionsPresetCellView::setSelected(bool selected)
{
    m_selected = selected;
    updateTitleColor();
}

void VXSolvaneBatchOptionsPresetCellView::setSelected(bool selected, bool editing)
{
    setEditing(editing);
    setSelected(selected);
}

void VXSolvaneBatchOptionsPresetCellView::setEditing(bool editing)
{
    if (editing == m_editing)
        return;
    m_editing = editing;
    m_refused = false;
    m_titleEditField->setEditable(editing);
    if (editing) {
        m_cellDidAskEndEditing = false;
        m_titleHeight = kEditingTitleHeight;
        m_backgroundImageName = "textfield";
        std::weak_ptr<VXSolvaneBatchOptionsPresetCellView> weak
            = std::static_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(shared_from_this());
        base::DispatchQueue::main()->after(kEditingDelay, [weak] {
            auto me = weak.lock();
            if (!me || !me->m_editing)
                return;
            if (auto w = me->window()) {
                w->makeFirstResponder(me->m_titleEditField);
                if (auto editor = me->m_titleEditField->currentEditor())
                    editor->selectAll();
            }
        });
    } else {
        if (m_titleEditField->isEditing())
            m_titleEditField->abortEditing();
        m_titleHeight = kTitleHeight;
        m_backgroundImageName.clear();
    }
    m_textfieldBackground->setImage(m_backgroundImageName.empty() ? gfx::Image() : gfx::Image::named(m_backgroundImageName));
    layoutTitle();
    updateTitleColor();
}

void VXSolvaneBatchOptionsPresetCellView::highlightUnacceptedTitle()
{
    m_refused = true;
    updateTitleColor();
    if (auto editor = m_titleEditField->currentEditor())
        editor->setSelectedRange({ editor->string().size(), 0 });
}

void VXSolvaneBatchOptionsPresetCellView::updateTitleColor()
{
    gfx::Color color = normalColor();
    if (m_sectionCellView)
        color = headerColor();
    else if (m_refused)
        color = refusedColor();
    else if (m_selected && !m_editing)
        color = selectedColor();
    m_titleEditField->setTextColor(color);
}

void VXSolvaneBatchOptionsPresetCellView::layoutTitle()
{
    const ui::Rect b = bounds();
    const double inset = m_sectionCellView ? 5 : 19;
    const double y = std::floor((b.height() - m_titleHeight) * 0.5);
    const ui::Rect frame(inset, y, std::max(0.0, b.width() - inset - 4), m_titleHeight);
    m_textfieldBackground->setFrame(frame);
    m_titleEditField->setFrame(frame);
}

void VXSolvaneBatchOptionsPresetCellView::resizeSubviewsWithOldSize(ui::Size)
{
    layoutTitle();
}

ui::ViewPtr VXSolvaneBatchOptionsPresetCellView::hitTest(ui::Point point)
{
    auto hit = ui::TableCellView::hitTest(point);
    if (hit && !m_editing)
        return std::static_pointer_cast<ui::View>(shared_from_this());
    return hit;
}

// --- Title field

void VXSolvaneBatchOptionsPresetCellView::controlTextDidChange(ui::TextField&)
{
    if (m_refused) {
        m_refused = false;
        updateTitleColor();
    }
}

bool VXSolvaneBatchOptionsPresetCellView::textShouldEndEditing(const std::string& typed)
{
    auto d = delegate();
    m_cellDidAskEndEditing = true;
    if (!d)
        return true;
    auto keep = shared_from_this();
    const bool accepted = d->cellShouldEndEditing(*this, typed);
    if (!accepted)
        highlightUnacceptedTitle();
    return accepted;
}

bool VXSolvaneBatchOptionsPresetCellView::controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor& editor,
                                                                             const std::string& command)
{
    if (!m_editing || (command != "insertNewline:" && command != "cancelOperation:"))
        return false;
    // Return and Escape end the naming when the name may stand; a refused name stays, red.
    if (!textShouldEndEditing(editor.string()))
        return true;
    if (auto w = field.window())
        w->makeFirstResponder(nullptr);
    return true;
}

void VXSolvaneBatchOptionsPresetCellView::controlTextDidEndEditing()
{
    if (!m_editing)
        return;
    auto keep = shared_from_this();
    setEditing(false);
    if (auto d = delegate())
        d->cellDidEndEditing(*this, title());
}

// --- Row

void VXSolvaneBatchOptionsPresetRowView::setRowSelected(bool selected)
{
    setSelected(selected);
    for (const auto& sub : subviews())
        if (auto cell = std::dynamic_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(sub)) {
            if (selected)
                cell->setSelected(true);
            else
                cell->setSelected(false, false);
        }
}
