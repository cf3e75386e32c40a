#include "VXBWHeaderViewController.h"

#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersGroupsViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersPresetsViewController.h"
#include "Common/VXContainer.h"

#include "InterfaceBuilder.h"
#include "VXAbstractBackgroundView.h"
#include "VXSLocalization.h"
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXBWHeaderViewController";

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, VXBWHeaderViewController::kOpenHeight));
        root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto presets = std::make_shared<VXContainer>(ui::Rect(10, 2, w - 20, 30));
        auto advanced = std::make_shared<VXToggleButton>(ui::Rect(10, 34, w - 20, 20), VXSLocalization::localizedStringForKey("Advanced"));
        advanced->setBordered(false);
        advanced->setFramed(true);
        advanced->setPushed(true);
        auto advancedView = std::make_shared<VXAbstractBackgroundView>(
            ui::Rect(0, VXBWHeaderViewController::kClosedHeight, w, VXBWHeaderViewController::kOpenHeight - VXBWHeaderViewController::kClosedHeight));
        advancedView->setBackgroundColor(gfx::Color(0, 0, 0, 0));
        auto tabs = std::make_shared<VXContainer>(ui::Rect(0, 2, w, advancedView->frame().height() - 2));
        advancedView->addSubview(tabs);
        for (auto& view : std::vector<ui::ViewPtr> { presets, advanced, advancedView })
            root->addSubview(view);
        for (auto& view : std::vector<ui::ViewPtr> { presets, advanced, advancedView, tabs })
            view->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        if (auto* header = dynamic_cast<VXBWHeaderViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXBWHeaderViewController>(header->shared_from_this());
            header->presetsView = presets;
            header->tabGroupsView = tabs;
            header->advancedView = advancedView;
            header->advancedButton = advanced;
            advanced->setTarget(self, &VXBWHeaderViewController::onAdvanced);
        }
        return root;
    });
}

} // namespace

VXBWHeaderViewController::VXBWHeaderViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXBWHeaderViewController::~VXBWHeaderViewController() = default;

void VXBWHeaderViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configure();
}

void VXBWHeaderViewController::configure()
{
    if (!m_effect)
        return;
    m_tabGroups = std::make_shared<VXEffectParametersTabGroupsViewController>();
    m_tabGroups->setGroups(m_effect->tabGroups());
    m_tabGroups->setEffect(m_effect);
    if (auto container = tabGroupsView.lock())
        container->addContentWithFitToSize(m_tabGroups->view());
    m_presets = std::make_shared<VXEffectParametersPresetsViewController>();
    m_presets->setEffect(m_effect);
    if (auto container = presetsView.lock())
        container->addContentWithFitToSize(m_presets->view());
}

void VXBWHeaderViewController::onAdvanced(ui::Control&)
{
    m_close = !m_close;
    validateHeightConstraint();
    if (auto d = delegate())
        d->mbHeaderHeightDidChangeWithItem(*this);
}

void VXBWHeaderViewController::validateHeightConstraint()
{
    if (auto button = advancedButton.lock())
        button->setPushed(!m_close);
    if (auto advanced = advancedView.lock())
        advanced->setHidden(m_close);
    if (isViewLoaded()) {
        auto root = view();
        root->setFrameSize({ root->frame().width(), heightForCurrentState() });
    }
}
