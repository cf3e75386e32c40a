#pragma once

#include "Color.h"
#include "Layer.h"
#include "Text.h"
#include "VXAbstractBackgroundView.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// A one-title label drawn by a text layer instead of a text field, so that it scales and
// animates with the layer-backed view it sits in (the captions of the user-level tiles,
// which grow with their tile under the pointer). What it shows is the localized text of
// its title. Main thread only.
class VXCATextLabel : public VXAbstractBackgroundView, public ui::LayerDelegate {
public:
    enum Alignment : uint64_t { Left = 0, Right = 1, Centre = 2 };

    explicit VXCATextLabel(ui::Rect frame = {});

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title);
    const std::optional<gfx::Color>& titleColor() const { return m_titleColor; }
    void setTitleColor(const gfx::Color& color);
    const std::string& fontName() const { return m_fontName; }
    void setFontName(const std::string& name);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    gfx::Font font() const;
    void setFont(const gfx::Font& font);
    uint64_t alignment() const { return m_alignment; }
    void setAlignment(uint64_t alignment);
    bool multiline() const;
    void setMultiline(bool multiline);
    bool implicitAnimationsEnabled() const { return m_implicitAnimationsEnabled; }
    void setImplicitAnimationsEnabled(bool enabled) { m_implicitAnimationsEnabled = enabled; }

    // The layer that draws the text, made on first use.
    ui::LayerPtr textLayer();
    // The text layer's present string (the localized title).
    std::string shownText() const;
    // What the text layer draws with: font, colour and alignment taken from the attributes.
    bool attributesHaveFont() const { return m_attributeFont.has_value(); }

    ui::Size intrinsicContentSize() const override;
    void layout() override;
    void viewDidMoveToWindow() override;
    ui::LayerPtr makeBackingLayer() override;

    // actionForLayer:forKey: — changes animate only while implicit animations are on.
    bool allowsImplicitAnimation(ui::Layer&, const std::string&) override { return m_implicitAnimationsEnabled; }

private:
    class TextLayer;
    void refresh();
    double singleLineHeight() const;

    std::string m_title;
    std::optional<gfx::Color> m_titleColor;
    std::string m_fontName;
    double m_fontSize = 15;
    uint64_t m_alignment = Centre;
    bool m_implicitAnimationsEnabled = true;
    std::shared_ptr<TextLayer> m_textLayer;
    // The text attributes: the font (only once both name and a non-zero size are known),
    // the foreground colour and the alignment.
    std::optional<gfx::Font> m_attributeFont;
};
