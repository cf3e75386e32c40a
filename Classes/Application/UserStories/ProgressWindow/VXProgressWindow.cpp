#include "Application/UserStories/ProgressWindow/VXProgressWindow.h"

#include "Application/UserStories/ProgressWindow/VXProgressWithPercentsWindow.h"
#include "Common/VXMultiLineTextField.h"

#include "DispatchQueue.h"
#include "InterfaceBuilder.h"
#include "RunLoop.h"
#include "Text.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kDefaultTitle = "Loading...";
// The title's height for one line; a longer title adds lines above the rest of the sheet.
constexpr double kTitleLineHeight = 20;
// The multi-line field's text inset on each side.
constexpr double kTitleTextInset = 2;

} // namespace

VXProgressWindow::VXProgressWindow(ui::Rect contentRect)
    : ui::Window(contentRect, ui::WindowStyle::Borderless)
{
}

void VXProgressWindow::buildCommonContent(VXProgressWindow& sheet)
{
    const ui::Rect bounds { { 0, 0 }, sheet.frame().size };
    auto content = std::make_shared<ui::View>(bounds);
    content->setWantsLayer(true);
    content->layer()->setBackgroundColor(gfx::Color::white(0.16, 0.96));
    content->layer()->setCornerRadius(8);
    sheet.setContentView(content);

    auto disabling = std::make_shared<VXAbstractBackgroundView>(bounds);
    disabling->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    content->addSubview(disabling);
    sheet.backgroundDisablingView = disabling;

    // Several lines when the title is long: the sheet grows to show all of it (fitTitle).
    auto title = std::make_shared<VXMultiLineTextField>(ui::Rect { 16, bounds.height() - 38, bounds.width() - 32, kTitleLineHeight });
    title->setStringValue(VXSLocalization::localizedStringForKey(kDefaultTitle, ""));
    title->setAlignment(gfx::TextAlignment::Center);
    title->setTextColor(gfx::Color::whiteColor());
    title->setFont(gfx::Font::systemFont(13, gfx::FontWeight::Medium));
    content->addSubview(title);
    sheet.titleTextField = title;
}

void VXProgressWindow::registerInterfaces()
{
    if (!ui::InterfaceBuilder::hasBuilder("VXProgressWindow")) {
        ui::InterfaceBuilder::registerBuilder("VXProgressWindow", [](base::Object&) -> base::ObjectPtr {
            auto sheet = std::make_shared<VXProgressWindow>();
            buildCommonContent(*sheet);
            sheet->awakeFromNib();
            return sheet;
        });
    }
    if (!ui::InterfaceBuilder::hasBuilder("VXProgressWithPercentsWindow")) {
        ui::InterfaceBuilder::registerBuilder("VXProgressWithPercentsWindow", [](base::Object&) -> base::ObjectPtr {
            auto sheet = std::make_shared<VXProgressWithPercentsWindow>();
            buildCommonContent(*sheet);
            auto content = sheet->contentView();
            const double width = sheet->frame().width();
            auto bar = VXLineProgressView::create({ 16, 30, width - 32 - 48, 4 });
            bar->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
            content->addSubview(bar);
            sheet->lineProgressView = bar;
            auto percents = ui::TextField::label("0%", { width - 16 - 44, 22, 44, 18 });
            percents->setAlignment(gfx::TextAlignment::Right);
            percents->setTextColor(gfx::Color::white(0.85));
            percents->setFont(gfx::Font::systemFont(11));
            percents->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
            content->addSubview(percents);
            sheet->percentTextField = percents;
            sheet->awakeFromNib();
            return sheet;
        });
    }
}

std::shared_ptr<VXProgressWindow> VXProgressWindow::loadProgressWindow(const std::string& interfaceName)
{
    registerInterfaces();
    base::Object owner;
    auto sheet = std::dynamic_pointer_cast<VXProgressWindow>(ui::InterfaceBuilder::instantiate(interfaceName, owner));
    if (!sheet)
        return nullptr;
    sheet->setBackgroundColor(gfx::Color::clear());
    sheet->setOpaque(false);
    return sheet;
}

std::shared_ptr<VXProgressWindow> VXProgressWindow::progressWindow()
{
    return loadProgressWindow("VXProgressWindow");
}

std::shared_ptr<VXProgressWindow> VXProgressWindow::progressWindowWithTitle(const std::string& title)
{
    auto sheet = progressWindow();
    if (sheet)
        sheet->setProgressTitle(title);
    return sheet;
}

void VXProgressWindow::awakeFromNib()
{
    if (auto title = titleTextField.lock()) {
        title->setWantsLayer(true);
        title->layer()->setZPosition(1);
    }
}

void VXProgressWindow::setProgressTitle(const std::string& title)
{
    std::string localized = title.empty() ? std::string() : VXSLocalization::localizedStringForKey(title, "");
    {
        std::lock_guard lock(m_titleMutex);
        if (localized == m_progressTitle)
            return;
        m_progressTitle = std::move(localized);
    }
    updateProgressTitle();
}

std::string VXProgressWindow::progressTitle() const
{
    std::lock_guard lock(m_titleMutex);
    return m_progressTitle;
}

void VXProgressWindow::updateProgressTitle()
{
    runOnMainThread([](VXProgressWindow& sheet) {
        if (auto label = sheet.titleTextField.lock()) {
            const std::string title = sheet.progressTitle();
            label->setStringValue(title.empty() ? VXSLocalization::localizedStringForKey(kDefaultTitle, "") : title);
        }
        sheet.fitTitle();
    });
}

void VXProgressWindow::fitTitle()
{
    auto label = titleTextField.lock();
    if (!label)
        return;
    ui::Rect labelFrame = label->frame();
    const double width = std::max(1.0, labelFrame.width() - 2 * kTitleTextInset);
    const double needed
        = std::max(kTitleLineHeight, std::ceil(gfx::Text::measure(label->stringValue(), label->font(), width).height));
    const double grow = needed - labelFrame.height();
    if (grow == 0)
        return;
    labelFrame.size.height = needed;
    label->setFrame(labelFrame);
    // The sheet grows (or shrinks back) by as much, its top edge kept where it hangs; the
    // title keeps its place above the bar and buttons. An overlay's content lies in the
    // window it covers, and the sheet itself is never shown then.
    auto content = contentView();
    if (!content || content->window().get() != this)
        return;
    const ui::Rect f = frame();
    setFrame({ f.minX(), f.maxY() - (f.height() + grow), f.width(), f.height() + grow });
}

void VXProgressWindow::setCancelHandler(std::function<void()> handler)
{
    m_cancelHandler = std::move(handler);
    auto content = contentView();
    if (!m_cancelHandler || !content) {
        if (m_cancelButton)
            m_cancelButton->removeFromSuperview();
        m_cancelButton = nullptr;
        return;
    }
    if (m_cancelButton)
        return;
    const double width = frame().width();
    m_cancelButton = std::make_shared<ui::Button>(ui::Rect { width - 16 - 76, 4, 76, 22 },
                                                  VXSLocalization::localizedStringForKey("Cancel", "Cancel"));
    m_cancelButton->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    m_cancelButton->setWantsLayer(true);
    m_cancelButton->layer()->setZPosition(1);
    std::weak_ptr<VXProgressWindow> weak = std::static_pointer_cast<VXProgressWindow>(shared_from_this());
    m_cancelButton->onAction = [weak](ui::Control&) {
        auto sheet = weak.lock();
        if (!sheet || !sheet->m_cancelHandler)
            return;
        auto handler = std::move(sheet->m_cancelHandler);
        sheet->m_cancelHandler = nullptr;
        sheet->m_cancelButton->setEnabled(false);
        handler();
    };
    content->addSubview(m_cancelButton);
}

void VXProgressWindow::setShowDisabledBackground(bool show)
{
    if (show == m_showDisabledBackground)
        return;
    m_showDisabledBackground = show;
    if (auto view = backgroundDisablingView.lock())
        view->setUserInteractionEnabled(!show);
}

void VXProgressWindow::runOnMainThread(std::function<void(VXProgressWindow&)> work)
{
    if (base::RunLoop::main().isMainThread()) {
        work(*this);
        return;
    }
    // The queued work keeps the sheet alive until it has run.
    auto self = std::static_pointer_cast<VXProgressWindow>(shared_from_this());
    base::DispatchQueue::main()->async([self, work = std::move(work)] { work(*self); });
}
