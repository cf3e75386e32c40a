#include "VXAlert.h"

#include "Bundle.h"
#include "FileManager.h"
#include "GraphicsContext.h"
#include "Image.h"
#include "Log.h"
#include "Path.h"
#include "RunLoop.h"
#include "Screen.h"
#include "Text.h"
#include "Window.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Whether the program started a display backend that shows windows (a plug-in library
// inside a host's process has none of its own).
bool displayAvailable = false;

constexpr double kContentWidth = 450;
constexpr double kContentHeight = 140;
constexpr double kMargin = 20;
constexpr double kButtonWidth = 80;

// Non-editable, borderless text without background, sized to fit its text.
class AlertLabel : public ui::View {
public:
    AlertLabel(std::string text, gfx::Font font)
        : ui::View(fittingFrame(text, font))
        , m_text(std::move(text))
        , m_font(std::move(font))
    {
    }

    static ui::Rect fittingFrame(const std::string& text, const gfx::Font& font)
    {
        gfx::Size size = gfx::Text::measure(text, font);
        return { 0, 0, size.width + 4, size.height };
    }

    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        gfx::TextStyle style;
        style.font = m_font;
        gfx::Rect rect = bounds();
        gfx::Text::draw(context, m_text, { rect.x() + 2, rect.y(), rect.width() - 4, rect.height() }, style);
    }

private:
    std::string m_text;
    gfx::Font m_font;
};

// A rounded push button that calls onClick when released inside.
class AlertButton : public ui::View {
public:
    AlertButton(std::string title, gfx::Font font)
        : ui::View(fittingFrame(title, font))
        , m_title(std::move(title))
        , m_font(std::move(font))
    {
    }

    static ui::Rect fittingFrame(const std::string& title, const gfx::Font& font)
    {
        gfx::Size size = gfx::Text::measure(title, font);
        return { 0, 0, size.width + 28, size.height + 8 };
    }

    std::function<void()> onClick;

    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        gfx::Rect rect = bounds();
        gfx::Rect bezel { rect.x() + 0.5, rect.y() + 0.5, rect.width() - 1, rect.height() - 1 };
        context.setFillColor(gfx::Color::white(m_pressed ? 0.85 : 1.0));
        context.fillPath(gfx::Path::roundedRect(bezel, 5, 5));
        context.setStrokeColor(gfx::Color::white(0.65));
        context.strokePath(gfx::Path::roundedRect(bezel, 5, 5));
        gfx::TextStyle style;
        style.font = m_font;
        style.alignment = gfx::TextAlignment::Center;
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        gfx::Text::draw(context, m_title, rect, style);
    }

    void mouseDown(const ui::Event&) override
    {
        m_pressed = true;
        setNeedsDisplay(true);
    }

    void mouseUp(const ui::Event& event) override
    {
        m_pressed = false;
        setNeedsDisplay(true);
        ui::Point point = convertPointFromView(event.data().locationInWindow, nullptr);
        if (bounds().contains(point) && onClick) onClick();
    }

private:
    std::string m_title;
    gfx::Font m_font;
    bool m_pressed = false;
};

// An image at its own size, or an empty space.
class AlertIcon : public ui::View {
public:
    explicit AlertIcon(gfx::Image image)
        : ui::View(image.isEmpty() ? ui::Rect { 0, 0, 50, 50 } : ui::Rect { { 0, 0 }, image.size() })
        , m_image(std::move(image))
    {
    }

    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        if (!m_image.isEmpty()) context.drawImage(m_image, bounds());
    }

private:
    gfx::Image m_image;
};

// The icon named by the bundle's info dictionary, when it is a PNG image in its resources.
gfx::Image iconOfBundle(const std::string& bundlePath)
{
    if (bundlePath.empty() || !base::FileManager::isDirectory(bundlePath)) return {};
    base::Bundle bundle(bundlePath);
    std::string name = bundle.objectForInfoDictionaryKey("CFBundleIconFile").asString();
    if (name.empty()) return {};
    std::string path = fs::path(name).extension().empty() ? bundle.pathForResource(name, "png")
                                                          : bundle.pathForResource(name, "");
    if (path.empty()) return {};
    return gfx::Image::readPNG(path);
}

} // namespace

VXAlert::VXAlert(std::string title, std::string message)
    : m_title(std::move(title))
    , m_message(std::move(message))
{
}

bool VXAlert::isHeadlessWithoutABackend()
{
    const char* headless = std::getenv("SOLVANE_HEADLESS");
    if (headless != nullptr && headless[0] != '\0' && std::string(headless) != "0") return true;
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    return !isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY");
}

bool VXAlert::isHeadless()
{
    return isHeadlessWithoutABackend() || !displayAvailable;
}

void VXAlert::setDisplayAvailable(bool available)
{
    displayAvailable = available;
}

std::string VXAlert::appPath()
{
    std::string procPath = "/proc/" + std::to_string(::getppid()) + "/exe";
    std::error_code code;
    fs::path executable = fs::read_symlink(procPath, code);
    if (code || executable.empty()) {
        VXLogInfo("Path: (none)");
        return {};
    }
    fs::path path = executable.parent_path().parent_path().parent_path();
    VXLogInfo("Path: ", path.string());
    return path.string();
}

std::shared_ptr<ui::Window> VXAlert::makeWindow()
{
    ui::Rect screen = ui::Screen::main().frame();
    ui::Point origin { screen.midX() - kContentWidth / 2, screen.midY() - kContentHeight / 2 };
    auto window = std::make_shared<ui::Window>(ui::Rect { origin.x, origin.y, kContentWidth, kContentHeight },
                                               ui::WindowStyle::Titled);
    auto content = std::make_shared<ui::View>(ui::Rect { 0, 0, kContentWidth, kContentHeight });
    window->setContentView(content);

    auto button = std::make_shared<AlertButton>("OK", gfx::Font::systemFont(13));
    button->setIdentifier("ok");
    button->setFrame({ kContentWidth - kMargin - kButtonWidth, kMargin, kButtonWidth, button->frame().height() });
    std::weak_ptr<VXAlert> weakSelf = self<VXAlert>();
    button->onClick = [weakSelf] {
        if (auto alert = weakSelf.lock()) alert->onOKAction();
    };
    content->addSubview(button);

    auto icon = std::make_shared<AlertIcon>(iconOfBundle(appPath()));
    icon->setIdentifier("icon");
    ui::Size iconSize = icon->frame().size;
    icon->setFrameOrigin({ kMargin, kContentHeight - kMargin - iconSize.height });
    content->addSubview(icon);

    double textX = iconSize.width + 28;
    auto title = std::make_shared<AlertLabel>(m_title, gfx::Font::systemFont(13, gfx::FontWeight::Bold));
    title->setIdentifier("title");
    double titleY = kContentHeight - kMargin - title->frame().height();
    title->setFrameOrigin({ textX, titleY });
    content->addSubview(title);

    auto message = std::make_shared<AlertLabel>(m_message, gfx::Font::systemFont(11));
    message->setIdentifier("message");
    message->setFrameOrigin({ textX, titleY - 8 - message->frame().height() });
    content->addSubview(message);
    return window;
}

void VXAlert::run()
{
    auto window = makeWindow();
    if (isHeadless()) {
        std::string text = m_title + "\n" + m_message + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        return;
    }
    window->makeKeyAndOrderFront();
    m_modalRunLoop = &base::RunLoop::main();
    m_modalRunLoop->run();
    m_modalRunLoop = nullptr;
    window->close();
}

void VXAlert::onOKAction()
{
    if (m_modalRunLoop != nullptr) m_modalRunLoop->stop();
}
