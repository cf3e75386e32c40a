#include "Application/UserStories/AboutWindow/VXAboutWindow.h"

#include "InterfaceBuilder.h"
#include "RunLoop.h"
#include "VXSColor.h"

#include <algorithm>
#include <glib.h>

namespace {

constexpr double kWidth = 480;
constexpr double kHeight = 360;

// A key that orders text as the user's language does, without regard to case.
std::string collationKey(const std::string& text)
{
    gchar* folded = g_utf8_casefold(text.c_str(), -1);
    if (!folded)
        return text;
    gchar* key = g_utf8_collate_key(folded, -1);
    g_free(folded);
    if (!key)
        return text;
    std::string result(key);
    g_free(key);
    return result;
}

} // namespace

void VXAboutWindow::resignKeyWindow()
{
    VXSAboutWindow::resignKeyWindow();
    if (!isShown())
        return;
    // Closed once the window that took the keyboard has it, not in the middle of the change.
    std::weak_ptr<VXAboutWindow> weak = self<VXAboutWindow>();
    base::RunLoop::main().post([weak] {
        if (auto about = weak.lock(); about && about->isShown() && !about->isKeyWindow())
            about->close();
    });
}

void VXAboutWindow::registerInterface()
{
    if (!ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kInterfaceName, &VXAboutWindow::buildInterface);
}

std::shared_ptr<VXAboutWindow> VXAboutWindow::aboutWindow()
{
    registerInterface();
    return overlayWindowFromXib<VXAboutWindow>(kInterfaceName);
}

base::ObjectPtr VXAboutWindow::buildInterface(base::Object&)
{
    auto window = std::make_shared<VXAboutWindow>();
    window->setContentSize({ kWidth, kHeight });
    window->setBackgroundColor(VXSColor::vxColorWithRed(38, 38, 40, 1));
    auto content = window->contentView();

    auto title = ui::TextField::label(applicationNameAndVersion(), { 20, kHeight - 64, kWidth - 40, 30 });
    title->setFont(gfx::Font::systemFont(20, gfx::FontWeight::Semibold));
    title->setAlignment(gfx::TextAlignment::Center);
    title->setTextColor(gfx::Color::whiteColor());
    content->addSubview(title);

    auto names = std::make_shared<ui::TextView>(ui::Rect(30, 70, kWidth - 60, kHeight - 150));
    content->addSubview(names);
    window->m_namesTextView = names;

    auto copyright = std::make_shared<VXLocalizedTextField>(ui::Rect(20, 24, kWidth - 40, 18),
                                                            "© Veltrix. All rights reserved.");
    copyright->setAlignment(gfx::TextAlignment::Center);
    copyright->setTextColor(gfx::Color::whiteColor());
    copyright->setAlphaValue(0.5);
    content->addSubview(copyright);
    window->m_copyrightLable = copyright;
    return window;
}

void VXAboutWindow::awakeFromNib()
{
    VXSAboutWindow::awakeFromNib();
    configure();
}

void VXAboutWindow::configure()
{
    if (m_namesTextView) {
        gfx::Font font;
        font.family = "Roboto-Regular";
        font.size = 12;
        m_namesTextView->setFont(font);
        m_namesTextView->setTextColor(gfx::Color::fromCalibratedRGBA(1.0, 1.0, 1.0, 0.6));
        m_namesTextView->setAlignment(gfx::TextAlignment::Justified);
        m_namesTextView->setString(namesText(names()));
    }
    if (auto copyright = copyrightLable())
        copyright->setAlphaValue(1.0);
}

std::string VXAboutWindow::namesText(std::vector<std::string> names)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(names.size());
    for (auto& name : names)
        keyed.emplace_back(collationKey(name), std::move(name));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string text;
    for (const auto& [key, name] : keyed)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}
