#pragma once

#include "LayoutConstraint.h"
#include "ViewController.h"

#include <memory>

// The strip over the canvas that shows one tool's extra toolbar at a time (the compare's
// split modes, the focus area's switches). It is as wide as the toolbar it shows and as
// high, and zero high while it shows nothing; its host places it.
class VXPreviewAdditionalToolbar : public ui::ViewController {
public:
    VXPreviewAdditionalToolbar();

    void loadView() override;
    void awakeFromNib();

    // Shows the view, pinned to the strip's edges at its current width and height. A view
    // already shown stays; a second one is pinned over it.
    void showView(const ui::ViewPtr& view);
    // Takes the first view shown off the strip and makes the strip zero high.
    void hide();
    // The view on top of the strip, or none while it shows nothing.
    ui::ViewPtr shownView() const;
    bool isShown() const { return shownView() != nullptr; }

    // The strip's height.
    std::weak_ptr<ui::LayoutConstraint> heightController;

private:
    ui::LayoutConstraintPtr m_height;
};
