#pragma once

#include "Common/VXContainerProtocol.h"

#include <memory>

// What a host may ask of the histogram panel (nothing beyond hosting it so far).
class VXHistogramInProtocol {
public:
    virtual ~VXHistogramInProtocol() = default;
};

// What the histogram panel may tell its host (it tells nothing so far).
class VXHistogramOutProtocol {
public:
    virtual ~VXHistogramOutProtocol() = default;
};

// The histogram panel as the side panel asks the factory for it.
class VXHistogramProtocol : public virtual VXHistogramInProtocol, public virtual VXContainerProtocol {
public:
    virtual std::shared_ptr<VXHistogramOutProtocol> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<VXHistogramOutProtocol>& delegate) = 0;
};
