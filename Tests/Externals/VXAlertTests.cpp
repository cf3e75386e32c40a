#include "VXAlert.h"

#include "Image.h"
#include "Screen.h"
#include "View.h"
#include "Window.h"

#include <gtest/gtest.h>

namespace {

ui::ViewPtr subview(const ui::ViewPtr& content, const std::string& identifier)
{
    for (const auto& view : content->subviews())
        if (view->identifier() == identifier) return view;
    return nullptr;
}

// Whether any pixel in the rect (y-up points) is darker than mid grey.
bool hasDarkPixels(const gfx::Image& image, const ui::Rect& rect)
{
    double scale = image.backingScale();
    for (int y = static_cast<int>(rect.minY() * scale); y < static_cast<int>(rect.maxY() * scale); ++y) {
        for (int x = static_cast<int>(rect.minX() * scale); x < static_cast<int>(rect.maxX() * scale); ++x) {
            gfx::Color c = image.pixel(x, image.pixelHeight() - 1 - y);
            if (c.alpha() > 0.5 && c.red() < 0.5 && c.green() < 0.5 && c.blue() < 0.5) return true;
        }
    }
    return false;
}

TEST(VXAlert, LaysOutIconTitleMessageAndButton)
{
    auto alert = std::make_shared<VXAlert>("Error", "Could not find Solvane on your computer.");
    auto window = alert->makeWindow();
    ui::Rect screen = ui::Screen::main().frame();
    EXPECT_EQ(window->frame(), ui::Rect(screen.midX() - 225, screen.midY() - 70, 450, 140));

    auto content = window->contentView();
    auto icon = subview(content, "icon");
    auto title = subview(content, "title");
    auto message = subview(content, "message");
    auto ok = subview(content, "ok");
    ASSERT_TRUE(icon && title && message && ok);

    // The test runner is no bundle: an empty 50 x 50 space stands in for its icon.
    EXPECT_EQ(icon->frame(), ui::Rect(20, 70, 50, 50));
    EXPECT_EQ(ok->frame().x(), 350);
    EXPECT_EQ(ok->frame().y(), 20);
    EXPECT_EQ(ok->frame().width(), 80);
    EXPECT_EQ(title->frame().x(), 78);
    EXPECT_EQ(title->frame().maxY(), 120);
    EXPECT_EQ(message->frame().x(), 78);
    EXPECT_EQ(message->frame().maxY(), title->frame().minY() - 8);
    EXPECT_GT(message->frame().width(), title->frame().width());

    gfx::Image snapshot = window->snapshot();
    EXPECT_TRUE(hasDarkPixels(snapshot, title->frame()));
    EXPECT_TRUE(hasDarkPixels(snapshot, message->frame()));
    EXPECT_TRUE(hasDarkPixels(snapshot, ok->frame()));
}

TEST(VXAlert, HeadlessWhenAskedOrWithoutDisplay)
{
    setenv("SOLVANE_HEADLESS", "1", 1);
    EXPECT_TRUE(VXAlert::isHeadless());
    unsetenv("SOLVANE_HEADLESS");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_TRUE(VXAlert::isHeadless());
}

} // namespace
