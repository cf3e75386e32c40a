#include "Popover.h"

#include "Controls/TextField.h"
#include "GraphicsContext.h"
#include "MenuWindow.h"
#include "Path.h"
#include "Screen.h"

#include <algorithm>

namespace ui {

const std::string AppearanceNameAqua = "AppearanceNameAqua";
const std::string AppearanceNameDarkAqua = "AppearanceNameDarkAqua";
const std::string AppearanceNameVibrantLight = "AppearanceNameVibrantLight";
const std::string AppearanceNameVibrantDark = "AppearanceNameVibrantDark";

namespace {

constexpr double kArrowGap = 8;

bool isDark(const std::string& appearance)
{
    return appearance == AppearanceNameDarkAqua || appearance == AppearanceNameVibrantDark;
}

// The popover's frame: a rounded panel in its fill colour around the content; a
// translucent fill may show what lies behind, blurred.
class PopoverBackgroundView : public View {
public:
    static constexpr double kCornerRadius = Popover::kPanelCornerRadius;
    static constexpr double kBlurRadius = 12;

    PopoverBackgroundView(Rect frame, gfx::Color fill, bool blurs)
        : View(frame)
        , m_fill(fill)
        , m_blurs(blurs)
    {
    }
    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        context.setFillColor(m_fill);
        context.fillPath(gfx::Path::roundedRect(bounds(), kCornerRadius, kCornerRadius));
    }
    double backdropBlurRadius() const override { return m_blurs && m_fill.alpha() < 1 ? kBlurRadius : 0; }
    double backdropCornerRadius() const override { return kCornerRadius; }

private:
    gfx::Color m_fill;
    bool m_blurs;
};

Rect frameBeside(Rect anchor, Size size, RectEdge edge)
{
    switch (edge) {
    case RectEdge::MinX: return Rect(anchor.minX() - kArrowGap - size.width, anchor.midY() - size.height / 2, size.width, size.height);
    case RectEdge::MaxX: return Rect(anchor.maxX() + kArrowGap, anchor.midY() - size.height / 2, size.width, size.height);
    case RectEdge::MinY: return Rect(anchor.midX() - size.width / 2, anchor.minY() - kArrowGap - size.height, size.width, size.height);
    case RectEdge::MaxY: return Rect(anchor.midX() - size.width / 2, anchor.maxY() + kArrowGap, size.width, size.height);
    }
    return Rect(anchor.origin, size);
}

// Slides a frame along the side it is shown on so that it lies within the area where it
// fits there; the side it points at stays where it is.
Rect slidInside(Rect frame, Rect area, RectEdge edge)
{
    if (area.isEmpty())
        return frame;
    auto slide = [](double origin, double length, double min, double max) {
        if (length > max - min)
            return origin;
        return std::clamp(origin, min, max - length);
    };
    if (edge == RectEdge::MinY || edge == RectEdge::MaxY)
        frame.origin.x = slide(frame.origin.x, frame.size.width, area.minX(), area.maxX());
    else
        frame.origin.y = slide(frame.origin.y, frame.size.height, area.minY(), area.maxY());
    return frame;
}

RectEdge opposite(RectEdge edge)
{
    switch (edge) {
    case RectEdge::MinX: return RectEdge::MaxX;
    case RectEdge::MaxX: return RectEdge::MinX;
    case RectEdge::MinY: return RectEdge::MaxY;
    case RectEdge::MaxY: return RectEdge::MinY;
    }
    return edge;
}

bool isEscape(const Event& e)
{
    return e.type() == EventType::KeyDown && (e.keyCode() == 53 || e.charactersIgnoringModifiers() == "\x1b");
}

} // namespace

Popover::Popover() = default;

Popover::~Popover()
{
    if (m_monitor)
        Application::shared()->removeMonitor(m_monitor);
    if (m_globalMonitor)
        Application::shared()->removeMonitor(m_globalMonitor);
}

Size Popover::contentSize() const
{
    if (!m_contentSize.isEmpty() || !m_contentViewController)
        return m_contentSize;
    return m_contentViewController->view()->frame().size;
}

void Popover::setContentSize(Size size)
{
    m_contentSize = size;
    if (m_window) {
        Rect f = m_window->frame();
        m_window->setFrame(Rect(f.origin, size));
        if (auto v = m_contentViewController ? m_contentViewController->view() : nullptr)
            v->setFrame(Rect(0, 0, size.width, size.height));
    }
}

void Popover::showRelativeToRect(Rect rect, const ViewPtr& view, RectEdge preferredEdge)
{
    if (!view || !m_contentViewController)
        return;
    auto parentWindow = view->window();
    Rect inWindow = view->convertRectToView(rect, nullptr);
    m_anchorOnScreen = parentWindow ? parentWindow->convertRectToScreen(inWindow) : inWindow;

    Size size = contentSize();
    Rect screen = Screen::main().visibleFrame();
    RectEdge edge = preferredEdge;
    Rect frame = frameBeside(m_anchorOnScreen, size, edge);
    if (!screen.contains(frame)) {
        Rect flipped = frameBeside(m_anchorOnScreen, size, opposite(edge));
        if (screen.contains(flipped)) {
            edge = opposite(edge);
            frame = flipped;
        }
    }
    // A popover beside an anchor near the window's edge stays inside the window (and the
    // screen) rather than hanging over it. A popover shown from another popover or a menu (a
    // submenu beside its row) stays inside the window they belong to: kept inside the small
    // popover it comes from, it would slide away from its row.
    frame = slidInside(frame, screen, edge);
    auto area = parentWindow;
    while (area && area->parentWindow()
           && (dynamic_cast<PopoverWindow*>(area.get()) || dynamic_cast<MenuWindow*>(area.get())))
        area = area->parentWindow();
    if (area)
        frame = slidInside(frame, area->frame().intersection(screen.isEmpty() ? area->frame() : screen), edge);
    m_shownEdge = edge;

    if (m_window) {
        m_window->setFrame(frame);
        return;
    }

    auto keep = self<Popover>();
    if (auto d = delegate())
        d->popoverWillShow(*this);
    auto content = m_contentViewController->view();
    content->setFrame(Rect(0, 0, size.width, size.height));
    content->setAutoresizingMask(AutoresizingMask::WidthSizable | AutoresizingMask::HeightSizable);
    const gfx::Color fill = m_backgroundColor.value_or(isDark(m_appearance) ? gfx::Color::white(0.2) : gfx::Color::white(0.95));
    auto background = std::make_shared<PopoverBackgroundView>(Rect(0, 0, size.width, size.height), fill, m_blursBackground);
    background->addSubview(content);
    m_window = std::make_shared<PopoverWindow>(frame, WindowStyle::Borderless);
    m_window->setOpaque(false);
    m_window->setBackgroundColor(gfx::Color::clear());
    m_window->setContentView(background);
    m_window->setParentWindow(parentWindow);
    m_contentViewController->viewWillAppear();
    m_window->orderFront();
    m_window->makeKeyWindow();
    m_keepAlive = keep;
    installMonitor();
    if (parentWindow) {
        std::weak_ptr<Popover> weak = keep;
        m_parentWindowClose = base::NotificationCenter::defaultCenter().addObserver(
            WindowWillCloseNotification, parentWindow, [weak](const base::Notification&) {
                if (auto popover = weak.lock())
                    popover->close();
            });
    }
    m_contentViewController->viewDidAppear();
    if (auto d = delegate())
        d->popoverDidShow(*this);
}

void Popover::installMonitor()
{
    if (m_behavior == PopoverBehavior::ApplicationDefined)
        return;
    std::weak_ptr<Popover> weak = self<Popover>();
    EventMask mask = eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown)
        | eventMaskFor(EventType::OtherMouseDown) | eventMaskFor(EventType::KeyDown);
    m_monitor = Application::shared()->addLocalMonitorForEvents(mask, [weak](const EventPtr& e) -> EventPtr {
        auto popover = weak.lock();
        if (!popover || !popover->isShown())
            return e;
        if (isEscape(*e)) {
            // A field being typed in whose owner ends the typing on Escape takes it (the
            // popover stays); the next Escape closes the popover.
            auto shown = popover->m_window;
            auto field = shown && shown->isKeyWindow() ? std::dynamic_pointer_cast<TextField>(shown->firstResponder()) : nullptr;
            if (field && field->isEditing() && field->fieldEditorDoCommand("cancelOperation:"))
                return nullptr;
            popover->performClose();
            return nullptr;
        }
        if (e->type() == EventType::KeyDown || popover->m_behavior != PopoverBehavior::Transient)
            return e;
        auto window = e->window();
        // Presses in the popover, in a menu it opened or in a window shown from it (a
        // submenu beside one of its rows) stay inside.
        if (dynamic_cast<MenuWindow*>(window.get()))
            return e;
        for (auto w = window; w; w = w->parentWindow())
            if (w == popover->m_window)
                return e;
        popover->performClose();
        return e;
    });
    if (m_behavior != PopoverBehavior::Transient)
        return;
    // A press in another application is a press outside it too.
    m_globalMonitor = Application::shared()->addGlobalMonitorForEvents(
        eventMaskFor(EventType::LeftMouseDown) | eventMaskFor(EventType::RightMouseDown)
            | eventMaskFor(EventType::OtherMouseDown),
        [weak](const EventPtr&) {
            if (auto popover = weak.lock(); popover && popover->isShown())
                popover->performClose();
        });
}

void Popover::performClose()
{
    if (!isShown())
        return;
    if (auto d = delegate(); d && !d->popoverShouldClose(*this))
        return;
    close();
}

void Popover::close()
{
    if (!m_window || m_closing)
        return;
    m_closing = true;
    auto keep = self<Popover>();
    if (auto d = delegate())
        d->popoverWillClose(*this);
    if (m_monitor) {
        Application::shared()->removeMonitor(m_monitor);
        m_monitor.reset();
    }
    if (m_globalMonitor) {
        Application::shared()->removeMonitor(m_globalMonitor);
        m_globalMonitor.reset();
    }
    m_parentWindowClose.remove();
    if (m_contentViewController)
        m_contentViewController->viewWillDisappear();
    auto window = std::move(m_window);
    m_window.reset();
    window->close();
    if (auto content = m_contentViewController ? m_contentViewController->view() : nullptr)
        content->removeFromSuperview();
    if (m_contentViewController)
        m_contentViewController->viewDidDisappear();
    m_keepAlive.reset();
    m_closing = false;
    if (auto d = delegate())
        d->popoverDidClose(*this);
}

} // namespace ui
