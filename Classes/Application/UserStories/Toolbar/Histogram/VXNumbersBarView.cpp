#include "VXNumbersBarView.h"

#include "Common/VXBackgroundView.h"

#include "Event.h"
#include "GraphicsContext.h"
#include "Text.h"
#include "ViewAnimator.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

constexpr double kCellWidth = 19;
constexpr double kCellHeight = 14;
constexpr double kCellSpacing = 3;

const gfx::Color& highlightColor()
{
    static const gfx::Color color(1.0, 137 / 255.0, 24 / 255.0, 1.0);
    return color;
}

} // namespace

// --- Cell

VXNumbersBarCell::VXNumbersBarCell(ui::Rect frame)
    : ui::View(frame)
{
}

void VXNumbersBarCell::updateTrackingAreas()
{
    if (m_trackingArea)
        removeTrackingArea(m_trackingArea);
    m_trackingArea = std::make_shared<ui::TrackingArea>(bounds(),
        ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveInActiveApp);
    addTrackingArea(m_trackingArea);
    const ui::Point mouse = convertPointFromScreen(ui::Event::mouseLocation());
    const ui::Rect b = bounds();
    pointerDidMove(mouse.x >= b.minX() && mouse.x < b.maxX() && mouse.y >= b.minY() && mouse.y < b.maxY());
    ui::View::updateTrackingAreas();
}

void VXNumbersBarCell::pointerDidMove(bool inside)
{
    m_mouseOver = inside;
    setNeedsDisplay(true);
    if (!m_enabled && callback && !visibleRect().isEmpty())
        callback();
}

void VXNumbersBarCell::mouseEntered(const ui::Event&)
{
    pointerDidMove(true);
}

void VXNumbersBarCell::mouseExited(const ui::Event&)
{
    pointerDidMove(false);
}

void VXNumbersBarCell::mouseDown(const ui::Event&)
{
    m_enabled = !m_enabled;
    setNeedsDisplay(true);
    if (delegate)
        delegate->cellStateDidChage(*this);
}

void VXNumbersBarCell::draw(const ui::Rect&, gfx::GraphicsContext& context)
{
    const ui::Rect b = bounds();
    // Drawn into a layer of its own, then laid over the cell.
    context.beginTransparencyLayer();
    context.setFillColor(gfx::Color::white(m_backgroundIntensity, 1));
    context.fillRect(b);
    context.setCompositeOperator(gfx::CompositeOperator::SourceIn);
    context.setAntialiasing(false);
    if (m_enabled) {
        context.setFillColor(highlightColor());
        context.fillRect(b);
    } else if (m_mouseOver) {
        gfx::Path outline = gfx::Path::rect(b.insetBy(1, 1));
        outline.setLineWidth(2);
        context.setStrokeColor(highlightColor());
        context.strokePath(outline);
    }
    context.setAntialiasing(true);
    context.setCompositeOperator(gfx::CompositeOperator::SourceOver);
    const std::string text = std::to_string(m_number);
    gfx::TextStyle style;
    style.font = gfx::Font::systemFont(10);
    style.color = gfx::Color::white(m_backgroundIntensity >= 0.6 ? 0.2 : 0.9, 1);
    const ui::Size size = gfx::Text::measure(text, style.font);
    gfx::Text::draw(context, text,
        { std::floor((b.size.width - size.width) / 2), std::floor((b.size.height - size.height) / 2), size.width, size.height },
        style);
    context.endTransparencyLayer();
}

// --- Bar

VXNumbersBarView::VXNumbersBarView(ui::Rect frame)
    : ui::Control(frame)
{
}

std::shared_ptr<VXNumbersBarView> VXNumbersBarView::create(ui::Rect frame)
{
    auto bar = std::make_shared<VXNumbersBarView>(frame);
    bar->configureBackgroundView();
    bar->positionCells();
    return bar;
}

VXNumbersBarView::~VXNumbersBarView()
{
    for (auto& cell : m_cells) {
        if (cell->delegate == this)
            cell->delegate = nullptr;
        cell->callback = nullptr;
    }
}

const std::vector<gfx::Color>& VXNumbersBarView::contentColors()
{
    static const std::vector<gfx::Color> colors = [] {
        const int bytes[11][3] = { { 255, 255, 255 }, { 176, 90, 33 }, { 176, 164, 33 }, { 200, 204, 94 },
            { 97, 176, 33 }, { 33, 176, 110 }, { 35, 118, 166 }, { 36, 53, 159 }, { 116, 39, 244 },
            { 238, 45, 199 }, { 255, 0, 0 } };
        std::vector<gfx::Color> list;
        for (const auto& b : bytes)
            list.push_back(gfx::Color::fromDeviceRGBA(b[0] / 255.0, b[1] / 255.0, b[2] / 255.0, 1));
        return list;
    }();
    return colors;
}

void VXNumbersBarView::configureBackgroundView()
{
    m_backgroundView = std::make_shared<VXBackgroundView>(bounds());
    m_backgroundView->setBackgroundColor(gfx::Color(0, 0, 0, 0));
    addSubview(m_backgroundView);
}

void VXNumbersBarView::setCells(std::vector<std::shared_ptr<VXNumbersBarCell>> cells)
{
    m_cells = std::move(cells);
}

void VXNumbersBarView::positionCells()
{
    for (auto& cell : m_cells)
        cell->removeFromSuperview();
    const size_t n = contentColors().size();
    const double width = bounds().size.width;
    const double height = bounds().size.height;
    const double x0 = std::floor((width - (kCellWidth + kCellSpacing) * static_cast<double>(n) + kCellSpacing) / 2);
    // The vertical offset centres the cell's width, as the zone bar always has.
    const double y = std::round((height - kCellWidth) / 2);
    std::vector<std::shared_ptr<VXNumbersBarCell>> cells;
    for (size_t i = 0; i < n; ++i) {
        auto cell = std::make_shared<VXNumbersBarCell>(
            ui::Rect(x0 + (kCellWidth + kCellSpacing) * static_cast<double>(i), y, kCellWidth, kCellHeight));
        cell->delegate = this;
        cell->setBackgroundIntensity(n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0);
        cell->setNumber(static_cast<long>(i));
        cell->callback = [this] { sendAction(); };
        addSubview(cell);
        cells.push_back(cell);
    }
    setCells(std::move(cells));
}

void VXNumbersBarView::showUnactiveNumbersBarCells()
{
    if (m_backgroundView)
        m_backgroundView->animator().setAlphaValue(1);
    for (auto& cell : unselectedCells())
        cell->animator().setAlphaValue(1);
}

void VXNumbersBarView::hideUnactiveNumbersBarCells()
{
    if (m_backgroundView)
        m_backgroundView->animator().setAlphaValue(0);
    for (auto& cell : unselectedCells())
        cell->animator().setAlphaValue(0);
}

void VXNumbersBarView::resetCells()
{
    for (auto& cell : selectedCells()) {
        cell->setEnabled(false);
        cell->animator().setAlphaValue(0);
        cell->setNeedsDisplay(true);
    }
}

void VXNumbersBarView::cellStateDidChage(VXNumbersBarCell&)
{
    if (auto d = delegate.lock())
        d->selectedCellCountDidChange(static_cast<long>(selectedCells().size()));
}

std::vector<std::shared_ptr<VXNumbersBarCell>> VXNumbersBarView::activeCells() const
{
    std::vector<std::shared_ptr<VXNumbersBarCell>> out;
    std::copy_if(m_cells.begin(), m_cells.end(), std::back_inserter(out), [](const auto& c) { return c->isEnabled() || c->mouseOver(); });
    return out;
}

std::vector<std::shared_ptr<VXNumbersBarCell>> VXNumbersBarView::selectedCells() const
{
    std::vector<std::shared_ptr<VXNumbersBarCell>> out;
    std::copy_if(m_cells.begin(), m_cells.end(), std::back_inserter(out), [](const auto& c) { return c->isEnabled(); });
    return out;
}

std::vector<std::shared_ptr<VXNumbersBarCell>> VXNumbersBarView::unselectedCells() const
{
    std::vector<std::shared_ptr<VXNumbersBarCell>> out;
    std::copy_if(m_cells.begin(), m_cells.end(), std::back_inserter(out), [](const auto& c) { return !c->isEnabled(); });
    return out;
}
