#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The presets strip under the canvas.
class VXPresetProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    // Told when the strip has been shown or hidden.
    virtual void setVisible(bool /*visible*/) { }
};
