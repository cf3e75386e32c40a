#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

#include <optional>
#include <string>

// The bar at the top of a document window (zoom, compare, undo, export).
class VXTopbarProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    // The path of the open image, whose icon and name the bar shows; none without an image.
    virtual std::optional<std::string> imagePath() const { return std::nullopt; }
    virtual void setImagePath(const std::optional<std::string>& /*path*/) { }
};
