#pragma once

#include "Object.h"

#include <memory>

class VXAppStateProtocol;

// Ends the vignette centre mode when the user does something else: a change to the layer
// stack of the app state's own document, or opening the effects popover (act()).
class VXActionMonitor : public base::Object {
public:
    explicit VXActionMonitor(const std::shared_ptr<VXAppStateProtocol>& appState);
    ~VXActionMonitor() override;

    std::shared_ptr<VXAppStateProtocol> appState() const { return m_appState.lock(); }

    // In the vignette centre mode, starts (and releases) a transit back to the brush or
    // main editing mode; in any other mode does nothing.
    void act();

private:
    bool concernsOwnDocument(const base::ObjectPtr& layer) const;

    std::weak_ptr<VXAppStateProtocol> m_appState;
};
