#include "Application/UserStories/Main/VXMainViewController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXOptionSegmentProtocol.h"
#include "Application/UserStories/Main/VXPresetProtocol.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolProtocol.h"
#include "Application/UserStories/OpenImageView/VXOpenImageControllerProtocol.h"
#include "Application/UserStories/Preview/VXPreviewProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarProtocol.h"
#include "Application/Window/VXWindow.h"
#include "Color.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Settings/VXBrushSettings.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageProcessorProtocol.h"
#include "VXSPluginModeManager.h"
#include "ViewAnimator.h"

const std::string VXPresetsPanelDidChangeVisibilityNotification = "VXPresetsPanelDidChangeVisibilityNotification";
const std::string VXAdjustPanelDidChangeVisibilityNotification = "VXAdjustPanelDidChangeVisibilityNotification";

namespace {

std::function<void(VXMainViewController&)>& onboardingStarter()
{
    static std::function<void(VXMainViewController&)> starter;
    return starter;
}

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

ui::LayoutConstraintPtr pin(const ui::ViewPtr& a, ui::LayoutAttribute aa, const ui::ViewPtr& b, ui::LayoutAttribute ba,
                            double constant = 0)
{
    return ui::LayoutConstraint::constraintWithItem(a, aa, ui::LayoutRelation::Equal, b, ba, 1, constant);
}

ui::LayoutConstraintPtr fixed(const ui::ViewPtr& a, ui::LayoutAttribute aa, double constant)
{
    return ui::LayoutConstraint::constraintWithItem(a, aa, ui::LayoutRelation::Equal, nullptr,
                                                    ui::LayoutAttribute::NotAnAttribute, 1, constant);
}

base::ObjectPtr asObject(const std::shared_ptr<VXMainModelProtocol>& model)
{
    return std::dynamic_pointer_cast<base::Object>(model);
}

template <class Handler>
bool hostedIn(const std::shared_ptr<Handler>& handler, const std::shared_ptr<VXContainer>& container)
{
    if (!handler || !container)
        return false;
    auto view = handler->contentView();
    return view && view->superview() == container;
}

// A container's content view was removed by an earlier panel: only the newest stays.
template <class Handler>
void host(const std::shared_ptr<Handler>& handler, const std::shared_ptr<VXContainer>& container)
{
    if (handler && container)
        container->updateContentWithFitToSize(handler->contentView());
}

} // namespace

void VXMainViewController::setOnboardingStarter(std::function<void(VXMainViewController&)> starter)
{
    onboardingStarter() = std::move(starter);
}

VXMainViewController::VXMainViewController() = default;

VXMainViewController::~VXMainViewController()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.removeObserver(&m_historyObserverKey);
}

void VXMainViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 1100, 700 });
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1.0));
    auto make = [&root] {
        auto c = std::make_shared<VXContainer>(ui::Rect { 0, 0, 100, 100 });
        c->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(c);
        return c;
    };
    // Added bottom to top: the canvas lies under the bars, the side panel over the presets.
    m_previewContainer = make();
    m_presetContainer = make();
    m_toolContainer = make();
    m_navigationToolContainer = make();
    m_optionContainer = make();

    using A = ui::LayoutAttribute;
    ui::ViewPtr main = root;
    // Each moving constraint is 0 while its container shows; a negative constant moves the
    // container out of view: option bar up, tool strip left, side panel right, presets down.
    m_modeTop = pin(main, A::Top, m_optionContainer, A::Top);
    m_navigationTrailing = pin(m_navigationToolContainer, A::Leading, main, A::Leading);
    m_adjustersRight = pin(main, A::Trailing, m_toolContainer, A::Trailing);
    m_presetsBottom = pin(m_presetContainer, A::Bottom, main, A::Bottom);
    m_toolBottom = pin(m_toolContainer, A::Bottom, main, A::Bottom);
    std::vector<ui::LayoutConstraintPtr> all {
        m_modeTop,
        pin(m_optionContainer, A::Leading, main, A::Leading),
        pin(m_optionContainer, A::Trailing, main, A::Trailing),
        fixed(m_optionContainer, A::Height, kOptionBarHeight),
        m_navigationTrailing,
        pin(m_navigationToolContainer, A::Top, m_optionContainer, A::Bottom),
        pin(m_navigationToolContainer, A::Bottom, main, A::Bottom),
        fixed(m_navigationToolContainer, A::Width, kToolStripWidth),
        m_adjustersRight,
        pin(m_toolContainer, A::Top, m_optionContainer, A::Bottom),
        m_toolBottom,
        fixed(m_toolContainer, A::Width, kSidePanelWidth),
        m_presetsBottom,
        pin(m_presetContainer, A::Leading, m_navigationToolContainer, A::Trailing),
        pin(m_presetContainer, A::Trailing, main, A::Trailing),
        fixed(m_presetContainer, A::Height, kPresetsStripHeight),
        pin(m_previewContainer, A::Leading, m_navigationToolContainer, A::Trailing),
        pin(m_previewContainer, A::Trailing, m_toolContainer, A::Leading),
        pin(m_previewContainer, A::Top, m_optionContainer, A::Bottom),
        pin(m_previewContainer, A::Bottom, m_presetContainer, A::Top),
    };
    root->addConstraints(all);
    setView(root);
}

void VXMainViewController::viewDidLoad()
{
    registerObservers();
}

std::shared_ptr<VXAppStateProtocol> VXMainViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::shared_ptr<ui::Window> VXMainViewController::window() const
{
    auto view = isViewLoaded() ? const_cast<VXMainViewController*>(this)->view() : nullptr;
    auto w = view ? view->window() : nullptr;
    if (!w) {
        if (auto state = appState())
            w = state->currentWindow();
    }
    return w;
}

bool VXMainViewController::isPluginMode() const
{
    auto manager = VXDocument::pluginModeManager();
    return manager && manager->isPluginMode();
}

bool VXMainViewController::canShowImageHandler() const
{
    return !isPluginMode();
}

bool VXMainViewController::progressActive() const
{
    return VXProgress::isProgressActive(window());
}

// --- Document and observers

void VXMainViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel)
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.removeObserver(&m_historyObserverKey);
    VXViewController::setMainModel(mainModel);
    m_touchBarController = mainModel ? VXTouchBarController::create(mainModel) : nullptr;
    invalidateTouchBar();
    if (mainModel)
        registerObservers();
}

ui::TouchBarPtr VXMainViewController::makeTouchBar()
{
    return m_touchBarController ? m_touchBarController->makeTouchBar() : nullptr;
}

void VXMainViewController::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto model = mainModel();
    if (!model)
        return;
    auto state = appState();
    base::ObjectPtr stateObject = state;
    auto bind = [this](void (VXMainViewController::*handler)(const base::Notification&)) {
        std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
        return [weak, handler](const base::Notification& n) {
            if (auto self = weak.lock())
                ((*self).*handler)(n);
        };
    };
    using S = VXMainViewController;
    void (S::*presets)(const base::Notification&) = &S::adjustPresetsVisibility;
    void (S::*adjusters)(const base::Notification&) = &S::adjustAdjustersVisibility;
    center.addObserver(this, kVXTopbarPresetsVisibleChangeStateNotification, stateObject, bind(presets));
    center.addObserver(this, kVXTopbarAdjustersVisibleChangeStateNotification, stateObject, bind(adjusters));
    center.addObserver(this, kVXTransitPreEscapeNotification, stateObject, bind(&S::appTransitPreEscape));
    center.addObserver(this, kVXTransitPreEnterNotification, stateObject, bind(&S::appTransitPreEnter));
    center.addObserver(this, kVXTransitEndNotification, stateObject, bind(&S::appTransitEnd));
    if (state)
        center.addObserver(this, kVXBrushSettingsShowMaskDidChangeNotification, state->brushSettings(),
                           bind(&S::validateMaskVisibility));
    center.addObserver(this, kVXImageFullScreenDidChangeNotification, stateObject, bind(&S::imageFullScreenDidChange));
    center.addObserver(this, kVXMainModelProcessorDidChangeNotification, asObject(model), bind(&S::processorDidChange));
    // The history observers bind to one manager; a document that takes on another one
    // (a package read into this window, an alternate history) announces it, and they are
    // bound again, so the edited mark keeps following the history the document reports.
    auto rebind = [this](const base::Notification&) {
        registerHistoryObservers();
        historyManagerDidChangeState({});
    };
    std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
    auto weakRebind = [weak, rebind](const base::Notification& n) {
        if (weak.lock())
            rebind(n);
    };
    center.addObserver(this, VXMainModelDidChangeHistoryManagerNotification, asObject(model), weakRebind);
    center.addObserver(this, VXMainModelDidChangeAlternateHistoryManagerNotification, asObject(model), weakRebind);
    registerHistoryObservers();
}

void VXMainViewController::registerHistoryObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(&m_historyObserverKey);
    auto model = mainModel();
    auto manager = model ? model->historyManager() : nullptr;
    if (!manager)
        return;
    std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
    auto handler = [weak](const base::Notification& n) {
        if (auto self = weak.lock())
            self->historyManagerDidChangeState(n);
    };
    center.addObserver(&m_historyObserverKey, VXHistoryCurrentLevelDidChangeNotification, manager, handler);
    center.addObserver(&m_historyObserverKey, VXHistoryLastSavedLevelDidChangeNotification, manager, handler);
}

// --- Containers

void VXMainViewController::buildOptionContainer()
{
    auto model = mainModel();
    if (!model || !model->imageProcessor() || hostedIn(m_optionHandler, m_optionContainer))
        return;
    m_optionHandler = VXInjectorService::makeInstanceByProtocol<VXOptionSegmentProtocol>(model);
    host(m_optionHandler, m_optionContainer);
}

void VXMainViewController::buildPreviewContainer()
{
    if (hostedIn(m_previewHandler, m_previewContainer))
        return;
    m_previewHandler = VXInjectorService::makeInstanceByProtocol<VXPreviewProtocol>(mainModel());
    if (m_previewHandler && m_previewContainer)
        m_previewContainer->addContentWithFitToSize(m_previewHandler->contentView());
}

void VXMainViewController::buildNavigationToolContainer()
{
    m_navigationToolHandler = VXInjectorService::makeInstanceByProtocol<VXNavigationToolProtocol>(mainModel());
    host(m_navigationToolHandler, m_navigationToolContainer);
}

void VXMainViewController::buildToolContainer()
{
    auto model = mainModel();
    if (!model || !model->imageProcessor()) {
        adjustAdjustersVisibility(false, false);
        return;
    }
    if (hostedIn(m_toolHandler, m_toolContainer))
        return;
    m_toolHandler = VXInjectorService::makeInstanceByProtocol<VXToolbarProtocol>(model);
    host(m_toolHandler, m_toolContainer);
    auto state = appState();
    adjustAdjustersVisibility(state && state->adjustersVisible(), false);
}

void VXMainViewController::buildPresetContainer()
{
    auto model = mainModel();
    if (!model || !model->imageProcessor()) {
        adjustPresetsVisibility(false, false);
        return;
    }
    if (hostedIn(m_presetHandler, m_presetContainer))
        return;
    m_presetHandler = VXInjectorService::makeInstanceByProtocol<VXPresetProtocol>(model);
    host(m_presetHandler, m_presetContainer);
    auto state = appState();
    adjustPresetsVisibility(state && state->presetsVisible(), false);
}

void VXMainViewController::reload()
{
    contentView();
    buildOptionContainer();
    buildPreviewContainer();
    buildNavigationToolContainer();
    buildToolContainer();
    buildPresetContainer();
    if (auto v = view())
        v->layoutSubtreeIfNeeded();

    auto model = mainModel();
    if (!model)
        return;
    if (!isPluginMode() && !VXDocument::onboardingAlreadyShown()) {
        if (model->originalImagePath().empty()) {
            startTransitToMode(kVXModeOnboarding);
            return;
        }
        VXUserLevelViewController::answerWithOpenedFile(model);
    }
    // The editing extension has no welcome screen; its document always has a photo.
    if (VXKeyEventService::isExtensionBuild()) {
        if (!model->originalImagePath().empty())
            startTransitToMode(kVXModeMain);
        return;
    }
    if (model->originalImagePath().empty() && !isPluginMode())
        startTransitToMode(kVXModeWelcomeScreen);
}

void VXMainViewController::processorDidChange(const base::Notification&)
{
    buildPreviewContainer();
    buildOptionContainer();
    buildToolContainer();
    buildPresetContainer();
}

void VXMainViewController::startTransitToMode(unsigned mode)
{
    auto state = appState();
    if (!state)
        return;
    state->transitStart(mode);
    state->transitRelease(VX_TAG);
}

// --- Visibility

void VXMainViewController::adjustPresetsVisibility(const base::Notification& notification)
{
    bool visible = notification.userInfo[kVXStatusKey].asBool();
    auto state = appState();
    bool towardsWelcome = state && state->isToMode(modeArray({ int32_t(kVXModeWelcomeScreen) }));
    adjustPresetsVisibility(visible, !progressActive() && !towardsWelcome);
}

void VXMainViewController::adjustAdjustersVisibility(const base::Notification& notification)
{
    adjustAdjustersVisibility(notification.userInfo[kVXStatusKey].asBool(), !progressActive());
}

void VXMainViewController::postVisibility(const std::string& name)
{
    base::NotificationCenter::defaultCenter().post(name, asObject(mainModel()));
}

void VXMainViewController::fixToolContainerBottom()
{
    if (!m_toolBottom)
        return;
    auto state = appState();
    bool presetsShown = state && state->presetsVisible();
    m_toolBottom->setConstant(presetsShown && m_presetContainer ? m_presetContainer->bounds().height() : 0);
}

void VXMainViewController::adjustPresetsVisibility(bool visible, bool animated)
{
    contentView();
    double height = m_presetContainer ? m_presetContainer->frame().height() : 0;
    double target = visible ? 0 : -height;
    auto state = appState();
    if (!animated) {
        if (m_presetsBottom)
            m_presetsBottom->setConstant(target);
        if (m_presetHandler)
            m_presetHandler->setVisible(visible);
        if (m_toolBottom)
            m_toolBottom->setConstant(visible && m_presetContainer ? m_presetContainer->bounds().height() : 0);
        postVisibility(VXPresetsPanelDidChangeVisibilityNotification);
        return;
    }
    if (!visible && m_toolBottom)
        m_toolBottom->setConstant(0);
    if (state) {
        state->setAnimating(true);
        state->transitRetain(VX_TAG);
    }
    ++m_presetsPanelAnimating;
    std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    auto constraint = m_presetsBottom;
    ui::AnimationContext::runAnimationGroup(
        [constraint, target](ui::AnimationContext& context) {
            context.setTimingFunction(ui::TimingFunction::easeInEaseOut());
            if (constraint)
                constraint->animator().setConstant(target);
        },
        [weak, weakState, visible] {
            auto self = weak.lock();
            auto state = weakState.lock();
            if (!self) {
                // The window went away mid-slide: the transit must not wait for it.
                if (state) {
                    state->setAnimating(false);
                    state->transitRelease(VX_TAG);
                }
                return;
            }
            --self->m_presetsPanelAnimating;
            bool running = self->m_presetsPanelAnimating > 0 || self->m_adjustPanelAnimating > 0;
            if (state)
                state->setAnimating(running);
            if (self->m_presetHandler)
                self->m_presetHandler->setVisible(visible);
            if (!running)
                self->fixToolContainerBottom();
            if (state)
                state->transitRelease(VX_TAG);
            self->postVisibility(VXPresetsPanelDidChangeVisibilityNotification);
        });
}

void VXMainViewController::adjustAdjustersVisibility(bool visible, bool animated)
{
    contentView();
    double width = m_toolContainer ? m_toolContainer->frame().width() : 0;
    double target = visible ? 0 : -width;
    if (!animated) {
        if (m_adjustersRight)
            m_adjustersRight->setConstant(target);
        postVisibility(VXAdjustPanelDidChangeVisibilityNotification);
        return;
    }
    auto state = appState();
    if (state)
        state->setAnimating(true);
    ++m_adjustPanelAnimating;
    std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    auto constraint = m_adjustersRight;
    ui::AnimationContext::runAnimationGroup(
        [constraint, target](ui::AnimationContext& context) {
            context.setTimingFunction(ui::TimingFunction::easeInEaseOut());
            if (constraint)
                constraint->animator().setConstant(target);
        },
        [weak, weakState] {
            auto self = weak.lock();
            auto state = weakState.lock();
            if (!self) {
                if (state)
                    state->setAnimating(false);
                return;
            }
            --self->m_adjustPanelAnimating;
            bool running = self->m_presetsPanelAnimating > 0 || self->m_adjustPanelAnimating > 0;
            if (state)
                state->setAnimating(running);
            if (!running)
                self->fixToolContainerBottom();
        });
    postVisibility(VXAdjustPanelDidChangeVisibilityNotification);
}

void VXMainViewController::adjustNavigationToolVisibility(bool visible)
{
    contentView();
    if (m_navigationTrailing)
        m_navigationTrailing->setConstant(visible ? 0 : -m_navigationToolContainer->frame().width());
}

void VXMainViewController::adjustOptionToolVisibility(bool visible)
{
    contentView();
    if (m_modeTop)
        m_modeTop->setConstant(visible ? 0 : -m_optionContainer->frame().height());
}

void VXMainViewController::allToolVisibility(bool visible)
{
    auto state = appState();
    adjustPresetsVisibility(visible && state && state->presetsVisible(), false);
    adjustAdjustersVisibility(visible && state && state->adjustersVisible(), false);
    adjustNavigationToolVisibility(visible);
    adjustOptionToolVisibility(visible);
}

void VXMainViewController::imageFullScreenDidChange(const base::Notification&)
{
    auto state = appState();
    if (!state)
        return;
    if (auto w = std::dynamic_pointer_cast<VXWindow>(window()))
        w->switchImageFullScreen();
    allToolVisibility(!state->imageFullScreen());
    state->zoomWithType(3, false);
}

// --- Transit steps and overlays

void VXMainViewController::appTransitPreEscape(const base::Notification&)
{
    auto state = appState();
    if (state && state->isFromMode(modeArray({ int32_t(kVXModeOnboarding), int32_t(kVXModeWelcomeScreen) })))
        openImageShow(false);
}

void VXMainViewController::appTransitPreEnter(const base::Notification&)
{
    auto state = appState();
    if (!state)
        return;
    if (state->isToMode(modeArray({ int32_t(kVXModeWelcomeScreen) })))
        openImageShow(true);
    else if (state->isToMode(modeArray({ int32_t(kVXModeOnboarding) })))
        startOnboarding();
}

void VXMainViewController::appTransitEnd(const base::Notification& notification)
{
    validateMaskVisibility(notification);
    invalidateTouchBar();
}

void VXMainViewController::validateMaskVisibility(const base::Notification&)
{
    auto model = mainModel();
    auto state = appState();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || !state)
        return;
    auto brush = state->brushSettings();
    bool maskMode = state->isCurrentMode(
        modeArray({ int32_t(kVXModeBrush), int32_t(kVXModeGradient), int32_t(kVXModeRadialGradient) }));
    processor->setShowMask(brush && brush->showMask() && maskMode);
}

void VXMainViewController::historyManagerDidChangeState(const base::Notification&)
{
    auto model = mainModel();
    auto w = window();
    if (model && w)
        w->setDocumentEdited(model->isDocumentEdited());
}

void VXMainViewController::openImageShow(bool show)
{
    auto model = mainModel();
    if (show && model && model->originalImagePath().empty() && !m_openImageHandler && canShowImageHandler()) {
        m_openImageHandler = VXInjectorService::makeInstanceByProtocol<VXOpenImageControllerProtocol>(model);
        if (m_openImageHandler && m_previewContainer)
            m_previewContainer->addContentWithFitToSize(m_openImageHandler->contentView());
    }
    if (!m_openImageHandler)
        return;
    auto state = appState();
    auto content = m_openImageHandler->contentView();
    if (state)
        state->transitRetain(VX_TAG);
    if (show) {
        if (content)
            content->animator().setAlphaValue(1);
        if (state)
            state->transitRelease(VX_TAG);
        return;
    }
    std::weak_ptr<VXMainViewController> weak = self<VXMainViewController>();
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    ui::AnimationContext::runAnimationGroup(
        [content](ui::AnimationContext& context) {
            context.setTimingFunction(ui::TimingFunction::easeInEaseOut());
            if (content)
                content->animator().setAlphaValue(0);
        },
        [weak, weakState, content] {
            if (content)
                content->removeFromSuperview();
            if (auto self = weak.lock())
                self->m_openImageHandler.reset();
            if (auto state = weakState.lock())
                state->transitRelease(VX_TAG);
        });
}

void VXMainViewController::startOnboarding()
{
    if (onboardingStarter()) {
        onboardingStarter()(*this);
        return;
    }
    if (m_userLevelController || !m_previewContainer)
        return;
    m_userLevelController = std::make_shared<VXUserLevelViewController>();
    m_userLevelController->setMainModel(mainModel());
    m_userLevelController->setDelegate(
        std::dynamic_pointer_cast<VXUserLevelViewControllerProtocol>(shared_from_this()));
    m_previewContainer->addContentWithFitToSize(m_userLevelController->contentView());
    m_userLevelController->rescale();
}

void VXMainViewController::finishedAdjustingUIForUserLevel()
{
    m_userLevelController.reset();
}
