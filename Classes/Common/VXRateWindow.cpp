#include "Common/VXRateWindow.h"

#include "Bundle.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Image.h"
#include "InterfaceBuilder.h"
#include "Modal/ModalSession.h"
#include "UserDefaults.h"
#include "VXSLocalization.h"

namespace {

// The loader the interface is built for; it takes the built window.
class RateWindowLoader : public base::Object { };

} // namespace

VXRateWindow::VXRateWindow()
    : VXTopBarLessWindow(ui::Rect { 0, 0, 420, 260 })
{
}

void VXRateWindow::runWindowIfNeeded() { }

void VXRateWindow::registerInterface()
{
    if (!ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kInterfaceName, &VXRateWindow::buildInterface);
}

base::ObjectPtr VXRateWindow::buildInterface(base::Object&)
{
    auto window = std::make_shared<VXRateWindow>();
    auto content = window->contentView();
    auto image = std::make_shared<ui::ImageView>(ui::Rect { 178, 176, 64, 64 });
    window->m_imageView = image;
    window->m_thanksForUsingTextField = std::make_shared<ui::TextField>(ui::Rect { 20, 120, 380, 44 });
    auto& text = *window->m_thanksForUsingTextField;
    text.setEditable(false);
    text.setBezeled(false);
    text.setDrawsBackground(false);
    text.setAlignment(gfx::TextAlignment::Center);
    text.setStringValue(VXSLocalization::localizedStringForKey("Thank you for using <AppName>!"));
    std::weak_ptr<VXRateWindow> weak = window;
    auto button = [&](ui::Rect frame, const char* title, void (VXRateWindow::*action)()) {
        auto b = std::make_shared<VXButton>(frame, VXSLocalization::localizedStringForKey(title));
        b->onAction = [weak, action](ui::Control&) {
            if (auto w = weak.lock())
                ((*w).*action)();
        };
        content->addSubview(b);
    };
    content->addSubview(image);
    content->addSubview(window->m_thanksForUsingTextField);
    button({ 20, 20, 120, 30 }, "Not Now", &VXRateWindow::cancel);
    button({ 150, 20, 120, 30 }, "Send Feedback", &VXRateWindow::feedback);
    button({ 280, 20, 120, 30 }, "Write a Review", &VXRateWindow::review);
    return window;
}

bool VXRateWindow::runWindow()
{
    registerInterface();
    RateWindowLoader owner;
    auto window = std::dynamic_pointer_cast<VXRateWindow>(ui::InterfaceBuilder::instantiate(kInterfaceName, owner));
    if (!window)
        return false;
    window->awakeFromNib();
    const int code = ui::ModalSession::runModalForWindow(window);
    window->close();
    return code == 1;
}

void VXRateWindow::awakeFromNib()
{
    std::string text = VXSLocalization::localizedStringForKey("Thank you for using <AppName>!");
    const std::string placeholder = "<AppName>";
    if (auto at = text.find(placeholder); at != std::string::npos)
        text.replace(at, placeholder.size(), QWCommon::applicationName());
    m_thanksForUsingTextField->setStringValue(text);
    if (auto image = m_imageView.lock()) {
        const std::string icon = base::Bundle::main().objectForInfoDictionaryKey("CFBundleIconFile").asString();
        if (!icon.empty())
            image->setImage(gfx::Image::named(icon, { 64, 64 }, 2.0));
    }
}

void VXRateWindow::cancel() { ui::ModalSession::stopModalWithCode(0); }

void VXRateWindow::openPage(const char* key)
{
    // Only a well-formed http(s) page is opened; the link opener refuses anything else.
    QWCommon::openLink(base::UserDefaults::standard().stringForKey(key));
}

void VXRateWindow::review()
{
    openPage(kReviewPageURLKey);
    ui::ModalSession::stopModalWithCode(1);
}

void VXRateWindow::feedback()
{
    openPage(kFeedbackPageURLKey);
    ui::ModalSession::stopModalWithCode(1);
}
