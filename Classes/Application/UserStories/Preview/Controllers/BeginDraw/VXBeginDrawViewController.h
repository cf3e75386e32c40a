#pragma once

#include "ViewController.h"

#include <memory>
#include <string>

class VXLocalizedTextField;

// The one-line hint shown over the canvas before the first stroke, drag or click of a
// tool ("Click & Drag to draw gradient"). The canvas controller sets its text and shows or
// hides its view; the view fills the overlay container above the canvas.
class VXBeginDrawViewController : public ui::ViewController {
public:
    VXBeginDrawViewController() = default;

    void loadView() override;

    const std::string& message() const { return m_message; }
    // Stores the text and shows it in the label.
    void setMessage(const std::string& message);
    std::shared_ptr<VXLocalizedTextField> messageTextField() const { return m_messageTextField.lock(); }

private:
    std::string m_message;
    std::weak_ptr<VXLocalizedTextField> m_messageTextField;
};
