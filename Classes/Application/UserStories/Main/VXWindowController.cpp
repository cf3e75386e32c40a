#include "Application/UserStories/Main/VXWindowController.h"

#include "Application.h"
#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXMainProtocol.h"
#include "Application/UserStories/Main/VXTopbarProtocol.h"
#include "Application/Window/VXWindow.h"
#include "Application/Window/VXWindowParamsSyncer.h"
#include "Color.h"
#include "Common/VXContainer.h"
#include "Modal/MenuBar.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "VXSPluginModeManager.h"
#include "VXSuperPopoverController.h"

namespace {
constexpr double kMinimumWidth = 900;
constexpr double kMinimumHeight = 560;
constexpr double kPluginModeExtraWidth = 100;
} // namespace

std::shared_ptr<VXWindowController> VXWindowController::create()
{
    auto controller = std::shared_ptr<VXWindowController>(new VXWindowController());
    controller->windowDidLoad();
    return controller;
}

std::shared_ptr<VXWindowController> VXWindowController::create(const std::shared_ptr<ui::Document>& document)
{
    auto controller = create();
    controller->setDocument(document);
    return controller;
}

VXWindowController::~VXWindowController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    m_contentViewController.reset();
}

void VXWindowController::windowDidLoad()
{
    auto window = std::make_shared<VXWindow>(ui::Rect { 0, 0, kDefaultWidth, kDefaultHeight });
    window->awakeFromNib();
    window->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1.0));
    window->setMinSize({ kMinimumWidth, kMinimumHeight });

    // The window's content: the top bar over the main view.
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, kDefaultWidth, kDefaultHeight });
    root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_topbarContainer = std::make_shared<VXContainer>(
        ui::Rect { 0, kDefaultHeight - kTopbarHeight, kDefaultWidth, kTopbarHeight });
    m_topbarContainer->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
    root->addSubview(m_topbarContainer);
    window->setContentView(root);
    setWindow(window);
    window->setDelegate(self<VXWindowController>());

    m_contentViewController = VXInjectorService::makeInstanceByProtocol<VXMainProtocol>();
    if (m_contentViewController) {
        if (auto content = m_contentViewController->contentView()) {
            content->setFrame({ 0, 0, kDefaultWidth, kDefaultHeight - kTopbarHeight });
            content->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
            root->addSubview(content);
        }
    }

    // --- Menu bar: with an application main menu, a strip at the top of the window shows
    // it; the top bar and the main view move down to make room.
    if (ui::Menu::mainMenu()) {
        const double barHeight = ui::MenuBar::kHeight;
        m_topbarContainer->setFrame(
            { 0, kDefaultHeight - kTopbarHeight - barHeight, kDefaultWidth, kTopbarHeight });
        if (auto content = m_contentViewController ? m_contentViewController->contentView() : nullptr)
            content->setFrame({ 0, 0, kDefaultWidth, kDefaultHeight - kTopbarHeight - barHeight });
        auto bar = std::make_shared<ui::MenuBar>(ui::Rect { 0, kDefaultHeight - barHeight, kDefaultWidth, barHeight });
        bar->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
        root->addSubview(bar);
    }
    // --- End of menu bar

    auto manager = VXDocument::pluginModeManager();
    if (manager && manager->isPluginMode())
        window->setMinSize({ kMinimumWidth + kPluginModeExtraWidth, kMinimumHeight });
    window->center();
    m_syncer = std::make_shared<VXWindowParamsSyncer>(window);

    std::weak_ptr<VXWindowController> weak = self<VXWindowController>();
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXSuperPopoverDidShow, nullptr, [weak](const base::Notification& n) {
        if (auto c = weak.lock())
            c->popoverDidShow(std::dynamic_pointer_cast<VXSuperPopoverController>(n.object));
    });
    center.addObserver(this, kVXSuperPopoverDidClose, nullptr, [weak](const base::Notification& n) {
        if (auto c = weak.lock())
            c->popoverDidClose(std::dynamic_pointer_cast<VXSuperPopoverController>(n.object));
    });
}

void VXWindowController::setDocument(const std::shared_ptr<ui::Document>& document)
{
    ui::WindowController::setDocument(document);
    auto model = std::dynamic_pointer_cast<VXMainModelProtocol>(document);
    if (!model)
        return;
    if (m_topbarController) {
        if (auto view = m_topbarController->contentView())
            view->removeFromSuperview();
    }
    m_topbarController = VXInjectorService::makeInstanceByProtocol<VXTopbarProtocol>(model);
    if (m_topbarController && m_topbarContainer)
        m_topbarContainer->addContentWithFitToSize(m_topbarController->contentView());
    if (m_contentViewController) {
        m_contentViewController->setMainModel(model);
        m_contentViewController->reload();
    }
    if (auto window = vxWindow())
        window->setMainModel(model);
}

void VXWindowController::synchronizeWindowTitleWithDocumentName()
{
    ui::WindowController::synchronizeWindowTitleWithDocumentName();
    auto doc = document();
    auto model = std::dynamic_pointer_cast<VXMainModelProtocol>(doc);
    if (!doc || !model || !m_topbarController)
        return;
    const std::string path = !doc->fileURL().empty() ? doc->fileURL() : model->originalImagePath();
    m_topbarController->setImagePath(path.empty() ? std::nullopt : std::optional<std::string>(path));
}

std::shared_ptr<VXMainModelProtocol> VXWindowController::mainModel() const
{
    return std::dynamic_pointer_cast<VXMainModelProtocol>(document());
}

std::shared_ptr<VXWindow> VXWindowController::vxWindow() const
{
    return std::dynamic_pointer_cast<VXWindow>(window());
}

void VXWindowController::popoverDidShow(const std::shared_ptr<VXSuperPopoverController>& popover)
{
    if (auto window = vxWindow()) {
        window->setInterceptPressureEvents(true);
        if (popover && popover->ownerWindow() == window)
            m_shownPopover = popover;
    }
}

void VXWindowController::popoverDidClose(const std::shared_ptr<VXSuperPopoverController>& popover)
{
    if (auto window = vxWindow())
        window->setInterceptPressureEvents(false);
    if (popover && popover == m_shownPopover.lock())
        m_shownPopover.reset();
}

// --- Window-delegate answers

namespace {

std::shared_ptr<VXAppStateProtocol> appStateOf(const VXWindowController& controller)
{
    auto model = controller.mainModel();
    return model ? model->appState() : nullptr;
}

} // namespace

ui::Rect VXWindowController::windowWillPositionSheet(ui::Window&, const ui::WindowPtr&, ui::Rect rect)
{
    rect.origin.y += 1;
    return rect;
}

uint64_t VXWindowController::windowWillUseFullScreenPresentationOptions(ui::Window&, uint64_t proposedOptions)
{
    auto state = appStateOf(*this);
    return state && state->imageFullScreen() ? kImageFullScreenPresentationOptions : proposedOptions;
}

void VXWindowController::windowDidEnterFullScreen(ui::Window&)
{
    auto state = appStateOf(*this);
    if (state && state->imageFullScreen())
        ui::Application::shared()->setPresentationOptions(kImageFullScreenApplicationOptions);
}

void VXWindowController::windowDidExitFullScreen(ui::Window&)
{
    ui::Application::shared()->setPresentationOptions(0);
}

void VXWindowController::windowDidFailToEnterFullScreen(ui::Window&)
{
    if (auto state = appStateOf(*this))
        state->setImageFullScreen(false);
}

void VXWindowController::windowWillMiniaturize(ui::Window&)
{
    for (const auto& window : ui::Application::shared()->windows()) {
        auto controller = window ? std::dynamic_pointer_cast<VXWindowController>(window->delegate()) : nullptr;
        if (auto popover = controller ? controller->shownPopover() : nullptr)
            popover->closePopover(nullptr);
    }
}

void VXWindowController::windowDidMiniaturize(ui::Window& window)
{
    windowWillMiniaturize(window);
}
