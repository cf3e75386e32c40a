#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

#include <memory>

class VXPreviewProtocol;

// The content of a document window: it hosts the window's panels (option bar, side panel,
// canvas, tool strip, presets strip). The window controller asks the factory for it.
class VXMainProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    // The canvas panel, once made.
    virtual std::shared_ptr<VXPreviewProtocol> previewHandler() const = 0;
};
