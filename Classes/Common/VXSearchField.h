#pragma once

#include "Controls/SearchField.h"
#include "VXSearchFieldCell.h"

#include <memory>
#include <optional>
#include <string>

// The kit's search field: black, a white caret, and a placeholder that is localized
// unless told otherwise. The placeholder as given is kept, so it can be localized again.
class VXSearchField : public ui::SearchField {
public:
    // A placeholder text with the font and colour of its first character.
    struct AttributedText {
        std::string string;
        gfx::Font font;
        std::optional<gfx::Color> color;
        bool operator==(const AttributedText&) const = default;
    };

    explicit VXSearchField(ui::Rect frame = {}, std::string text = {});

    // After the interface has made the field: the cell's look, and the placeholder again
    // as an attributed text in the field's font and text colour.
    void awakeFromNib();

    std::shared_ptr<VXSearchFieldCell> cell() const { return m_cell; }

    bool localizePlaceholder() const { return m_localizePlaceholder; }
    void setLocalizePlaceholder(bool localize) { m_localizePlaceholder = localize; }
    const std::string& nonLocalizedPlaceholder() const { return m_nonLocalizedPlaceholder; }
    const AttributedText& nonLocalizedAttributedPlaceholder() const { return m_nonLocalizedAttributedPlaceholder; }

    // Keeps the text as given and shows it localized (when localizePlaceholder).
    void setPlaceholderString(const std::string& text);
    // Keeps a non-empty text as given and shows it localized (when localizePlaceholder),
    // with the given attributes.
    void setPlaceholderAttributedString(const AttributedText& text);
    // The attributed placeholder shown now.
    const AttributedText& placeholderAttributedString() const { return m_shownAttributedPlaceholder; }

    // Always draws its (black) background.
    void setDrawsBackground(bool) { ui::SearchField::setDrawsBackground(true); }

    bool becomeFirstResponder() override;
    ui::LayerPtr makeBackingLayer() override;
    void mouseDown(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::shared_ptr<VXSearchFieldCell> m_cell = std::make_shared<VXSearchFieldCell>();
    bool m_localizePlaceholder = true;
    std::string m_nonLocalizedPlaceholder;
    AttributedText m_nonLocalizedAttributedPlaceholder;
    AttributedText m_shownAttributedPlaceholder;
};
