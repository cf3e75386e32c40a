#include "Alert.h"

#include "Application.h"
#include "GraphicsContext.h"
#include "Log.h"
#include "Path.h"
#include "RunLoop.h"
#include "SheetPresenter.h"
#include "Text.h"

#include <algorithm>

namespace ui {

namespace {

constexpr double kWidth = 420;
constexpr double kMargin = 20;
constexpr double kIconSize = 48;
constexpr double kTextLeft = kMargin + kIconSize + 16;

Alert::TestResponder& responderSlot()
{
    static Alert::TestResponder responder;
    return responder;
}

// A label that draws wrapped text in its bounds.
class AlertTextView : public View {
public:
    AlertTextView(Rect frame, std::string text, gfx::Font font)
        : View(frame)
        , m_text(std::move(text))
        , m_font(font)
    {
    }
    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        gfx::TextStyle style;
        style.font = m_font;
        style.wraps = true;
        gfx::Text::draw(context, m_text, bounds(), style);
    }

private:
    std::string m_text;
    gfx::Font m_font;
};

// The alert's icon: the one given, else a mark in the style's colour.
class AlertIconView : public View {
public:
    AlertIconView(Rect frame, gfx::Image icon, AlertStyle style)
        : View(frame)
        , m_icon(std::move(icon))
        , m_style(style)
    {
    }
    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        if (!m_icon.isEmpty()) {
            context.drawImage(m_icon, bounds());
            return;
        }
        context.setFillColor(m_style == AlertStyle::Critical ? gfx::Color::from255(210, 60, 40)
                                                             : gfx::Color::from255(240, 170, 30));
        context.fillPath(gfx::Path::oval(bounds().insetBy(4, 4)));
        gfx::TextStyle style;
        style.font = gfx::Font::systemFont(28, gfx::FontWeight::Bold);
        style.color = gfx::Color::whiteColor();
        style.alignment = gfx::TextAlignment::Center;
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        gfx::Text::draw(context, m_style == AlertStyle::Informational ? "i" : "!", bounds(), style);
    }

private:
    gfx::Image m_icon;
    AlertStyle m_style;
};

class AlertBackgroundView : public View {
public:
    using View::View;
    bool isOpaque() const override { return true; }
    void draw(const Rect& dirty, gfx::GraphicsContext& context) override
    {
        context.setFillColor(gfx::Color::white(0.93));
        context.fillRect(dirty);
    }
    // Escape presses "Cancel" even where Cancel answers Return (as the first button, or
    // made the default).
    bool performKeyEquivalent(const Event& event) override
    {
        if (View::performKeyEquivalent(event))
            return true;
        if (event.charactersIgnoringModifiers() != "\x1b" || !cancelButton)
            return false;
        cancelButton->performClick();
        return true;
    }
    std::shared_ptr<PanelButton> cancelButton;
};

} // namespace

Alert::Alert() = default;

Alert::~Alert()
{
    if (m_window && m_window->isSheet())
        SheetPresenter::endSheet(m_window, ModalResponse::Abort);
}

static Alert::UnansweredReporter& unansweredSlot()
{
    static Alert::UnansweredReporter reporter;
    return reporter;
}

void Alert::setUnansweredReporter(UnansweredReporter reporter)
{
    unansweredSlot() = std::move(reporter);
}

void Alert::setTestResponder(TestResponder responder)
{
    responderSlot() = std::move(responder);
}

bool Alert::hasTestResponder()
{
    return static_cast<bool>(responderSlot());
}

std::shared_ptr<PanelButton> Alert::addButtonWithTitle(const std::string& title)
{
    auto button = std::make_shared<PanelButton>(title);
    size_t index = m_buttons.size();
    if (index == 0)
        button->setKeyEquivalent("\r");
    else if (title == "Cancel")
        button->setKeyEquivalent("\x1b");
    else if (title == "Don't Save") {
        button->setKeyEquivalent("d");
        button->setKeyEquivalentModifierMask(ModifierFlags::Command);
    }
    button->setTag(AlertFirstButtonReturn + static_cast<int64_t>(index));
    std::weak_ptr<Alert> weak = weakSelf<Alert>();
    button->onPress = [weak, index](PanelButton&) {
        if (auto alert = weak.lock())
            alert->buttonPressed(index);
    };
    m_buttons.push_back(button);
    return button;
}

std::shared_ptr<PanelButton> Alert::suppressionButton()
{
    if (!m_suppression)
        m_suppression = std::make_shared<PanelButton>("Do not show this message again", PanelButton::Kind::CheckBox);
    return m_suppression;
}

void Alert::ensureButtons()
{
    if (m_buttons.empty())
        addButtonWithTitle("OK");
}

int Alert::codeForButtonIndex(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_buttons.size()))
        return ModalResponse::Abort;
    return AlertFirstButtonReturn + index;
}

WindowPtr Alert::window()
{
    if (!m_window)
        layout();
    return m_window;
}

void Alert::layout()
{
    ensureButtons();
    gfx::Font bold = gfx::Font::systemFont(13, gfx::FontWeight::Bold);
    gfx::Font small = gfx::Font::systemFont(11);
    double textWidth = kWidth - kTextLeft - kMargin;
    Size message = gfx::Text::measure(m_messageText, bold, textWidth);
    Size info = m_informativeText.empty() ? Size() : gfx::Text::measure(m_informativeText, small, textWidth);
    Size accessory = m_accessoryView ? m_accessoryView->frame().size : Size();
    bool suppression = m_showsSuppression;
    if (suppression)
        suppressionButton();

    // Laid out top-down, then placed in y-up coordinates.
    double y = kMargin;
    double messageTop = y;
    y += message.height + 8;
    double infoTop = y;
    if (!m_informativeText.empty())
        y += info.height + 8;
    double accessoryTop = y;
    if (m_accessoryView)
        y += accessory.height + 8;
    double suppressionTop = y;
    if (suppression)
        y += 20 + 8;
    y = std::max(y, kMargin + kIconSize + 8);
    double buttonsTop = y + 4;
    double height = buttonsTop + 24 + kMargin;
    auto top = [&](double t, double h) { return height - t - h; };

    auto content = std::make_shared<AlertBackgroundView>(Rect(0, 0, kWidth, height));
    for (const auto& button : m_buttons)
        if (button->title() == "Cancel" && button->keyEquivalent() != "\x1b")
            content->cancelButton = button;
    content->addSubview(std::make_shared<AlertIconView>(Rect(kMargin, top(kMargin, kIconSize), kIconSize, kIconSize), m_icon, m_style));
    content->addSubview(std::make_shared<AlertTextView>(Rect(kTextLeft, top(messageTop, message.height), textWidth, message.height),
                                                        m_messageText, bold));
    if (!m_informativeText.empty())
        content->addSubview(std::make_shared<AlertTextView>(Rect(kTextLeft, top(infoTop, info.height), textWidth, info.height),
                                                            m_informativeText, small));
    if (m_accessoryView) {
        m_accessoryView->removeFromSuperview();
        m_accessoryView->setFrameOrigin({ kTextLeft, top(accessoryTop, accessory.height) });
        content->addSubview(m_accessoryView);
    }
    if (suppression) {
        m_suppression->removeFromSuperview();
        Size s = m_suppression->fittingSize();
        m_suppression->setFrame(Rect(kTextLeft, top(suppressionTop, 20), s.width, 20));
        content->addSubview(m_suppression);
    }
    // Buttons from the right edge leftwards, the first rightmost.
    double right = kWidth - kMargin;
    for (auto& button : m_buttons) {
        button->removeFromSuperview();
        Size s = button->fittingSize();
        right -= s.width;
        button->setFrame(Rect(right, top(buttonsTop, 24), s.width, 24));
        content->addSubview(button);
        right -= 8;
    }

    Rect frame(0, 0, kWidth, height);
    if (m_window) {
        Rect old = m_window->frame();
        m_window->setFrame(Rect(old.minX(), old.maxY() - height, kWidth, height));
    } else {
        m_window = std::make_shared<Window>(frame, WindowStyle::Titled);
    }
    m_window->setTitle(m_messageText);
    m_window->setContentView(content);
}

void Alert::buttonPressed(size_t index)
{
    int code = codeForButtonIndex(static_cast<int>(index));
    auto keep = self<Alert>();
    if (m_mode == Mode::Sheet)
        SheetPresenter::endSheet(m_window, code);
    else if (m_mode == Mode::Modal)
        ModalSession::stopModalWithCode(code);
}

int Alert::runModal()
{
    return runModal({});
}

int Alert::runModal(std::function<bool()> withdrawnWhen)
{
    auto keep = self<Alert>();
    layout();
    if (auto responder = responderSlot())
        return codeForButtonIndex(responder(*this));
    if (!ModalSession::hasRunner()) {
        if (auto reporter = unansweredSlot())
            reporter(*this);
    }
    m_mode = Mode::Modal;
    int code = ModalSession::runModalForWindow(m_window, std::move(withdrawnWhen));
    m_mode = Mode::None;
    return code;
}

void Alert::beginSheetModalForWindow(const WindowPtr& window, std::function<void(int)> completion)
{
    auto keep = self<Alert>();
    if (!window) {
        int code = runModal();
        if (completion)
            completion(code);
        return;
    }
    layout();
    m_mode = Mode::Sheet;
    auto sheet = m_window;
    // The sheet's completion keeps the alert alive until it is answered.
    SheetPresenter::beginSheet(window, sheet, [keep, completion = std::move(completion)](int code) {
        keep->m_mode = Mode::None;
        if (completion)
            completion(code);
    });
    if (auto responder = responderSlot()) {
        std::weak_ptr<Alert> weak = keep;
        SheetPresenter::endSheetOnNextTurn(sheet, [weak, sheet = std::weak_ptr<Window>(sheet), responder]() -> std::optional<int> {
            auto alert = weak.lock();
            if (!alert || alert->m_window != sheet.lock())
                return std::nullopt;
            return alert->codeForButtonIndex(responder(*alert));
        });
    }
}

} // namespace ui
