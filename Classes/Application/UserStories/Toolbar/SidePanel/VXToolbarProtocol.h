#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// What the side panel may tell its host: the optional buttonPressed, which the side panel
// itself never answers.
class VXToolbarHeaderOutProtocol {
public:
    virtual ~VXToolbarHeaderOutProtocol() = default;
    virtual void buttonPressed(const base::ObjectPtr& /*sender*/) { }
};

// The side panel as the main view asks the factory for it.
class VXToolbarProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
};
