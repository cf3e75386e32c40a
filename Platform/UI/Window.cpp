#include "Window.h"

#include "Application.h"
#include "Compositor.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "Screen.h"

#include <algorithm>
#include <cmath>

namespace ui {

const std::string WindowWillCloseNotification = "WindowWillCloseNotification";
const std::string WindowDidResizeNotification = "WindowDidResizeNotification";
const std::string WindowDidMoveNotification = "WindowDidMoveNotification";
const std::string WindowDidBecomeKeyNotification = "WindowDidBecomeKeyNotification";
const std::string WindowDidResignKeyNotification = "WindowDidResignKeyNotification";
const std::string WindowDidBecomeMainNotification = "WindowDidBecomeMainNotification";
const std::string WindowDidResignMainNotification = "WindowDidResignMainNotification";
const std::string WindowWillEnterFullScreenNotification = "WindowWillEnterFullScreenNotification";
const std::string WindowDidEnterFullScreenNotification = "WindowDidEnterFullScreenNotification";
const std::string WindowWillExitFullScreenNotification = "WindowWillExitFullScreenNotification";
const std::string WindowDidExitFullScreenNotification = "WindowDidExitFullScreenNotification";
const std::string WindowDidChangeBackingPropertiesNotification = "WindowDidChangeBackingPropertiesNotification";
const std::string WindowDidMiniaturizeNotification = "WindowDidMiniaturizeNotification";
const std::string WindowDidDeminiaturizeNotification = "WindowDidDeminiaturizeNotification";

namespace {

int nextWindowNumber()
{
    static int number = 0;
    return ++number;
}

} // namespace

Window::Window(Rect contentRect, uint64_t styleMask)
    : m_windowNumber(nextWindowNumber())
    , m_frame(contentRect)
    , m_styleMask(styleMask)
    , m_backgroundColor(gfx::Color::white(0.93))
    , m_compositor(std::make_unique<Compositor>(*this))
{
    m_contentView = std::make_shared<View>(Rect(0, 0, contentRect.width(), contentRect.height()));
    m_contentView->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
}

Window::~Window() = default;

template <typename F>
void Window::tellDelegate(F&& f)
{
    if (auto d = delegate())
        f(*d);
}

void Window::post(const std::string& notification)
{
    base::NotificationCenter::defaultCenter().postNotificationName(notification, self());
}

// --- Frame

void Window::setFrame(Rect frame, bool, bool)
{
    frame = frame.standardized();
    if (frame == m_frame)
        return;
    Rect old = m_frame;
    m_frame = frame;
    if (old.size != frame.size) {
        layoutTabBarAndContent();
        m_dirtyRect = Rect::null();
        viewNeedsDisplayInWindowRect(Rect(0, 0, frame.width(), frame.height()));
        viewGeometryDidChange();
        tellDelegate([&](WindowDelegate& d) { d.windowDidResize(*this); });
        post(WindowDidResizeNotification);
    }
    if (old.origin != frame.origin) {
        tellDelegate([&](WindowDelegate& d) { d.windowDidMove(*this); });
        post(WindowDidMoveNotification);
    }
    // Sheets stay attached to the window's top edge.
    for (auto& entry : m_sheets)
        placeSheet(*entry.sheet);
    tabbingFrameDidChange();
}

void Window::placeSheet(Window& sheet) const
{
    // Hangs from the top edge of this window's content (below a tab bar), centred.
    Rect f = sheet.frame();
    const double top = m_frame.minY() + contentViewFrame().maxY();
    sheet.setFrameOrigin({ m_frame.midX() - f.width() / 2, top - f.height() });
}

void Window::setFrameOrigin(Point origin)
{
    setFrame({ origin, m_frame.size });
}

void Window::setContentSize(Size size)
{
    setFrame(frameRectForContentRect({ m_frame.origin, size }));
}

void Window::center()
{
    Rect screen = Screen::main().visibleFrame();
    double x = screen.minX() + std::floor((screen.width() - m_frame.width()) / 2);
    // A little above the middle, as centred windows are usually placed.
    double y = screen.minY() + std::floor((screen.height() - m_frame.height()) * 2 / 3);
    setFrameOrigin({ x, std::max(screen.minY(), y) });
}

// --- Content

ViewPtr Window::contentView() const
{
    // The default content view joins the window on first use (after construction).
    if (m_contentView && m_contentView->m_window.expired()) {
        auto self = std::const_pointer_cast<Window>(std::static_pointer_cast<const Window>(shared_from_this()));
        m_contentView->setWindowRecursively(self);
    }
    return m_contentView;
}

void Window::setContentView(const ViewPtr& view)
{
    if (view == m_contentView)
        return;
    if (m_contentView) {
        viewWillLeaveWindow(*m_contentView);
        m_contentView->setWindowRecursively(nullptr);
    }
    m_contentView = view;
    if (view) {
        view->removeFromSuperview();
        view->setFrame(contentViewFrame());
        view->setWindowRecursively(self<Window>());
    }
    viewNeedsDisplayInWindowRect(Rect(0, 0, m_frame.width(), m_frame.height()));
    viewGeometryDidChange();
}

void Window::setTitle(const std::string& title)
{
    if (title == m_title)
        return;
    m_title = title;
    tabbingTitleDidChange();
}

void Window::setDocumentEdited(bool edited)
{
    if (edited == m_documentEdited)
        return;
    m_documentEdited = edited;
    // The tab bars of the group mark the window's tab.
    tabbingTitleDidChange();
}

void Window::setBackgroundColor(const gfx::Color& color)
{
    m_backgroundColor = color;
    viewNeedsDisplayInWindowRect(Rect(0, 0, m_frame.width(), m_frame.height()));
}

// --- Ordering, key and main

void Window::orderFront()
{
    auto self = this->self<Window>();
    // A tab comes on the screen in place of the tab its group showed.
    WindowPtr replaced = tabbingWillOrderFront();
    if (m_contentView && m_contentView->window() != self)
        m_contentView->setWindowRecursively(self);
    m_visible = true;
    Application::shared()->windowDidOrderFront(self);
    tabbingDidOrderFront(replaced);
}

void Window::orderOut()
{
    if (!m_visible)
        return;
    tabbingWillOrderOut();
    m_visible = false;
    Application::shared()->windowDidOrderOut(*this);
}

void Window::makeKeyAndOrderFront()
{
    orderFront();
    makeKeyWindow();
    if (canBecomeMainWindow() && !isSheet())
        makeMainWindow();
}

void Window::makeKeyWindow()
{
    if (!canBecomeKeyWindow())
        return;
    auto app = Application::shared();
    auto old = app->keyWindow();
    if (old.get() == this)
        return;
    if (old) {
        app->setKeyWindow(nullptr);
        old->resignKeyWindow();
        old->tellDelegate([&](WindowDelegate& d) { d.windowDidResignKey(*old); });
        old->post(WindowDidResignKeyNotification);
    }
    app->setKeyWindow(self<Window>());
    m_activeCursorRect.reset();
    m_cursorRectsDirty = true;
    becomeKeyWindow();
    tellDelegate([&](WindowDelegate& d) { d.windowDidBecomeKey(*this); });
    post(WindowDidBecomeKeyNotification);
    // The window the user types in is the one the menus act on.
    if (app->keyWindow().get() == this)
        makeMainWindow();
}

void Window::makeMainWindow()
{
    if (!canBecomeMainWindow() || parentWindow())
        return;
    auto app = Application::shared();
    auto old = app->mainWindow();
    if (old.get() == this)
        return;
    if (old) {
        app->setMainWindow(nullptr);
        old->resignMainWindow();
        old->tellDelegate([&](WindowDelegate& d) { d.windowDidResignMain(*old); });
        old->post(WindowDidResignMainNotification);
    }
    app->setMainWindow(self<Window>());
    becomeMainWindow();
    tellDelegate([&](WindowDelegate& d) { d.windowDidBecomeMain(*this); });
    post(WindowDidBecomeMainNotification);
}

bool Window::isKeyWindow() const
{
    return Application::shared()->keyWindow().get() == this;
}

bool Window::isMainWindow() const
{
    return Application::shared()->mainWindow().get() == this;
}

void Window::resignKeyAndMainState()
{
    auto app = Application::shared();
    if (app->keyWindow().get() == this) {
        app->setKeyWindow(nullptr);
        resignKeyWindow();
        tellDelegate([&](WindowDelegate& d) { d.windowDidResignKey(*this); });
        post(WindowDidResignKeyNotification);
    }
    if (app->mainWindow().get() == this) {
        app->setMainWindow(nullptr);
        resignMainWindow();
        tellDelegate([&](WindowDelegate& d) { d.windowDidResignMain(*this); });
        post(WindowDidResignMainNotification);
    }
}

WindowPtr Window::parentWindow() const
{
    if (auto parent = m_sheetParent.lock())
        return parent;
    return m_parentWindow.lock();
}

void Window::setParentWindow(const WindowPtr& parent)
{
    // Never a window that (through its own parents) belongs to this one.
    for (auto w = parent; w; w = w->parentWindow())
        if (w.get() == this)
            return;
    m_parentWindow = parent;
}

void Window::performClose()
{
    if (auto d = delegate(); d && !d->windowShouldClose(*this))
        return;
    close();
}

void Window::close()
{
    auto keep = self<Window>();
    // A closing tab leaves its group first; the tab beside it takes its place.
    tabbingWillOrderOut();
    if (!m_visible && !isSheet() && m_sheets.empty()) {
        // Never shown: only tell the observers.
        tellDelegate([&](WindowDelegate& d) { d.windowWillClose(*this); });
        post(WindowWillCloseNotification);
        return;
    }
    tellDelegate([&](WindowDelegate& d) { d.windowWillClose(*this); });
    post(WindowWillCloseNotification);
    while (!m_sheets.empty())
        endSheet(m_sheets.front().sheet, ModalResponseAbort);
    if (auto parent = sheetParent())
        parent->endSheet(keep, ModalResponseAbort);
    m_tracker = nullptr;
    orderOut();
    Application::shared()->windowDidClose();
}

// --- Responders

ResponderPtr Window::firstResponder() const
{
    if (!m_firstResponderIsSelf) {
        if (auto r = m_firstResponder.lock())
            return r;
    }
    return std::const_pointer_cast<Window>(std::static_pointer_cast<const Window>(shared_from_this()));
}

bool Window::makeFirstResponder(const ResponderPtr& responder)
{
    auto current = firstResponder();
    ResponderPtr target = responder ? responder : self<Responder>();
    if (target == current)
        return true;
    if (current.get() != this && !current->resignFirstResponder())
        return false;
    m_cursorRectsDirty = true;
    m_trackingAreasDirty = true;
    if (target.get() == this) {
        m_firstResponderIsSelf = true;
        m_firstResponder.reset();
        return true;
    }
    if (!target->acceptsFirstResponder() || !target->becomeFirstResponder()) {
        m_firstResponderIsSelf = true;
        m_firstResponder.reset();
        return false;
    }
    m_firstResponder = target;
    m_firstResponderIsSelf = false;
    return true;
}

ResponderPtr Window::nextResponder() const
{
    if (auto explicitNext = Responder::nextResponder())
        return explicitNext;
    return Application::shared();
}

bool Window::performKeyEquivalent(const Event& event)
{
    // A window with a sheet attached answers no key equivalents: the sheet has the keyboard.
    if (attachedSheet())
        return false;
    if (m_contentView && m_contentView->performKeyEquivalent(event))
        return true;
    auto app = Application::shared();
    return app->onKeyEquivalent && app->onKeyEquivalent(event);
}

// --- Backing scale and full screen

void Window::setBackingScaleFactor(double scale)
{
    scale = scale >= 1.5 ? 2.0 : 1.0;
    if (scale == m_backingScale)
        return;
    m_backingScale = scale;
    if (m_contentView) {
        std::vector<ViewPtr> stack { m_contentView };
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            v->viewDidChangeBackingProperties();
            for (auto& sub : v->subviews())
                stack.push_back(sub);
        }
    }
    viewNeedsDisplayInWindowRect(Rect(0, 0, m_frame.width(), m_frame.height()));
    tellDelegate([&](WindowDelegate& d) { d.windowDidChangeBackingProperties(*this); });
    post(WindowDidChangeBackingPropertiesNotification);
}

void Window::toggleFullScreen()
{
    if (!isFullScreen()) {
        tellDelegate([&](WindowDelegate& d) { d.windowWillEnterFullScreen(*this); });
        post(WindowWillEnterFullScreenNotification);
        m_frameBeforeFullScreen = m_frame;
        m_styleMask |= WindowStyle::FullScreen;
        setFrame(Screen::main().frame());
        tellDelegate([&](WindowDelegate& d) { d.windowDidEnterFullScreen(*this); });
        post(WindowDidEnterFullScreenNotification);
    } else {
        tellDelegate([&](WindowDelegate& d) { d.windowWillExitFullScreen(*this); });
        post(WindowWillExitFullScreenNotification);
        m_styleMask &= ~WindowStyle::FullScreen;
        setFrame(m_frameBeforeFullScreen);
        tellDelegate([&](WindowDelegate& d) { d.windowDidExitFullScreen(*this); });
        post(WindowDidExitFullScreenNotification);
    }
}

// --- Minimising

void Window::miniaturize()
{
    if (m_miniaturized)
        return;
    m_miniaturized = true;
    tellDelegate([&](WindowDelegate& d) { d.windowDidMiniaturize(*this); });
    post(WindowDidMiniaturizeNotification);
}

void Window::deminiaturize()
{
    if (!m_miniaturized)
        return;
    m_miniaturized = false;
    tellDelegate([&](WindowDelegate& d) { d.windowDidDeminiaturize(*this); });
    post(WindowDidDeminiaturizeNotification);
}

// --- Sheets

void Window::beginSheet(const WindowPtr& sheet, std::function<void(int)> completion)
{
    if (!sheet || sheet.get() == this || sheet->isSheet())
        return;
    sheet->m_sheetParent = self<Window>();
    m_sheets.push_back({ sheet, std::move(completion), m_minSize });
    makeRoomForSheet(*sheet);
    placeSheet(*sheet);
    tellDelegate([&](WindowDelegate& d) { d.windowWillBeginSheet(*this); });
    sheet->orderFront();
    sheet->makeKeyWindow();
    if (onSheetBegin)
        onSheetBegin(*this, *sheet);
}

void Window::endSheet(const WindowPtr& sheet, int returnCode)
{
    auto it = std::find_if(m_sheets.begin(), m_sheets.end(), [&](const SheetEntry& e) { return e.sheet == sheet; });
    if (it == m_sheets.end())
        return;
    SheetEntry entry = std::move(*it);
    m_sheets.erase(it);
    if (m_sheets.empty())
        m_minSize = entry.minSizeBefore;
    // The keyboard goes back to the window the sheet hung from (which may itself be a sheet).
    const bool sheetWasKey = entry.sheet->isKeyWindow();
    entry.sheet->m_sheetParent.reset();
    entry.sheet->orderOut();
    if (onSheetEnd)
        onSheetEnd(*this, *entry.sheet);
    tellDelegate([&](WindowDelegate& d) { d.windowDidEndSheet(*this); });
    if (m_visible && !isKeyWindow() && (sheetWasKey || !Application::shared()->keyWindow()))
        makeKeyWindow();
    if (entry.completion)
        entry.completion(returnCode);
}

void Window::makeRoomForSheet(const Window& sheet)
{
    const double above = m_frame.height() - contentViewFrame().height(); // a tab bar
    const double needed = sheet.frame().height() + above;
    m_minSize.height = std::max(m_minSize.height, needed);
    if (m_frame.height() >= needed)
        return;
    // Longer downwards, its top edge kept; pushed up where the screen ends below it.
    Rect grown(m_frame.minX(), m_frame.maxY() - needed, m_frame.width(), needed);
    const Rect visible = Screen::main().visibleFrame();
    if (!visible.isEmpty() && grown.minY() < visible.minY())
        grown.origin.y = std::min(visible.minY(), visible.maxY() - needed);
    setFrame(grown);
}

WindowPtr Window::attachedSheet() const
{
    return m_sheets.empty() ? nullptr : m_sheets.front().sheet;
}

std::vector<WindowPtr> Window::sheets() const
{
    std::vector<WindowPtr> result;
    for (auto& e : m_sheets)
        result.push_back(e.sheet);
    return result;
}

// --- Conversion

Point Window::convertPointToScreen(Point p) const
{
    return p + m_frame.origin;
}

Point Window::convertPointFromScreen(Point p) const
{
    return p - m_frame.origin;
}

Rect Window::convertRectToScreen(Rect r) const
{
    return r.offsetBy(m_frame.x(), m_frame.y());
}

Rect Window::convertRectFromScreen(Rect r) const
{
    return r.offsetBy(-m_frame.x(), -m_frame.y());
}

Point Window::mouseLocationOutsideOfEventStream() const
{
    return convertPointFromScreen(Event::mouseLocation());
}

// --- Drawing

void Window::viewNeedsDisplayInWindowRect(Rect rect)
{
    Rect clipped = rect.standardized().intersection(Rect(0, 0, m_frame.width(), m_frame.height()));
    if (clipped.isNull() || clipped.isEmpty())
        return;
    bool wasClean = !viewsNeedDisplay();
    m_dirtyRect = m_dirtyRect.unionWith(clipped);
    if (wasClean && onNeedsDisplay)
        onNeedsDisplay(*this);
}

void Window::displayIfNeeded()
{
    if (m_contentView)
        m_contentView->layoutSubtreeIfNeeded();
    if (m_tabBarView)
        m_tabBarView->layoutSubtreeIfNeeded();
    if (!viewsNeedDisplay() && m_compositor->isSurfaceCurrent())
        return;
    Rect dirty = viewsNeedDisplay() ? m_dirtyRect : Rect(0, 0, m_frame.width(), m_frame.height());
    m_dirtyRect = Rect::null();
    m_compositor->draw(dirty);
    if (m_contentView)
        m_contentView->clearNeedsDisplayRecursively();
    if (m_tabBarView)
        m_tabBarView->clearNeedsDisplayRecursively();
}

void Window::scheduleLayout()
{
    if (m_layoutScheduled)
        return;
    std::weak_ptr<base::Object> weak = weak_from_this();
    if (weak.expired())
        return; // still being made: the first display lays out
    m_layoutScheduled = true;
    base::RunLoop::main().post([weak] {
        auto window = std::static_pointer_cast<Window>(weak.lock());
        if (!window)
            return;
        window->m_layoutScheduled = false;
        if (window->m_contentView)
            window->m_contentView->layoutSubtreeIfNeeded();
    });
}

void Window::display()
{
    viewNeedsDisplayInWindowRect(Rect(0, 0, m_frame.width(), m_frame.height()));
    displayIfNeeded();
}

gfx::Image Window::snapshot()
{
    displayIfNeeded();
    return m_compositor->surface();
}

Compositor& Window::compositor()
{
    return *m_compositor;
}

} // namespace ui
