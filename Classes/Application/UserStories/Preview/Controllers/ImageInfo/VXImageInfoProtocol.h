#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

// The image information shown over the canvas: name, pixel size and shooting data of the
// open picture. Its host calls updateImageInfo when any of these may have changed.
class VXImageInfoProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    virtual void updateImageInfo() = 0;
};
