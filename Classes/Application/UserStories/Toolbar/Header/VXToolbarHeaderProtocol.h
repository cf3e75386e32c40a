#pragma once

#include "Application/UserStories/Toolbar/SidePanel/VXToolbarProtocol.h"

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

#include <memory>

// What the filter list may ask of its header beyond its view: nothing yet.
class VXToolbarHeaderInProtocol {
public:
    virtual ~VXToolbarHeaderInProtocol() = default;
};

// The bar above the filter list as the filter list asks the factory for it.
class VXToolbarHeaderProtocol : public VXToolbarHeaderInProtocol,
                                public virtual VXContainerProtocol,
                                public virtual VXContentProtocol {
public:
    virtual std::shared_ptr<VXToolbarHeaderOutProtocol> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<VXToolbarHeaderOutProtocol>& delegate) = 0;
};

// The workspace selector as the filter list asks the factory for it.
class VXWorkspaceSelectionProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
