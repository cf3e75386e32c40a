#include "Application/UserStories/UserLevelView/VXCATextLabel.h"

#include "GraphicsContext.h"
#include "Transaction.h"
#include "VXRunNoAnimationBlock.h"
#include "VXSLocalization.h"

#include <cmath>
#include <limits>

// The text layer: draws its string with the label's attributes.
class VXCATextLabel::TextLayer : public ui::Layer {
public:
    std::string string;
    gfx::Font font = gfx::Font::systemFont(15);
    gfx::Color color = gfx::Color::whiteColor();
    std::optional<gfx::TextAlignment> alignment = gfx::TextAlignment::Center;
    bool wrapped = false;

    void drawInContext(gfx::GraphicsContext& context) override
    {
        if (string.empty())
            return;
        gfx::TextStyle style;
        style.font = font;
        style.color = color;
        style.alignment = alignment.value_or(gfx::TextAlignment::Left);
        style.verticalAlignment = gfx::TextVerticalAlignment::Top;
        style.wraps = wrapped;
        gfx::Text::draw(context, string, bounds(), style);
    }
};

namespace {

constexpr double kUnderlineThickness = 1;
const char* const kSystemFontName = "DejaVu Sans";

} // namespace

VXCATextLabel::VXCATextLabel(ui::Rect frame)
    : VXAbstractBackgroundView(frame)
    , m_fontName(kSystemFontName)
{
    m_attributeFont = gfx::Font { m_fontName, m_fontSize };
    setNeedsLayout(true);
}

ui::LayerPtr VXCATextLabel::textLayer()
{
    if (!m_textLayer) {
        m_textLayer = std::make_shared<TextLayer>();
        m_textLayer->setContentsScale(2);
        m_textLayer->setNeedsDisplayOnBoundsChange(true);
        if (auto self = std::dynamic_pointer_cast<ui::LayerDelegate>(weak_from_this().lock()))
            m_textLayer->setDelegate(self);
        refresh();
    }
    return m_textLayer;
}

std::string VXCATextLabel::shownText() const { return m_textLayer ? m_textLayer->string : std::string(); }

gfx::Font VXCATextLabel::font() const { return gfx::Font { m_fontName, m_fontSize }; }

void VXCATextLabel::setTitle(const std::string& title)
{
    if (title == m_title)
        return;
    m_title = title;
    refresh();
}

void VXCATextLabel::setTitleColor(const gfx::Color& color)
{
    if (m_titleColor && *m_titleColor == color)
        return;
    m_titleColor = color;
    refresh();
}

void VXCATextLabel::setFontName(const std::string& name)
{
    if (name == m_fontName)
        return;
    m_fontName = name;
    if (m_fontSize != 0) {
        m_attributeFont = gfx::Font { m_fontName, m_fontSize };
        refresh();
    }
}

void VXCATextLabel::setFontSize(double size)
{
    if (size == m_fontSize)
        return;
    m_fontSize = size;
    if (!m_fontName.empty()) {
        m_attributeFont = gfx::Font { m_fontName, m_fontSize };
        refresh();
    }
}

void VXCATextLabel::setFont(const gfx::Font& font)
{
    setFontName(font.family);
    setFontSize(font.size);
}

void VXCATextLabel::setAlignment(uint64_t alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    refresh();
}

bool VXCATextLabel::multiline() const { return m_textLayer && m_textLayer->wrapped; }

void VXCATextLabel::setMultiline(bool multiline)
{
    textLayer();
    m_textLayer->wrapped = multiline;
    m_textLayer->setNeedsDisplay();
    setNeedsLayout(true);
}

void VXCATextLabel::refresh()
{
    if (!m_textLayer)
        return;
    auto apply = [this] {
        m_textLayer->string = m_title.empty() ? std::string() : VXSLocalization::localizedStringForKey(m_title);
        switch (m_alignment) {
        case Left: m_textLayer->alignment = gfx::TextAlignment::Left; break;
        case Right: m_textLayer->alignment = gfx::TextAlignment::Right; break;
        case Centre: m_textLayer->alignment = gfx::TextAlignment::Center; break;
        default: m_textLayer->alignment.reset(); break;
        }
        m_textLayer->font = gfx::Font { m_fontName, m_fontSize };
        if (m_titleColor)
            m_textLayer->color = *m_titleColor;
        m_textLayer->setNeedsDisplay();
    };
    if (m_implicitAnimationsEnabled)
        apply();
    else
        VXRunNoAnimationBlock(apply);
    invalidateIntrinsicContentSize();
    setNeedsLayout(true);
}

double VXCATextLabel::singleLineHeight() const
{
    if (m_fontSize <= 0)
        return 0;
    return gfx::Text::measure("Ag", font()).height;
}

ui::Size VXCATextLabel::intrinsicContentSize() const
{
    const double height = std::ceil(singleLineHeight());
    if (m_title.empty() || !m_attributeFont)
        return { 20, height };
    const std::string text = VXSLocalization::localizedStringForKey(m_title);
    return { std::ceil(gfx::Text::measure(text, *m_attributeFont).width + 20), height };
}

void VXCATextLabel::layout()
{
    VXAbstractBackgroundView::layout();
    textLayer();
    ui::Rect frame = bounds();
    if (!multiline()) {
        const double inset = std::floor((bounds().height() - std::floor(singleLineHeight() + kUnderlineThickness)) * 0.5);
        frame = ui::Rect { bounds().x(), bounds().y() + inset, bounds().width(), bounds().height() - 2 * inset };
    }
    if (frame == m_textLayer->frame())
        return;
    VXRunNoAnimationBlock([&] { m_textLayer->setFrame(frame); });
}

void VXCATextLabel::viewDidMoveToWindow()
{
    VXAbstractBackgroundView::viewDidMoveToWindow();
    if (!window())
        return;
    VXRunNoAnimationBlock([this] { textLayer()->setContentsScale(2); });
}

ui::LayerPtr VXCATextLabel::makeBackingLayer()
{
    auto layer = VXAbstractBackgroundView::makeBackingLayer();
    auto text = textLayer();
    text->removeFromSuperlayer();
    if (layer)
        layer->addSublayer(text);
    return layer;
}
