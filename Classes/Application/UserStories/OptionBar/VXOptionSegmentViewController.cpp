#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"

#include "Application/UserStories/OptionBar/VXCloneModeProtocol.h"
#include "Application/UserStories/OptionBar/VXCropModeProtocol.h"
#include "Application/UserStories/OptionBar/VXDenoiseModeProtocol.h"
#include "Application/UserStories/OptionBar/VXDrawingModeProtocol.h"
#include "Application/UserStories/OptionBar/VXEraseModeProtocol.h"
#include "Application/UserStories/OptionBar/VXGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXRadialGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXTransformModeProtocol.h"
#include "Color.h"
#include "Common/VXBlurView.h"
#include "Common/VXViewAdditions.h"
#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "ViewAnimator.h"
#include "Application/Document/VXMainModelProtocol.h"

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

namespace {

const char* const kInterfaceName = "VXOptionSegmentViewController";

const VXInjectorService::Table* s_factoryTable = nullptr;

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    // A plain strip; the main view sizes it to its option container.
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object&) -> base::ObjectPtr {
        return std::make_shared<ui::View>(ui::Rect { 0, 0, 1000, 40 });
    });
}

// Round the two top corners (the services' corner bits).
constexpr uint64_t kStripCorners = 3;

} // namespace

VXOptionSegmentViewController::VXOptionSegmentViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXOptionSegmentViewController::~VXOptionSegmentViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXOptionSegmentViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel)
{
    VXViewController::setMainModel(mainModel);
    if (isViewLoaded())
        observeTransits();
}

void VXOptionSegmentViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto root = view();
    auto background = blurView();
    root->addSubview(background);
    VXViewAdditions::addSuperviewSizedConstraints(background);
    root->setAlphaValue(0);
    observeTransits();
}

std::shared_ptr<VXBlurView> VXOptionSegmentViewController::blurView()
{
    if (!m_blurView) {
        m_blurView = std::make_shared<VXBlurView>();
        m_blurView->setTranslatesAutoresizingMaskIntoConstraints(false);
        m_blurView->setBlurEnabled(true);
        m_blurView->setRoundedCorners(kStripCorners);
        m_blurView->setBackgroundColor(gfx::Color(0.11, 0.11, 0.11, 0.8));
        m_blurView->setBorderColor(gfx::Color(0.15, 0.15, 0.15, 0.8));
    }
    return m_blurView;
}

void VXOptionSegmentViewController::observeTransits()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    if (!state)
        return;
    std::weak_ptr<VXOptionSegmentViewController> weak = self<VXOptionSegmentViewController>();
    auto show = [weak](const base::Notification&) {
        if (auto host = weak.lock())
            host->show();
    };
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification&) {
        if (auto host = weak.lock())
            host->hide();
    });
    center.addObserver(this, kVXTransitPostEnterNotification, state, show);
    center.addObserver(this, kVXForceShowSubbar, state, show);
}

std::shared_ptr<VXAppStateProtocol> VXOptionSegmentViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

std::optional<std::type_index> VXOptionSegmentViewController::protocolFromMode(unsigned mode)
{
    switch (mode) {
    case kVXModeBrush:
        return typeid(VXDrawingModeProtocol);
    case kVXModeCloneAndStamp:
        return typeid(VXCloneModeProtocol);
    case kVXModeTransform:
        return typeid(VXTransformModeProtocol);
    case kVXModeErase:
        return typeid(VXEraseModeProtocol);
    case kVXModeDenoise:
        return typeid(VXDenoiseModeProtocol);
    case kVXModeCrop:
        return typeid(VXCropModeProtocol);
    case kVXModeGradient:
        return typeid(VXGradientModeProtocol);
    case kVXModeRadialGradient:
        return typeid(VXRadialGradientModeProtocol);
    default:
        return std::nullopt;
    }
}

std::shared_ptr<VXContainerProtocol> VXOptionSegmentViewController::containerFromMode(unsigned mode) const
{
    auto protocol = protocolFromMode(mode);
    if (!protocol)
        return nullptr;
    const auto& table = s_factoryTable ? *s_factoryTable : VXInjectorService::table();
    return std::dynamic_pointer_cast<VXContainerProtocol>(
        VXInjectorService::makeInstanceByProtocol(*protocol, mainModel(), table));
}

void VXOptionSegmentViewController::show()
{
    auto state = appState();
    auto root = view();
    if (!state || !root)
        return;
    // The transit order never shows twice without a hide between; should it happen, the
    // earlier panel leaves the strip instead of staying under the new one.
    if (m_currentContainer) {
        if (auto old = m_currentContainer->contentView())
            old->removeFromSuperview();
    }
    m_currentContainer = containerFromMode(state->toMode());
    if (!m_currentContainer)
        return;
    auto content = m_currentContainer->contentView();
    if (content) {
        root->addSubview(content);
        VXViewAdditions::addSuperviewSizedConstraints(content);
    }
    // Outside a transit (a cancelled apply brought the tool back) there is nothing to hold;
    // the release below must then not drop a hold of some later transit.
    bool held = state->currentMode() == kVXModeTransit;
    if (held)
        state->transitRetain(VX_TAG);
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    ui::AnimationContext::runAnimationGroup([root](ui::AnimationContext&) { root->animator().setAlphaValue(1.0); },
                                            [weakState, held] {
                                                auto state = weakState.lock();
                                                if (held && state)
                                                    state->transitRelease(VX_TAG);
                                            });
}

void VXOptionSegmentViewController::hide()
{
    auto state = appState();
    auto root = view();
    if (!m_currentContainer || !state || !root)
        return;
    bool held = state->currentMode() == kVXModeTransit;
    if (held)
        state->transitRetain(VX_TAG);
    std::weak_ptr<VXOptionSegmentViewController> weak = self<VXOptionSegmentViewController>();
    std::weak_ptr<VXAppStateProtocol> weakState = state;
    std::weak_ptr<VXContainerProtocol> hidden = m_currentContainer;
    ui::AnimationContext::runAnimationGroup(
        [root](ui::AnimationContext&) { root->animator().setAlphaValue(0.0); },
        [weak, weakState, hidden, held] {
            // The host going away with the window must not leave the transit waiting.
            if (auto host = weak.lock()) {
                auto panel = hidden.lock();
                if (panel && panel == host->m_currentContainer) {
                    if (auto content = panel->contentView())
                        content->removeFromSuperview();
                    panel.reset();
                    host->m_currentContainer = nullptr;
                }
            }
            auto state = weakState.lock();
            if (held && state)
                state->transitRelease(VX_TAG);
        });
}

void VXOptionSegmentViewController::setFactoryTable(const VXInjectorService::Table* table)
{
    s_factoryTable = table;
}
