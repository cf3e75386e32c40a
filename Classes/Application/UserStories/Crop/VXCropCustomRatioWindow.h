#pragma once

#include "Controls/TextField.h"
#include "Document/WindowController.h"
#include "Geometry.h"

#include <functional>
#include <memory>

class VXCropRatioFormatter;

// The small modal window in which the user types a custom crop ratio (width : height).
// OK checks both fields (an empty or out-of-range value is corrected in place and the
// window stays open), then hands the ratio to the callback; the window closes when the
// callback answers true. Cancel closes it.
class VXCropCustomRatioWindow : public ui::WindowController, public ui::TextFieldDelegate {
public:
    using Callback = std::function<bool(gfx::Size ratio)>;

    // initForWindow:callback:
    static std::shared_ptr<VXCropCustomRatioWindow> create(const ui::WindowPtr& ownerWindow, Callback callback);

    ui::WindowPtr ownerWindow() const { return m_ownerWindow.lock(); }
    gfx::Size ratio() const { return m_ratio; }
    std::weak_ptr<ui::TextField> widthTextField;
    std::weak_ptr<ui::TextField> heightTextField;

    void onOk(ui::Control& sender);
    void onCancel(ui::Control& sender);
    void widthChanged(ui::Control& sender);
    void heightChanged(ui::Control& sender);
    // Parses the field's text, shows the parsed value and answers whether it was valid.
    bool validateValueForTextField(ui::TextField& field);
    // Closes the window and ends the modal run.
    void closeWindow();

    bool controlDidFailToFormatString(ui::TextField&, const std::string&, const std::string&) override { return true; }

private:
    VXCropCustomRatioWindow() = default;

    std::weak_ptr<ui::Window> m_ownerWindow;
    Callback m_callback;
    gfx::Size m_ratio { 1, 1 };
    std::shared_ptr<VXCropRatioFormatter> m_formatter;
};
