#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

#include <cstdint>
#include <memory>

// What the presets strip tells its owner: nothing yet.
class VXPresetOutProtocol {
public:
    virtual ~VXPresetOutProtocol() = default;
};

// What the main view sets on the presets strip.
class VXPresetInProtocol : public virtual VXContainerProtocol {
public:
    // Told when the strip has been shown or hidden.
    virtual bool visible() const { return false; }
    virtual void setVisible(bool /*visible*/) { }
    // The group of presets shown (0 All, 1 User, 2 Favorite, 4 + k the k-th pack group).
    virtual int64_t presetGroupIndex() const { return 0; }
    virtual void setPresetGroupIndex(int64_t /*index*/) { }
};

// The presets strip under the canvas.
class VXPresetProtocol : public virtual VXPresetInProtocol, public virtual VXContentProtocol {
public:
    virtual std::shared_ptr<VXPresetOutProtocol> delegate() const { return nullptr; }
    virtual void setDelegate(const std::shared_ptr<VXPresetOutProtocol>& /*delegate*/) { }
};
