#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"

#include <memory>
#include <set>

class VXLayerListInProtocol {
public:
    virtual ~VXLayerListInProtocol() = default;
};

// Outgoing interface of the layers list; it has no operations.
class VXLayerListOutProtocol {
public:
    virtual ~VXLayerListOutProtocol() = default;
};

// The layers list as the side panel asks the factory for it. selectedLayerIdxs holds
// engine layer indexes (0 = bottom); empty means only the active layer is selected.
class VXLayerListProtocol : public virtual VXLayerListInProtocol,
                            public virtual VXContainerProtocol,
                            public virtual VXContentProtocol {
public:
    virtual std::shared_ptr<VXLayerListOutProtocol> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<VXLayerListOutProtocol>& delegate) = 0;
    virtual const std::set<size_t>& selectedLayerIdxs() const = 0;
};
