#include "VXBatchProcessingWindowController.h"

#include "DispatchQueue.h"
#include "Modal/SheetPresenter.h"
#include "VXAbstractButton.h"
#include "VXSColor.h"
#include "VXSView.h"

namespace {
constexpr double kWindowWidth = 960;
constexpr double kDefaultHeight = 570;
constexpr double kCloseButtonSize = 28;
} // namespace

VXBatchProcessingWindowController::VXBatchProcessingWindowController() = default;
VXBatchProcessingWindowController::~VXBatchProcessingWindowController() = default;

ui::WindowPtr VXBatchProcessingWindowController::window()
{
    if (m_window)
        return m_window;
    m_window = std::make_shared<ui::Window>(ui::Rect(0, 0, kWindowWidth, kDefaultHeight), ui::WindowStyle::Titled);
    m_window->setTitle("Batch Processing");
    auto content = m_window->contentView();
    auto background = std::make_shared<VXSView>(content->bounds());
    background->setBackgroundColor(VXSColor::vxColorWithRed(30, 30, 30, 1));
    background->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    content->addSubview(background);
    m_pageArea = std::make_shared<ui::View>(content->bounds());
    m_pageArea->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    content->addSubview(m_pageArea);
    m_closeButton = std::make_shared<VXAbstractButton>(
        ui::Rect(kWindowWidth - kCloseButtonSize - 8, kDefaultHeight - kCloseButtonSize - 8, kCloseButtonSize,
                 kCloseButtonSize),
        "\u2715");
    m_closeButton->setAutoresizingMask(ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MinYMargin);
    std::weak_ptr<VXBatchProcessingWindowController> weak = self<VXBatchProcessingWindowController>();
    m_closeButton->onAction = [weak](ui::Control& sender) {
        if (auto me = weak.lock())
            me->closeButtonClicked(sender);
    };
    content->addSubview(m_closeButton);
    windowDidLoad();
    return m_window;
}

void VXBatchProcessingWindowController::presentViewController(const ui::ViewControllerPtr& show,
                                                             const ui::ViewControllerPtr& hide)
{
    window();
    if (hide && hide->isViewLoaded() && hide->view()->superview() == m_pageArea)
        hide->view()->removeFromSuperview();
    if (hide && m_presented == hide)
        m_presented = nullptr;
    if (!show)
        return;
    auto view = show->view();
    view->setFrame(m_pageArea->bounds());
    view->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_pageArea->addSubview(view);
    m_presented = show;
    // The close button stays above every page.
    if (m_closeButton) {
        auto content = m_window->contentView();
        m_closeButton->removeFromSuperview();
        content->addSubview(m_closeButton);
    }
}

double VXBatchProcessingWindowController::windowHeight() const
{
    return m_window ? m_window->contentView()->bounds().height() : kDefaultHeight;
}

void VXBatchProcessingWindowController::setWindowHeight(double height)
{
    auto w = window();
    ui::Rect frame = w->frame();
    const double delta = height - w->contentView()->bounds().height();
    w->setFrame({ frame.x(), frame.y() - delta, frame.width(), frame.height() + delta });
}

void VXBatchProcessingWindowController::showInWindow(const ui::WindowPtr& parent, int, std::function<void()> completion,
                                                     int* response)
{
    if (!parent) {
        if (response)
            *response = kNoParentWindowResponse;
        return;
    }
    if (response)
        *response = 0;
    m_completion = std::move(completion);
    m_selfReference = self<VXBatchProcessingWindowController>();
    m_shown = true;
    std::weak_ptr<VXBatchProcessingWindowController> weak = m_selfReference;
    ui::SheetPresenter::beginSheet(parent, window(), [weak](int) {
        if (auto me = weak.lock())
            me->sheetDidEnd();
    });
}

void VXBatchProcessingWindowController::sheetDidEnd()
{
    m_shown = false;
    auto completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion();
    // Let go of ourselves once the sheet's own work has unwound.
    if (auto self = std::move(m_selfReference))
        base::DispatchQueue::main()->async([self]() mutable { self.reset(); });
}

void VXBatchProcessingWindowController::closeButtonClicked(ui::Control& sender)
{
    closeButtonPressed(sender.shared_from_this());
}

void VXBatchProcessingWindowController::closeButtonPressed(const base::ObjectPtr&)
{
    if (!m_window || !m_shown)
        return;
    if (auto parent = m_window->sheetParent())
        parent->endSheet(m_window, 0);
    else
        ui::SheetPresenter::endSheet(m_window, 0);
}
