#include "ToolTip.h"

#include "Controls/TextField.h"
#include "Text.h"
#include "Timer.h"
#include "View.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace ui {

namespace {

struct Entry {
    std::weak_ptr<const View> view;
    std::string text;
};

std::map<const View*, Entry>& tips()
{
    static std::map<const View*, Entry> map;
    return map;
}

struct State {
    const View* pending = nullptr; // the view whose tip waits or shows
    std::string text;
    std::shared_ptr<Window> window;
};

State& state()
{
    static State s;
    return s;
}

// Identifies the tip's waiting perform.
const int kPerformOwnerTag = 0;
const void* const kPerformOwner = &kPerformOwnerTag;

// The tip window: never key or main, so showing it moves no focus.
class ToolTipWindow : public Window {
public:
    explicit ToolTipWindow(Rect frame)
        : Window(frame, WindowStyle::Borderless)
    {
    }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};

// The frontmost view with a tip under point (in the superview's coordinates of view).
const View* viewWithTipAt(const View& view, Point point)
{
    if (view.isHidden() || !view.frame().contains(point))
        return nullptr;
    const Point local = view.convertPointFromSuperview(point);
    const auto& subviews = view.subviews();
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
        if (const View* found = viewWithTipAt(**it, local))
            return found;
    return ToolTip::toolTip(view).empty() ? nullptr : &view;
}

void show(const std::string& text, Point screenPoint)
{
    auto& s = state();
    auto label = TextField::label(text, {});
    const Size measured = gfx::Text::measure(text, label->font());
    const Size size { std::ceil(measured.width) + 4, std::ceil(measured.height) + 2 };
    const Rect frame(screenPoint.x, screenPoint.y - size.height - 22, size.width + 12, size.height + 6);
    auto window = std::make_shared<ToolTipWindow>(frame);
    window->setBackgroundColor(gfx::Color(1, 1, 0.88, 1));
    label->setFrame(Rect(6, 3, size.width, size.height));
    window->contentView()->addSubview(label);
    window->orderFront();
    s.window = window;
}

} // namespace

void ToolTip::setToolTip(const View& view, const std::string& text)
{
    auto& map = tips();
    for (auto it = map.begin(); it != map.end();)
        it = it->second.view.expired() ? map.erase(it) : std::next(it);
    if (text.empty()) {
        map.erase(&view);
        return;
    }
    map[&view] = Entry { std::static_pointer_cast<const View>(view.shared_from_this()), text };
}

std::string ToolTip::toolTip(const View& view)
{
    const auto& map = tips();
    auto it = map.find(&view);
    if (it == map.end() || it->second.view.lock().get() != &view)
        return {};
    return it->second.text;
}

void ToolTip::pointerMoved(Window& window, Point locationInWindow)
{
    auto content = window.contentView();
    const View* view = content ? viewWithTipAt(*content, locationInWindow) : nullptr;
    auto& s = state();
    const std::string text = view ? toolTip(*view) : std::string();
    if (view == s.pending && text == s.text)
        return;
    hide();
    if (!view)
        return;
    s.pending = view;
    s.text = text;
    const Point screen = window.convertPointToScreen(locationInWindow);
    base::performAfterDelay(kPerformOwner, kDelay, [text, screen] { show(text, screen); });
}

void ToolTip::hide()
{
    auto& s = state();
    base::cancelPreviousPerformRequests(kPerformOwner);
    s.pending = nullptr;
    s.text.clear();
    if (auto window = std::move(s.window))
        window->close();
}

std::string ToolTip::shownText()
{
    const auto& s = state();
    return s.window ? s.text : std::string();
}

std::shared_ptr<Window> ToolTip::shownWindow() { return state().window; }

} // namespace ui
