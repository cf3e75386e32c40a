#include "VXSearchField.h"

#include "Controls/ControlTheme.h"
#include "GraphicsContext.h"
#include "Layer.h"
#include "VXSLocalization.h"

VXSearchField::VXSearchField(ui::Rect frame, std::string text)
    : ui::SearchField(frame, std::move(text))
{
    ui::SearchField::setDrawsBackground(true);
    setBackgroundColor(gfx::Color::black());
}

void VXSearchField::awakeFromNib()
{
    m_cell->awakeFromNib();
    setPlaceholderAttributedString({ placeholderString(), font(), textColor() });
    setNeedsDisplay(true);
}

void VXSearchField::setPlaceholderString(const std::string& text)
{
    m_nonLocalizedPlaceholder = text;
    std::string shown = m_localizePlaceholder ? VXSLocalization::localizedStringForKey(m_nonLocalizedPlaceholder, "")
                                              : m_nonLocalizedPlaceholder;
    ui::SearchField::setPlaceholderString(shown);
}

void VXSearchField::setPlaceholderAttributedString(const AttributedText& text)
{
    if (!text.string.empty())
        m_nonLocalizedAttributedPlaceholder = text;
    AttributedText shown = text;
    if (m_localizePlaceholder)
        shown.string = VXSLocalization::localizedStringForKey(m_nonLocalizedAttributedPlaceholder.string, "");
    m_shownAttributedPlaceholder = shown;
    ui::SearchField::setPlaceholderString(shown.string);
}

bool VXSearchField::becomeFirstResponder()
{
    bool became = ui::SearchField::becomeFirstResponder();
    if (auto editor = currentEditor())
        editor->setInsertionPointColor(gfx::Color::whiteColor());
    return became;
}

ui::LayerPtr VXSearchField::makeBackingLayer()
{
    auto layer = ui::SearchField::makeBackingLayer();
    if (layer)
        layer->setBackgroundColor(gfx::Color::black());
    return layer;
}

void VXSearchField::mouseDown(const ui::Event& event)
{
    // Without a cancel button the whole field edits text.
    if (m_cell->hasCancelButton())
        ui::SearchField::mouseDown(event);
    else
        ui::TextField::mouseDown(event);
}

void VXSearchField::mouseDragged(const ui::Event& event)
{
    if (m_cell->hasCancelButton())
        ui::SearchField::mouseDragged(event);
    else
        ui::TextField::mouseDragged(event);
}

void VXSearchField::mouseUp(const ui::Event& event)
{
    if (m_cell->hasCancelButton())
        ui::SearchField::mouseUp(event);
    else
        ui::TextField::mouseUp(event);
}

void VXSearchField::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (m_cell->hasCancelButton()) {
        ui::SearchField::draw(dirtyRect, context);
        return;
    }
    ui::TextField::draw(dirtyRect, context);
    ui::Rect s = searchButtonRect();
    context.setFillColor(m_cell->searchButtonBackgroundColor());
    context.fillRect(s);
    gfx::Image icon = gfx::Image::named(m_cell->searchButtonImageName(), s.size, backingScaleFactor());
    if (!icon.isEmpty())
        context.drawImage(icon, s);
}
