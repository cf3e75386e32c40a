#include "VXToolbarViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListProtocol.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Settings/VXPipetSettings.h"

#include "VXIPEffectsProvider.h"
#include "VXImageProcessorProtocol.h"

#include "Event.h"
#include "VXAbstractBackgroundView.h"
#include "InterfaceBuilder.h"
#include "Modal/Menu.h"
#include "ViewAnimator.h"
#include "Window.h"

const std::string kVXEffectSelectionControllerStateChangedNotification = "kVXEffectSelectionControllerStateChangedNotification";
const std::string NSMenuDidBeginTrackingNotification = "NSMenuDidBeginTrackingNotification";

namespace {

const char* const kInterfaceName = "VXToolbarViewController";
constexpr double kVisibleBottom = 4;
constexpr double kAnimationDuration = 0.3;

VXToolbarViewController::PickerMaker& pickerMaker()
{
    static VXToolbarViewController::PickerMaker maker;
    return maker;
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<VXAbstractBackgroundView>(ui::Rect(0, 0, 280, 700));
        root->setBackgroundColor(gfx::Color(0.13, 0.13, 0.14, 1));
        auto histogram = std::make_shared<ui::View>(ui::Rect(0, 560, 280, 140));
        auto layers = std::make_shared<ui::View>(ui::Rect(0, 360, 280, 200));
        auto effects = std::make_shared<VXContainer>(ui::Rect(0, 0, 280, 360));
        for (auto& view : std::vector<ui::ViewPtr> { histogram, layers, effects }) {
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            root->addSubview(view);
        }
        std::map<std::string, ui::ViewPtr> views { { "h", histogram }, { "l", layers }, { "e", effects } };
        for (const char* format : { "|-0-[h]-0-|", "|-0-[l]-0-|", "|-0-[e]-0-|", "V:|-0-[h]-0-[l]-0-[e]-0-|" })
            root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
        if (auto* panel = dynamic_cast<VXToolbarViewController*>(&owner)) {
            panel->histogramContainer = histogram;
            panel->layersContainer = layers;
            panel->effectsListContainer = effects;
        }
        return root;
    });
}

std::shared_ptr<VXAppStateProtocol> appStateOf(const VXToolbarViewController& panel)
{
    auto model = panel.mainModel();
    return model ? model->appState() : nullptr;
}

// Hosts a panel's view at the top of a container, edge to edge.
ui::ViewPtr hostAtTop(const ui::ViewPtr& container, const std::shared_ptr<VXContainerProtocol>& panel, const char* key)
{
    auto content = panel ? panel->contentView() : nullptr;
    if (!container || !content)
        return nullptr;
    content->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addSubview(content);
    std::map<std::string, ui::ViewPtr> views { { key, content } };
    container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(std::string("|-0-[") + key + "]-0-|", 0, {}, views));
    container->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(std::string("V:|-0-[") + key + "]", 0, {}, views));
    // The panel keeps the height it was made with.
    container->addConstraint(ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                                                      nullptr, ui::LayoutAttribute::NotAnAttribute, 1,
                                                                      content->frame().height()));
    return content;
}

// The container's bottom edge `c` points below the panel's bottom edge: the container is the
// panel's height plus c tall, so c = 4 leaves a 4-point gap under the panel and c = -height
// collapses the container to nothing. (Our layout's y runs up: the panel's bottom is the
// container's bottom raised by c.)
ui::LayoutConstraintPtr bottomConstraint(const ui::ViewPtr& container, const ui::ViewPtr& content, double c)
{
    return ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal,
                                                    container, ui::LayoutAttribute::Bottom, 1, c);
}

} // namespace

void VXToolbarViewController::setPickerMaker(PickerMaker maker) { pickerMaker() = std::move(maker); }

VXToolbarViewController::VXToolbarViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXToolbarViewController::~VXToolbarViewController()
{
    disableMonitors();
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXToolbarViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configHistogram();
    configLayers();
    validateHistogramLayersVisibilityAnimated(false);
    configEffectsList();
    configNotification();
}

void VXToolbarViewController::viewDidAppear()
{
    VXViewController::viewDidAppear();
    configEffectSelectionController();
}

void VXToolbarViewController::configHistogram()
{
    auto state = appStateOf(*this);
    const bool visible = state ? state->histogramVisible() : true;
    histogram = VXInjectorService::makeInstanceByProtocol<VXHistogramProtocol>(mainModel());
    // The histogram reads the document through its own narrower interface.
    if (auto panel = std::dynamic_pointer_cast<VXHistogramViewController>(histogram))
        panel->setDocument(std::dynamic_pointer_cast<VXHistogramDocumentProtocol>(mainModel()));
    auto container = histogramContainer.lock();
    auto content = hostAtTop(container, histogram, "histogramView");
    if (!content)
        return;
    const double c = visible ? kVisibleBottom : -content->bounds().height();
    histogramBottomConstraint = bottomConstraint(container, content, c);
    histogramBottomConstraint->setIdentifier("histogramBottomConstraint");
    container->addConstraint(histogramBottomConstraint);
    content->setAlphaValue(visible ? 1 : 0);
}

void VXToolbarViewController::configLayers()
{
    auto state = appStateOf(*this);
    const bool visible = state ? state->layersVisible() : true;
    layersList = VXInjectorService::makeInstanceByProtocol<VXLayerListProtocol>(mainModel());
    auto container = layersContainer.lock();
    auto content = hostAtTop(container, layersList, "layersView");
    if (!content)
        return;
    const double c = visible ? kVisibleBottom : -content->bounds().height();
    layersBottomConstraint = bottomConstraint(container, content, c);
    layersBottomConstraint->setIdentifier("layersBottomConstraint");
    layersCollapsingConstraint = ui::LayoutConstraint::constraintWithItem(container, ui::LayoutAttribute::Height,
        ui::LayoutRelation::Equal, nullptr, ui::LayoutAttribute::NotAnAttribute, 1, 0);
    layersCollapsingConstraint->setIdentifier("layersCollapsingConstraint");
    container->addConstraint(visible ? layersBottomConstraint : layersCollapsingConstraint);
    content->setAlphaValue(visible ? 1 : 0);
}

void VXToolbarViewController::configEffectsList()
{
    adjusterList = VXInjectorService::makeInstanceByProtocol<VXAdjustListProtocol>(mainModel());
    if (auto container = effectsListContainer.lock(); container && adjusterList)
        container->addContentWithFitToSize(adjusterList->contentView());
}

void VXToolbarViewController::configNotification()
{
    auto state = appStateOf(*this);
    if (!state)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXToolbarUpdateNotification, state, [this](const base::Notification&) { updateToolbarPanelsVisibility(); });
    center.addObserver(this, kVXToolbarEffectControllerNotification, state,
                       [this](const base::Notification& n) { showEffectController(n); });
}

void VXToolbarViewController::updateToolbarPanelsVisibility() { validateHistogramLayersVisibilityAnimated(true); }

void VXToolbarViewController::validateHistogramLayersVisibilityAnimated(bool animated)
{
    auto state = appStateOf(*this);
    if (!state)
        return;
    setLayersVisible(state->layersVisible(), animated);
    setHistogramVisible(state->histogramVisible(), animated);
}

void VXToolbarViewController::setHistogramVisible(bool visible, bool animated)
{
    auto content = histogram ? histogram->contentView() : nullptr;
    if (!content || !histogramBottomConstraint)
        return;
    auto constraint = histogramBottomConstraint;
    ui::AnimationContext::runAnimationGroup([&](ui::AnimationContext& context) {
        context.setTimingFunction(ui::TimingFunction::easeOut());
        context.setDuration(animated ? kAnimationDuration : 0);
        if (visible) {
            constraint->animator().setConstant(kVisibleBottom);
            content->animator().setAlphaValue(1);
        } else {
            constraint->animator().setConstant(-content->bounds().height());
            if (animated)
                content->animator().setAlphaValue(0);
        }
    });
}

void VXToolbarViewController::setLayersVisible(bool visible, bool animated)
{
    auto content = layersList ? layersList->contentView() : nullptr;
    auto container = layersContainer.lock();
    if (!content || !container || !layersBottomConstraint)
        return;
    auto bottom = layersBottomConstraint;
    auto collapsing = layersCollapsingConstraint;
    if (visible) {
        container->removeConstraint(collapsing);
        if (!bottom->isActive())
            container->addConstraint(bottom);
    }
    const uint64_t request = ++*m_layersVisibilityRequests;
    std::shared_ptr<const uint64_t> requests = m_layersVisibilityRequests;
    std::weak_ptr<ui::View> weakContent = content;
    std::weak_ptr<ui::View> weakContainer = container;
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setTimingFunction(ui::TimingFunction::easeOut());
            context.setDuration(animated ? kAnimationDuration : 0);
            if (visible) {
                bottom->animator().setConstant(kVisibleBottom);
                content->animator().setAlphaValue(1);
            } else {
                bottom->animator().setConstant(-content->bounds().height());
                if (animated)
                    content->animator().setAlphaValue(0);
            }
        },
        [visible, animated, request, requests, weakContent, weakContainer, bottom, collapsing] {
            if (visible)
                return;
            auto content = weakContent.lock();
            auto container = weakContainer.lock();
            if (!content || !container)
                return;
            // A show started meanwhile wins. Its fade-in may not have moved the alpha off 0
            // yet (this hide ends as the show takes its animations over), so a later request
            // counts as well.
            if (animated && (content->alphaValue() != 0 || *requests != request))
                return;
            container->removeConstraint(bottom);
            if (!collapsing->isActive())
                container->addConstraint(collapsing);
        });
}

std::shared_ptr<VXEffectSelectionController> VXToolbarViewController::effectSelectionController()
{
    if (!m_effectSelectionController) {
        if (pickerMaker())
            m_effectSelectionController = pickerMaker()(*this);
        if (!m_effectSelectionController) {
            m_effectSelectionController = std::make_shared<VXEffectSelectionController>();
            m_effectSelectionController->setMainModel(mainModel());
        }
        std::weak_ptr<VXToolbarViewController> weakSelf =
            std::static_pointer_cast<VXToolbarViewController>(shared_from_this());
        m_effectSelectionController->setCloseHandler([weakSelf] {
            if (auto self = weakSelf.lock())
                self->dismissEffectController();
        });
    }
    // The catalogue comes from the document's processor, which exists once an image loaded.
    if (!m_pickerHasCatalogue) {
        auto model = mainModel();
        auto processor = model ? model->imageProcessor() : nullptr;
        if (auto provider = processor ? processor->effectsProvider() : nullptr) {
            m_effectSelectionController->setEffectsInfo(provider->effectsInfo());
            m_pickerHasCatalogue = true;
        }
    }
    return m_effectSelectionController;
}

void VXToolbarViewController::configEffectSelectionController()
{
    auto picker = effectSelectionController();
    auto pickerView = picker->view();
    auto window = view()->window();
    auto w = window ? window->contentView() : nullptr;
    auto hc = histogramContainer.lock();
    if (!pickerView || !w || !hc)
        return;
    const ui::Size pickerSize = pickerView->frame().size;
    pickerView->setTranslatesAutoresizingMaskIntoConstraints(false);
    pickerView->setHidden(true);
    ui::Rect r = hc->convertRectToView(hc->bounds(), w.get());
    if (pickerView->superview())
        return;
    w->addSubview(pickerView);
    // The picker keeps the size its view was made with; the window may only shorten it.
    pickerView->addConstraint(ui::LayoutConstraint::constraintWithItem(pickerView, ui::LayoutAttribute::Width,
        ui::LayoutRelation::Equal, nullptr, ui::LayoutAttribute::NotAnAttribute, 1, pickerSize.width));
    auto height = ui::LayoutConstraint::constraintWithItem(pickerView, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                                           nullptr, ui::LayoutAttribute::NotAnAttribute, 1, pickerSize.height);
    height->setPriority(ui::LayoutPriorityDefaultHigh);
    pickerView->addConstraint(height);
    w->addConstraint(ui::LayoutConstraint::constraintWithItem(w, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                              pickerView, ui::LayoutAttribute::Top, 1, 12));
    effectSelectionControllerTrailingConstraint = ui::LayoutConstraint::constraintWithItem(
        w, ui::LayoutAttribute::Trailing, ui::LayoutRelation::Equal, pickerView, ui::LayoutAttribute::Trailing, 1,
        w->frame().width() - r.x() - 8);
    w->addConstraint(effectSelectionControllerTrailingConstraint);
    // The picker's bottom stays inside the window (y runs up here): a short window shortens it,
    // a tall one leaves it its own height.
    w->addConstraint(ui::LayoutConstraint::constraintWithItem(pickerView, ui::LayoutAttribute::Bottom,
                                                              ui::LayoutRelation::GreaterThanOrEqual, w,
                                                              ui::LayoutAttribute::Bottom, 1, 0));
}

void VXToolbarViewController::showEffectController(const base::Notification& notification)
{
    showEffectController(notification.userInfo[kVXStatusKey].asBool());
}

void VXToolbarViewController::showEffectController(bool status)
{
    auto picker = effectSelectionController();
    if (picker->shown() || !status) {
        dismissEffectController();
        return;
    }
    picker->setShown(true);
    enableMonitors();
    auto state = appStateOf(*this);
    if (state) {
        if (auto pipet = state->pipetSettings(); pipet && pipet->effect())
            pipet->setEffect(nullptr);
    }
    auto window = view()->window();
    auto w = window ? window->contentView() : nullptr;
    if (auto hc = histogramContainer.lock(); hc && w && effectSelectionControllerTrailingConstraint) {
        ui::Rect r = hc->convertRectToView(hc->bounds(), w.get());
        effectSelectionControllerTrailingConstraint->setConstant(w->frame().width() - r.x() - 8);
    }
    auto pickerView = picker->view();
    if (pickerView)
        pickerView->setHidden(false);
    base::NotificationCenter::defaultCenter().post(kVXEffectSelectionControllerStateChangedNotification, state,
                                                   base::Value::Dictionary { { "presented", true } });
    if (window)
        window->makeFirstResponder(std::static_pointer_cast<ui::Responder>(shared_from_this()));
    // The picker appears last: its search field takes the keyboard from the side panel, so
    // what the user types right away goes into the search and not to the tool shortcuts.
    if (pickerView)
        picker->viewDidAppear();
}

void VXToolbarViewController::dismissEffectController()
{
    auto picker = effectSelectionController();
    auto pickerView = picker->view();
    std::weak_ptr<VXToolbarViewController> weakSelf = std::static_pointer_cast<VXToolbarViewController>(shared_from_this());
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext&) {
            if (pickerView)
                pickerView->animator().setAlphaValue(0);
        },
        [weakSelf, pickerView, picker] {
            if (pickerView) {
                pickerView->setHidden(true);
                pickerView->setAlphaValue(1);
            }
            auto self = weakSelf.lock();
            if (self) {
                self->disableMonitors();
                base::NotificationCenter::defaultCenter().post(kVXEffectSelectionControllerStateChangedNotification,
                                                               appStateOf(*self),
                                                               base::Value::Dictionary { { "presented", false } });
            }
            picker->setShown(false);
        });
}

VXToolbarViewController::ClickDecision VXToolbarViewController::decideClick(bool rightButton, int clickCount,
                                                                            bool insidePicker, bool pickerWindowIsKey)
{
    ClickDecision decision;
    if (!insidePicker && pickerWindowIsKey) {
        decision.dismiss = true;
        decision.deliver = rightButton;
    }
    if (clickCount >= 2)
        decision.deliver = false;
    return decision;
}

ui::EventPtr VXToolbarViewController::monitorClick(const ui::EventPtr& event)
{
    auto picker = m_effectSelectionController;
    auto pickerView = picker ? picker->view() : nullptr;
    if (!event || !pickerView)
        return event;
    bool inside = false;
    if (auto superview = pickerView->superview()) {
        ui::Point p = superview->convertPointFromView(event->locationInWindow(), nullptr);
        inside = pickerView->frame().contains(p);
    }
    auto pickerWindow = pickerView->window();
    const bool key = pickerWindow && pickerWindow->isKeyWindow();
    auto decision = decideClick(event->type() == ui::EventType::RightMouseDown, event->clickCount(), inside, key);
    if (decision.dismiss)
        dismissEffectController();
    return decision.deliver ? event : nullptr;
}

void VXToolbarViewController::enableMonitors()
{
    if (!clickMonitor) {
        std::weak_ptr<VXToolbarViewController> weakSelf =
            std::static_pointer_cast<VXToolbarViewController>(shared_from_this());
        clickMonitor = ui::Application::shared()->addLocalMonitorForEvents(
            ui::eventMaskFor(ui::EventType::LeftMouseDown) | ui::eventMaskFor(ui::EventType::RightMouseDown),
            [weakSelf](const ui::EventPtr& event) -> ui::EventPtr {
                auto self = weakSelf.lock();
                return self ? self->monitorClick(event) : event;
            });
    }
    auto& center = base::NotificationCenter::defaultCenter();
    auto dismiss = [this](const base::Notification&) { dismissEffectController(); };
    center.addObserver(this, NSMenuDidBeginTrackingNotification, ui::Menu::mainMenu(), dismiss);
    auto window = view()->window();
    center.addObserver(this, ui::WindowWillEnterFullScreenNotification, window, dismiss);
    center.addObserver(this, ui::WindowWillExitFullScreenNotification, window, dismiss);
}

void VXToolbarViewController::disableMonitors()
{
    if (clickMonitor)
        ui::Application::shared()->removeMonitor(clickMonitor);
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, NSMenuDidBeginTrackingNotification);
    center.removeObserver(this, ui::WindowWillEnterFullScreenNotification);
    center.removeObserver(this, ui::WindowWillExitFullScreenNotification);
    clickMonitor.reset();
}
