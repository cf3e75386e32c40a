// Finding a filter parameter's slider row in a document window's side panel.
#pragma once

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXParamSliderView.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "VXEffectParameterProtocol.h"

#include <memory>

// The side panel's filter list of the window whose main view is `main`.
inline std::shared_ptr<VXAdjustListViewController> filterListIn(const std::shared_ptr<VXMainViewController>& main)
{
    auto side = main ? std::dynamic_pointer_cast<VXToolbarViewController>(main->toolHandler()) : nullptr;
    return side ? std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList) : nullptr;
}

// The slider row of the parameter in its filter's panel, as the filter list shows it now.
inline std::shared_ptr<VXParamSliderView> filterSliderIn(const std::shared_ptr<VXMainViewController>& main,
                                                         const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    auto list = filterListIn(main);
    for (size_t i = 0; list && i < list->headers().size(); ++i) {
        auto body = list->bodyOfHeader(i);
        for (size_t p = 0; body && p < body->panels().size(); ++p) {
            auto panel = std::dynamic_pointer_cast<VXEffectViewController>(body->panels()[p]);
            auto outline = panel ? panel->outlineView() : nullptr;
            for (size_t r = 0; outline && r < outline->numberOfRows(); ++r)
                if (auto c = std::dynamic_pointer_cast<VXContinuousParamViewController>(outline->itemAtRow(r)))
                    if (c->parameter() == parameter && c->sliderView())
                        return c->sliderView();
        }
    }
    return nullptr;
}
