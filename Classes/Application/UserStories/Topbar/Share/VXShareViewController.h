#pragma once

#include "ViewController.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VXButton;
class VXShareViewController;

class VXShareViewControllerDelegate {
public:
    virtual ~VXShareViewControllerDelegate() = default;
    // The user picked a target (the popover closes).
    virtual void shareViewControllerDidSelectItem(VXShareViewController&) {}
};

// The share popover's content: "Export..." and one button per share target (the desktop's
// services, then the registered photo services). A target gets its files from a prepare
// handler (per service where one is set, else the general one) and the share ends with the
// completion. Main thread only.
class VXShareViewController : public ui::ViewController {
public:
    // Called with the prepared file paths; may never be called when preparing failed.
    using PrepareCompletion = std::function<void(const std::vector<std::string>& paths)>;
    using PrepareHandler = std::function<void(PrepareCompletion)>;
    // After a share: the target's identifier (or service name) and whether it went through.
    using Completion = std::function<void(const std::string& target, bool succeeded)>;

    VXShareViewController();

    void loadView() override;

    void setControllerType(int type) { m_controllerType = type; }
    int controllerType() const { return m_controllerType; }
    void setExportToImageCallback(std::function<void()> callback) { m_exportCallback = std::move(callback); }
    void setEventsToSkip(uint64_t mask) { m_eventsToSkip = mask; }
    uint64_t eventsToSkip() const { return m_eventsToSkip; }
    void setDelegate(const std::shared_ptr<VXShareViewControllerDelegate>& d) { m_delegate = d; }
    void setPrepareImagesHandler(PrepareHandler handler) { m_prepare = std::move(handler); }
    void setPrepareImagesHandler(PrepareHandler handler, const std::vector<std::string>& serviceNames);
    void setCompletion(Completion completion) { m_completion = std::move(completion); }
    const Completion& completion() const { return m_completion; }

    // The targets offered, in order: identifiers of services and registered sharings.
    std::vector<std::string> targets() const;
    std::string titleForTarget(const std::string& target) const;
    std::shared_ptr<VXButton> buttonForTarget(const std::string& target) const;
    std::shared_ptr<VXButton> exportButton() const { return m_exportButton; }

    // What a click on a target does: tells the delegate, prepares the files, shares them.
    void selectTarget(const std::string& target);
    void exportToImage();

    // Shares prepared files with a target (a desktop service or a registered sharing);
    // completion runs once when the share has ended.
    static void shareFiles(const std::string& target, const std::string& subject, const std::vector<std::string>& paths,
                           const Completion& completion);
    // The prepare handler for a target.
    PrepareHandler prepareHandlerForTarget(const std::string& target) const;

private:
    int m_controllerType = 0;
    uint64_t m_eventsToSkip = 0;
    std::function<void()> m_exportCallback;
    std::weak_ptr<VXShareViewControllerDelegate> m_delegate;
    PrepareHandler m_prepare;
    std::map<std::string, PrepareHandler> m_prepareForService;
    Completion m_completion;
    std::shared_ptr<VXButton> m_exportButton;
    std::map<std::string, std::shared_ptr<VXButton>> m_buttons;
    std::vector<std::string> m_targets;
};
