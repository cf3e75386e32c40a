#pragma once

#include "Common/VXContainerProtocol.h"

// The canvas panel of a document window: the factory makes it for its host, which places its
// contentView. Everything else reaches it by notifications.
class VXPreviewProtocol : public virtual VXContainerProtocol {
};
