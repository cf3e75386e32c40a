#pragma once

#include "View.h"

// Anything that offers a view to be placed in a container: every panel.
//
// Panel interfaces extend it, and classes adopt it, as a virtual base, so that a panel
// adopting both its interface and VXViewController has a single contentView:
//     class VXTopbarProtocol : public virtual VXContainerProtocol { ... };
class VXContainerProtocol {
public:
    virtual ~VXContainerProtocol() = default;

    // The view to place in a container (VXContainer::addContentWithFitToSize).
    virtual ui::ViewPtr contentView() = 0;
};
