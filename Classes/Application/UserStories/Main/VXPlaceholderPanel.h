#pragma once

#include "Color.h"
#include "Common/VXViewController.h"
#include "View.h"

// An empty panel for an interface whose real panel is not in the application yet: a plain
// dark view that keeps the panel's place in the window. The factory lists it until the
// real class replaces it.
template <class Protocol>
class VXPlaceholderPanel : public VXViewController, public virtual Protocol {
public:
    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    void loadView() override
    {
        auto view = std::make_shared<ui::View>(ui::Rect { 0, 0, 100, 100 });
        view->setWantsLayer(true);
        view->layer()->setBackgroundColor(gfx::Color(0.16, 0.16, 0.17, 1.0));
        setView(view);
    }
};
