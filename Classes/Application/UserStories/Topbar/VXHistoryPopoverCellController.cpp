#include "Application/UserStories/Topbar/VXHistoryPopoverCellController.h"

#include "Controls/Button.h"
#include "Event.h"
#include "NotificationCenter.h"
#include "Text.h"
#include "ToolTip.h"
#include "TrackingArea.h"
#include "VXAbstractBackgroundView.h"
#include "VXLocalizedTextField.h"
#include "Window.h"

#include <algorithm>
#include <cmath>

const std::string VXHistoryPopoverCellMouseInsideNotification = "VXHistoryPopoverCellMouseInsideNotification";
const std::string VXHistoryPopoverCellMouseInsideKey = "VXHistoryPopoverCellMouseInsideKey";

namespace {

constexpr double kRowWidth = 260;

gfx::Color rgb(double r, double g, double b)
{
    return gfx::Color(r / 255.0, g / 255.0, b / 255.0, 1.0);
}

// A button with no look of its own that covers the row and takes its clicks.
class RowClickButton : public ui::Button {
public:
    using ui::Button::Button;
    void draw(const ui::Rect&, gfx::GraphicsContext&) override { }
};

std::shared_ptr<VXLocalizedTextField> makeLabel(ui::Rect frame, gfx::TextAlignment alignment)
{
    auto label = std::make_shared<VXLocalizedTextField>(frame);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setAlignment(alignment);
    return label;
}

} // namespace

VXHistoryPopoverCellController::VXHistoryPopoverCellController() = default;

VXHistoryPopoverCellController::~VXHistoryPopoverCellController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXHistoryPopoverCellController::loadView()
{
    m_viewBackground = std::make_shared<VXAbstractBackgroundView>(ui::Rect { 0, 0, kRowWidth, kRowHeight });
    m_viewBackground->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
    m_lblName = makeLabel({ 10, 4, 176, 18 }, gfx::TextAlignment::Left);
    m_lblName->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
    m_lblValue = makeLabel({ 190, 4, kRowWidth - 200, 18 }, gfx::TextAlignment::Right);
    m_lblValue->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    m_clickButton = std::make_shared<RowClickButton>(ui::Rect { 0, 0, kRowWidth, kRowHeight });
    m_clickButton->setBordered(false);
    m_clickButton->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_clickButton->setTarget(std::static_pointer_cast<VXHistoryPopoverCellController>(shared_from_this()),
                             &VXHistoryPopoverCellController::clickDetected);
    m_viewBackground->addSubview(m_lblName);
    m_viewBackground->addSubview(m_lblValue);
    m_viewBackground->addSubview(m_clickButton);
    // The row hears the pointer entering it.
    m_viewBackground->addTrackingArea(std::make_shared<ui::TrackingArea>(
        ui::Rect {}, ui::TrackingArea::MouseEnteredAndExited | ui::TrackingArea::ActiveAlways | ui::TrackingArea::InVisibleRect,
        std::static_pointer_cast<ui::Responder>(shared_from_this())));
    setView(m_viewBackground);
    m_lblName->setStringValue(m_name.empty() ? " " : m_name);
    m_lblValue->setStringValue(m_value.empty() ? " " : m_value);
    fitName();
    updateColors();
}

void VXHistoryPopoverCellController::fitName()
{
    // The name takes the room the value leaves; a name that still does not fit shows its
    // whole text as the label's tool tip.
    const double row = m_viewBackground->bounds().width();
    const double value = m_value.empty() ? 0 : std::ceil(gfx::Text::measure(m_value, m_lblValue->font()).width) + 12;
    ui::Rect frame = m_lblName->frame();
    frame.size.width = std::max(40.0, row - frame.minX() - 10 - value);
    m_lblName->setFrame(frame);
    const double needed = m_name.empty() ? 0 : std::ceil(gfx::Text::measure(m_name, m_lblName->font()).width) + 4;
    ui::ToolTip::setToolTip(*m_lblName, needed > frame.width() ? m_name : std::string());
}

void VXHistoryPopoverCellController::setName(const std::string& name)
{
    m_name = name;
    view();
    m_lblName->setStringValue(name.empty() ? " " : name);
    fitName();
}

void VXHistoryPopoverCellController::setValue(const std::string& value)
{
    m_value = value;
    view();
    m_lblValue->setStringValue(value.empty() ? " " : value);
    fitName();
}

void VXHistoryPopoverCellController::setSelected(bool selected)
{
    m_selected = selected;
    view();
    updateColors();
}

void VXHistoryPopoverCellController::clickDetected(ui::Control&)
{
    if (auto delegate = m_delegate.lock())
        delegate->didSelectCellWithLevel(m_level);
}

void VXHistoryPopoverCellController::mouseEntered(const ui::Event& event)
{
    auto row = view();
    pointerEntered(row && row->bounds().contains(row->convertPointFromView(event.locationInWindow(), nullptr)));
}

void VXHistoryPopoverCellController::pointerEntered(bool insideRow)
{
    if (!insideRow) {
        unhighlight();
        return;
    }
    auto& center = base::NotificationCenter::defaultCenter();
    base::ObjectPtr window = view() ? view()->window() : nullptr;
    // Every other highlighted row of the list lets go; this one posts before it listens, so
    // it never hears its own notice.
    center.post(VXHistoryPopoverCellMouseInsideNotification, window,
                base::Value::Dictionary { { VXHistoryPopoverCellMouseInsideKey, base::Value(shared_from_this()) } });
    center.removeObserver(this, VXHistoryPopoverCellMouseInsideNotification);
    m_observedWindow = window;
    std::weak_ptr<VXHistoryPopoverCellController> weak
        = std::static_pointer_cast<VXHistoryPopoverCellController>(shared_from_this());
    center.addObserver(this, VXHistoryPopoverCellMouseInsideNotification, window, [weak](const base::Notification& note) {
        auto me = weak.lock();
        if (!me)
            return;
        if (note.userInfo[VXHistoryPopoverCellMouseInsideKey].asObject() == me)
            me->highlight();
        else
            me->unhighlight();
    });
    highlight();
}

void VXHistoryPopoverCellController::highlight()
{
    m_highlighted = true;
    updateColors();
}

void VXHistoryPopoverCellController::unhighlight()
{
    base::NotificationCenter::defaultCenter().removeObserver(this, VXHistoryPopoverCellMouseInsideNotification);
    m_observedWindow.reset();
    m_highlighted = false;
    updateColors();
}

void VXHistoryPopoverCellController::updateColors()
{
    if (!m_viewBackground)
        return;
    gfx::Color text = rgb(154, 154, 154);
    gfx::Color background = gfx::Color::clear();
    if (m_selected) {
        text = gfx::Color::white(1.0);
        background = rgb(108, 131, 162);
    } else if (m_highlighted) {
        text = gfx::Color::white(1.0);
        background = rgb(60, 60, 60);
    }
    m_viewBackground->setBackgroundColor(background);
    m_lblName->setTextColor(text);
    m_lblValue->setTextColor(text);
}
