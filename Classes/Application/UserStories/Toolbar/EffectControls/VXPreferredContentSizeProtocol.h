#pragma once

#include "UIGeometry.h"

// A row controller of the effect panels tells its host the size it wants; hosts use its
// height.
class VXPreferredContentSizeProtocol {
public:
    virtual ~VXPreferredContentSizeProtocol() = default;
    virtual ui::Size preferredContentSize() = 0;
};
