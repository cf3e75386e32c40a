#pragma once

#include "View.h"

// A plain view that hosts a panel's content view, filling itself with it edge to edge or
// centring it. It holds its content only through the view tree. With
// userInteractionDisabled it is transparent to clicks: they reach whatever lies below.
class VXContainer : public ui::View {
public:
    using ui::View::View;

    bool userInteractionDisabled() const { return m_userInteractionDisabled; }
    void setUserInteractionDisabled(bool disabled) { m_userInteractionDisabled = disabled; }

    // Adds view as a subview pinned to all four edges, so it always has the container's
    // size. Earlier content stays (see updateContentWithFitToSize). A null view does nothing.
    void addContentWithFitToSize(const ui::ViewPtr& view);
    // Makes view the only content, filling the container; nothing happens when view is
    // already hosted here, so its constraints are kept as they are.
    void updateContentWithFitToSize(const ui::ViewPtr& view);
    // Adds view as a subview centred in the container at its own size (intrinsic or from
    // its own constraints). A null view does nothing.
    void addContentWithAlignCenter(const ui::ViewPtr& view);
    // Removes every subview, and with them the constraints that placed them.
    void removeContent();

    // Nothing while userInteractionDisabled, else the usual hit test.
    ui::ViewPtr hitTest(ui::Point point) override;

private:
    bool m_userInteractionDisabled = false;
};
