#include "Application/UserStories/Crop/VXCropCustomRatioWindow.h"

#include "Application/UserStories/Crop/VXCropRatioFormatter.h"

#include "Controls/Button.h"
#include "Modal/ModalSession.h"
#include "VXSLocalization.h"
#include "Window.h"

std::shared_ptr<VXCropCustomRatioWindow> VXCropCustomRatioWindow::create(const ui::WindowPtr& ownerWindow, Callback callback)
{
    std::shared_ptr<VXCropCustomRatioWindow> controller(new VXCropCustomRatioWindow());
    controller->m_ownerWindow = ownerWindow;
    controller->m_callback = std::move(callback);
    controller->m_formatter = std::make_shared<VXCropRatioFormatter>();

    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, 280, 110 }, ui::WindowStyle::Titled);
    window->setTitle(VXSLocalization::localizedStringForKey("Enter Custom Aspect Ratio", ""));
    auto content = window->contentView();
    auto width = std::make_shared<ui::TextField>(ui::Rect { 40, 62, 80, 22 });
    auto colon = ui::TextField::label(":", { 128, 64, 20, 18 });
    auto height = std::make_shared<ui::TextField>(ui::Rect { 156, 62, 80, 22 });
    auto cancel = std::make_shared<ui::Button>(ui::Rect { 100, 14, 80, 26 }, VXSLocalization::localizedStringForKey("Cancel", ""));
    auto ok = std::make_shared<ui::Button>(ui::Rect { 188, 14, 80, 26 }, VXSLocalization::localizedStringForKey("OK", ""));
    ok->setKeyEquivalent("\r");
    cancel->setKeyEquivalent("\x1b");
    for (const ui::ViewPtr& view : std::initializer_list<ui::ViewPtr> { width, colon, height, cancel, ok })
        content->addSubview(view);
    for (const auto& field : { width, height }) {
        field->setEditable(true);
        field->setSelectable(true);
        field->setFormatter(controller->m_formatter);
        field->setDoubleValue(1);
        field->setDelegate(controller);
    }
    width->setTarget(controller, &VXCropCustomRatioWindow::widthChanged);
    height->setTarget(controller, &VXCropCustomRatioWindow::heightChanged);
    ok->setTarget(controller, &VXCropCustomRatioWindow::onOk);
    cancel->setTarget(controller, &VXCropCustomRatioWindow::onCancel);
    controller->widthTextField = width;
    controller->heightTextField = height;
    controller->setWindow(window);
    return controller;
}

bool VXCropCustomRatioWindow::validateValueForTextField(ui::TextField& field)
{
    base::Value value;
    bool valid = m_formatter->getObjectValue(value, field.stringValue(), nullptr);
    if (value.isNumber())
        field.setDoubleValue(value.asDouble());
    return valid;
}

void VXCropCustomRatioWindow::widthChanged(ui::Control& sender)
{
    if (auto field = dynamic_cast<ui::TextField*>(&sender)) {
        validateValueForTextField(*field);
        m_ratio.width = field->doubleValue();
    }
}

void VXCropCustomRatioWindow::heightChanged(ui::Control& sender)
{
    if (auto field = dynamic_cast<ui::TextField*>(&sender)) {
        validateValueForTextField(*field);
        m_ratio.height = field->doubleValue();
    }
}

void VXCropCustomRatioWindow::onOk(ui::Control&)
{
    auto width = widthTextField.lock();
    auto height = heightTextField.lock();
    if (!width || !height)
        return;
    if (!validateValueForTextField(*width) || !validateValueForTextField(*height))
        return;
    m_ratio = { width->doubleValue(), height->doubleValue() };
    if (m_callback && m_callback(m_ratio))
        closeWindow();
}

void VXCropCustomRatioWindow::onCancel(ui::Control&)
{
    closeWindow();
}

void VXCropCustomRatioWindow::closeWindow()
{
    auto w = window();
    if (!w)
        return;
    if (ui::ModalSession::modalWindow() == w)
        ui::ModalSession::stopModal();
    w->orderOut();
}
