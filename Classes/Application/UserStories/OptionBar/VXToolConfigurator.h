#pragma once

#include <functional>
#include <memory>
#include <string>

class VXAppStateProtocol;
class VXHistoryManager;
class VXImageProcessorProtocol;
class VXMainModelProtocol;
class VXTransitHold;

// What the entry set-ups of the transform, erase and denoise tools share: each opens a
// "Preparing..." sheet on the document's window, asks the engine for its working objects
// and, when they have arrived (or the engine could not make them), closes the sheet and
// releases the hold on the running transit it was given. Success or failure, the hold is
// released exactly once, so the transit always ends.
class VXToolConfigurator : public std::enable_shared_from_this<VXToolConfigurator> {
public:
    explicit VXToolConfigurator(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    virtual ~VXToolConfigurator() = default;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }
    // Whether the last set-up ended with its working objects in place.
    bool didSucceed() const { return m_succeeded; }

    // The sheet every entry set-up shows while the engine works.
    static std::string preparingTitle();
    // A history manager for a tool's own undo list while it is open, its first step named
    // with the localized text of firstStepKey.
    static std::shared_ptr<VXHistoryManager> makeToolHistoryManager(const std::string& firstStepKey);

protected:
    void beginPreparing(const std::shared_ptr<VXTransitHold>& hold);
    // Closes the sheet and lets the transit go on.
    void finish(bool succeeded, const std::string& failure = {});

private:
    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::shared_ptr<VXTransitHold> m_hold;
    bool m_succeeded = false;
};
