#include "Application/UserStories/Preview/Controllers/BeginDraw/VXBeginDrawViewController.h"

#include "Color.h"
#include "VXLocalizedTextField.h"
#include "View.h"

namespace {

// The hint only tells: the pointer goes through it to the canvas below.
class VXPassThroughView : public ui::View {
public:
    using ui::View::View;
    ui::ViewPtr hitTest(ui::Point) override { return nullptr; }
};

} // namespace

void VXBeginDrawViewController::loadView()
{
    // A band across the top of the canvas with the hint centred in it.
    auto root = std::make_shared<VXPassThroughView>(ui::Rect(0, 0, 400, 300));
    auto label = std::make_shared<VXLocalizedTextField>(ui::Rect(0, 300 - 44, 400, 24));
    label->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
    label->setAlignment(gfx::TextAlignment::Center);
    label->setTextColor(gfx::Color::from255(255, 255, 255));
    label->setIdentifier("beginDrawMessage");
    label->setStringValue(m_message);
    root->addSubview(label);
    m_messageTextField = label;
    setView(root);
}

void VXBeginDrawViewController::setMessage(const std::string& message)
{
    m_message = message;
    if (auto label = m_messageTextField.lock())
        label->setStringValue(message);
}
