#include "Box.h"

#include "ControlTheme.h"
#include "GraphicsContext.h"

#include <cmath>

namespace ui {

namespace {

constexpr double kTitleHeight = 18;

} // namespace

Box::Box(Rect frame, BoxType type)
    : View(frame)
    , m_type(type)
    , m_fill(gfx::Color::from255(46, 46, 50))
    , m_border(ControlTheme::controlBorder())
    , m_contentView(std::make_shared<View>())
{
}

const ViewPtr& Box::contentView()
{
    viewDidMoveToSuperview();
    return m_contentView;
}

void Box::viewDidMoveToSuperview()
{
    // The content view joins once the box is owned by a shared pointer.
    if (m_contentView && !m_contentView->superview() && m_type != BoxType::Separator) {
        m_contentView->setFrame(contentRect());
        addSubview(m_contentView);
    }
}

void Box::setBoxType(BoxType type)
{
    m_type = type;
    if (type == BoxType::Separator)
        m_contentView->removeFromSuperview();
    layout();
    setNeedsDisplay(true);
}

void Box::setTitle(const std::string& title)
{
    m_title = title;
    layout();
    setNeedsDisplay(true);
}

void Box::setFillColor(const gfx::Color& color)
{
    m_fill = color;
    setNeedsDisplay(true);
}

void Box::setBorderColor(const gfx::Color& color)
{
    m_border = color;
    setNeedsDisplay(true);
}

void Box::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
    setNeedsDisplay(true);
}

void Box::setContentViewMargin(double margin)
{
    m_margin = margin;
    layout();
}

Rect Box::titleRect() const
{
    if (m_title.empty() || m_type == BoxType::Separator)
        return {};
    Rect b = bounds();
    return Rect(b.x() + m_margin, b.maxY() - kTitleHeight, b.width() - 2 * m_margin, kTitleHeight);
}

Rect Box::contentRect() const
{
    Rect b = bounds();
    if (m_type == BoxType::Separator)
        return {};
    double top = m_title.empty() ? 0 : kTitleHeight;
    Rect r(b.x() + m_margin, b.y() + m_margin, b.width() - 2 * m_margin, b.height() - 2 * m_margin - top);
    if (r.width() < 0)
        r.size.width = 0;
    if (r.height() < 0)
        r.size.height = 0;
    return r;
}

void Box::layout()
{
    if (m_contentView && m_contentView->superview().get() == this)
        m_contentView->setFrame(contentRect());
}

void Box::setFrame(Rect frame)
{
    View::setFrame(frame);
    layout();
}

void Box::draw(const Rect&, gfx::GraphicsContext& context)
{
    Rect b = bounds();
    if (m_type == BoxType::Separator) {
        context.setFillColor(m_border);
        if (b.width() >= b.height())
            context.fillRect(Rect(b.x(), std::floor(b.midY()), b.width(), 1));
        else
            context.fillRect(Rect(std::floor(b.midX()), b.y(), 1, b.height()));
        return;
    }
    ControlTheme::drawBezel(context, b, m_cornerRadius, m_fill, m_border);
    Rect t = titleRect();
    if (!t.isEmpty())
        ControlTheme::drawLabel(context, m_title, t, gfx::Font::systemFont(11, gfx::FontWeight::Bold),
                                ControlTheme::secondaryText(), gfx::TextAlignment::Left);
}

} // namespace ui
