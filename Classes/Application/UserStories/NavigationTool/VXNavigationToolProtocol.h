#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// What the tool strip is given by its host (nothing but the document).
class VXNavigationToolInProtocol : public virtual VXContentProtocol {
};

// What the tool strip may tell its host: nothing yet.
class VXNavigationToolOutProtocol {
public:
    virtual ~VXNavigationToolOutProtocol() = default;
};

// The column of mode buttons beside the canvas.
class VXNavigationToolProtocol : public virtual VXNavigationToolInProtocol, public virtual VXContainerProtocol {
};
