#include "KeyViewLoop.h"

#include "KeyInput.h"
#include "Window.h"

#include <algorithm>

namespace ui {

namespace {

void collect(const ViewPtr& view, std::vector<ViewPtr>& out)
{
    if (!view || view->isHidden())
        return;
    if (view->acceptsFirstResponder())
        out.push_back(view);
    for (auto& sub : view->subviews())
        collect(sub, out);
}

} // namespace

std::vector<ViewPtr> KeyViewLoop::keyViews(const std::shared_ptr<Window>& window)
{
    std::vector<ViewPtr> views;
    if (window)
        collect(window->contentView(), views);
    return views;
}

bool KeyViewLoop::selectNextKeyView(const std::shared_ptr<Window>& window, const ViewPtr& from, bool backwards)
{
    auto views = keyViews(window);
    if (views.empty())
        return false;
    auto it = from ? std::find(views.begin(), views.end(), from) : views.end();
    size_t n = views.size();
    size_t next;
    if (it == views.end())
        next = backwards ? n - 1 : 0;
    else {
        size_t at = size_t(it - views.begin());
        next = backwards ? (at + n - 1) % n : (at + 1) % n;
    }
    if (views[next] == from)
        return false;
    return window->makeFirstResponder(views[next]);
}

bool KeyViewLoop::handleTabKey(const Event& event, const std::shared_ptr<Window>& window, const ViewPtr& from)
{
    if (event.type() != EventType::KeyDown || !window)
        return false;
    char32_t c = Key::firstCharacter(event);
    uint64_t flags = event.modifierFlags();
    if (flags & (ModifierFlags::Command | ModifierFlags::Control | ModifierFlags::Option))
        return false;
    if (c == Key::Tab)
        selectNextKeyView(window, from, (flags & ModifierFlags::Shift) != 0);
    else if (c == Key::BackTab)
        selectNextKeyView(window, from, true);
    else
        return false;
    return true;
}

} // namespace ui
