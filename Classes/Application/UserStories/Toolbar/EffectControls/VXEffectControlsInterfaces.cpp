#include "VXEffectControlsInterfaces.h"

#include "Controls/ControlTheme.h"
#include "Controls/SegmentedControl.h"
#include "VXSColor.h"
#include "VXSSegmentedControl.h"
#include "Controls/TextField.h"
#include "InterfaceBuilder.h"
#include "Layer.h"
#include "Lists/CollectionView.h"
#include "VXContinuousParamViewController.h"
#include "VXDiscreteParamViewController.h"
#include "VXEffectParametersGroupsViewController.h"
#include "VXEffectParametersPresetsViewController.h"
#include "VXEffectViewController.h"
#include "VXParamHeaderViewController.h"

#include <mutex>
#include "FlippedView.h"

namespace {

constexpr double kRowWidth = 250;

std::shared_ptr<ui::TextField> makeLabel(ui::Rect frame)
{
    auto label = std::make_shared<ui::TextField>(frame);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setTextColor(ui::ControlTheme::text());
    gfx::Font font;
    font.family = "Roboto-Regular";
    font.size = 12;
    label->setFont(font);
    return label;
}

template <typename Owner>
Owner* ownerAs(base::Object& owner)
{
    return dynamic_cast<Owner*>(&owner);
}

void registerAll()
{
    using ui::InterfaceBuilder;

    InterfaceBuilder::registerBuilder("VXContinuousParamViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 25));
        auto slider = std::make_shared<VXParamSliderView>(ui::Rect(0, 0, kRowWidth, 25));
        slider->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        view->addSubview(slider);
        if (auto c = ownerAs<VXContinuousParamViewController>(owner))
            c->setSliderView(slider);
        return view;
    });

    InterfaceBuilder::registerBuilder("VXDiscreteParamViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 26));
        auto title = makeLabel(ui::Rect(8, 4, 100, 18));
        auto popUp = std::make_shared<VXPopUpButton>(ui::Rect(112, 2, kRowWidth - 120, 22));
        popUp->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        view->addSubview(title);
        view->addSubview(popUp);
        if (auto c = ownerAs<VXDiscreteParamViewController>(owner)) {
            c->setTitleField(title);
            c->setPopUp(popUp);
        }
        return view;
    });

    InterfaceBuilder::registerBuilder("VXEffectHeaderViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 17));
        auto label = makeLabel(ui::Rect(8, 0, kRowWidth - 16, 17));
        label->setTextColor(ui::ControlTheme::secondaryText());
        label->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        view->addSubview(label);
        if (auto c = ownerAs<VXEffectHeaderViewController>(owner))
            c->setLblName(label);
        return view;
    });

    InterfaceBuilder::registerBuilder("VXEffectParametersPresetsViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 30));
        auto [grid, scroll] = ui::CollectionView::createInScrollView(ui::Rect(8, 0, kRowWidth - 16, 30));
        scroll->setHasVerticalScroller(false);
        scroll->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        view->addSubview(scroll);
        if (auto c = ownerAs<VXEffectParametersPresetsViewController>(owner))
            c->setCollectionView(grid);
        return view;
    });

    InterfaceBuilder::registerBuilder("VXEffectParametersPresetCellController", [](base::Object& owner) -> base::ObjectPtr {
        auto cell = ownerAs<VXEffectParametersPresetCellController>(owner);
        if (!cell)
            return nullptr;
        cell->setFrame(ui::Rect(0, 0, 38, 30));
        auto frame = std::make_shared<ui::View>(ui::Rect(3, 3, 32, 24));
        frame->setWantsLayer(true);
        frame->layer()->setBorderWidth(2);
        frame->layer()->setCornerRadius(3);
        auto square = std::make_shared<ui::View>(ui::Rect(6, 6, 26, 18));
        square->setWantsLayer(true);
        square->layer()->setCornerRadius(2);
        cell->addSubview(frame);
        cell->addSubview(square);
        cell->setSelectedView(frame);
        cell->setBgView(square);
        return cell->self();
    });

    InterfaceBuilder::registerBuilder("VXEffectParametersTabGroupsViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 33));
        auto tabs = std::make_shared<VXSSegmentedControl>(ui::Rect(8, 5, kRowWidth - 16, 22));
        tabs->setSelectedTextColor(VXSColor::vxColorWithRed(255, 137, 24, 1));
        tabs->setTextColor(VXSColor::vxColorWithRed(187, 187, 187, 1));
        tabs->setButtonDefaultColor(VXSColor::vxColorWithRed(58, 58, 58, 1), gfx::Color(0, 0, 0, 1), gfx::Color(0, 0, 0, 1));
        tabs->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        auto outline = VXSOutlineView::create(ui::Rect(0, 33, kRowWidth, 0));
        view->addSubview(tabs);
        view->addSubview(outline);
        if (auto c = ownerAs<VXEffectParametersTabGroupsViewController>(owner)) {
            c->setSegmentedControl(tabs);
            c->setOutlineView(outline);
        }
        return view;
    });

    InterfaceBuilder::registerBuilder("VXEffectParametersPopupMenuGroupsViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 30));
        auto label = std::make_shared<VXLocalizedTextField>(ui::Rect(8, 6, 100, 18));
        label->setTextColor(ui::ControlTheme::text());
        auto button = std::make_shared<VXAbstractButton>(ui::Rect(112, 4, kRowWidth - 120, 22));
        auto outline = VXSOutlineView::create(ui::Rect(0, 30, kRowWidth, 0));
        view->addSubview(label);
        view->addSubview(button);
        view->addSubview(outline);
        if (auto c = ownerAs<VXEffectParametersPopupMenuGroupsViewController>(owner)) {
            c->setMenuLabel(label);
            c->setGroupSelectionButton(button);
            c->setOutlineView(outline);
        }
        return view;
    });

    InterfaceBuilder::registerBuilder("VXEffectViewController", [](base::Object& owner) -> base::ObjectPtr {
        auto view = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, kRowWidth, 1));
        auto outline = std::make_shared<VXOutlineView>(ui::Rect(0, 0, kRowWidth, 1));
        outline->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        view->addSubview(outline);
        if (auto c = ownerAs<VXEffectViewController>(owner))
            c->setOutlineView(outline);
        return view;
    });
}

} // namespace

void VXEffectControlsInterfaces::registerInterfaces()
{
    static std::once_flag once;
    std::call_once(once, registerAll);
}
