#include "VXSingleSliderPopoverController.h"

#include "InterfaceBuilder.h"
#include "View.h"

namespace {

const char* const kInterfaceName = "VXSingleSliderPopoverController";
constexpr double kContentHeight = 30;

// The interface: a VXSolvaneSliderView filling a view whose width one constraint sets.
base::ObjectPtr buildInterface(base::Object& owner)
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, VXSingleSliderPopoverController::kDefaultWidth, kContentHeight));
    auto slider = std::make_shared<VXSolvaneSliderView>(root->bounds());
    slider->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    root->addSubview(slider);
    auto width = ui::LayoutConstraint::constraintWithItem(root, ui::LayoutAttribute::Width, ui::LayoutRelation::Equal,
                                                          nullptr, ui::LayoutAttribute::NotAnAttribute, 1,
                                                          VXSingleSliderPopoverController::kDefaultWidth);
    root->addConstraint(width);
    if (auto controller = dynamic_cast<VXSingleSliderPopoverController*>(&owner)) {
        controller->setSliderView(slider);
        controller->setWidthConstraint(width);
    }
    return root;
}

double singlePrecision(double value)
{
    return static_cast<double>(static_cast<float>(value));
}

} // namespace

VXSingleSliderPopoverController::VXSingleSliderPopoverController()
    : ui::ViewController(kInterfaceName)
{
    if (!ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kInterfaceName, buildInterface);
}

void VXSingleSliderPopoverController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    auto slider = sliderView();
    if (slider) {
        if (m_minValue)
            slider->setMinValue(singlePrecision(*m_minValue));
        if (m_maxValue)
            slider->setMaxValue(singlePrecision(*m_maxValue));
        if (m_defaultValue)
            slider->setDefaultValue(singlePrecision(*m_defaultValue));
        if (m_initialValue)
            slider->setDoubleValue(singlePrecision(*m_initialValue));
        slider->setFillFromValue(m_fillFromValue);
        slider->setSliderDidChangeValueBlock(m_valueDidChangeBlock);
    }
    if (m_width == 0)
        m_width = kDefaultWidth;
    if (auto constraint = widthConstraint())
        constraint->setConstant(m_width);
    auto root = view();
    root->setFrame(ui::Rect(root->frame().origin, ui::Size(m_width, root->frame().height())));
}

void VXSingleSliderPopoverController::updateSliderValue(double value)
{
    if (auto slider = sliderView())
        slider->setDoubleValue(value);
}

void VXSingleSliderPopoverController::setCursorUpdateBlock(std::function<ui::CursorPtr()> block)
{
    m_cursorUpdateBlock = std::move(block);
    auto slider = sliderView();
    if (!slider)
        return;
    std::weak_ptr<VXSingleSliderPopoverController> weak = self<VXSingleSliderPopoverController>();
    slider->setSliderDidChangeValueBlock([weak](double value) {
        auto controller = weak.lock();
        if (!controller)
            return;
        if (auto block = controller->m_valueDidChangeBlock)
            block(value);
        controller->updateSliderSlidingCursor();
    });
}

void VXSingleSliderPopoverController::updateSliderSlidingCursor()
{
    auto slider = sliderView();
    if (m_cursorUpdateBlock && slider)
        slider->setSlidingCursor(m_cursorUpdateBlock());
}
