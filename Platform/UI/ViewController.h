#pragma once

#include "Responder.h"
#include "View.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

class ViewController;
using ViewControllerPtr = std::shared_ptr<ViewController>;

// Owns a root view, loaded on first use: by loadView() when a subclass overrides it, else
// by the builder registered in InterfaceBuilder under the controller's interface name.
// Sits in the responder chain between its view and the view's superview. Hold
// controllers with std::shared_ptr.
class ViewController : public Responder {
public:
    explicit ViewController(std::string interfaceName = {});
    ~ViewController() override;

    const std::string& interfaceName() const { return m_interfaceName; }

    // The root view, loading it when needed.
    ViewPtr view();
    void setView(const ViewPtr& view);
    bool isViewLoaded() const { return m_view != nullptr; }
    void loadViewIfNeeded();

    // Makes the view. The default asks the interface builder; without a builder the
    // controller gets an empty view and an error in the log.
    virtual void loadView();
    virtual void viewDidLoad() {}
    // Around the view entering and leaving a window.
    virtual void viewWillAppear() {}
    virtual void viewDidAppear() {}
    virtual void viewWillDisappear() {}
    virtual void viewDidDisappear() {}

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }

    // Child controllers (the parent holds them; they refer back weakly).
    const std::vector<ViewControllerPtr>& childViewControllers() const { return m_children; }
    void addChildViewController(const ViewControllerPtr& child);
    void insertChildViewController(const ViewControllerPtr& child, size_t index);
    void removeChildViewControllerAtIndex(size_t index);
    void removeFromParentViewController();
    ViewControllerPtr parentViewController() const { return m_parent.lock(); }

    // Explicit next responder, else the view's superview, else its window.
    ResponderPtr nextResponder() const override;

private:
    std::string m_interfaceName;
    ViewPtr m_view;
    bool m_loading = false;
    std::string m_title;
    std::vector<ViewControllerPtr> m_children;
    std::weak_ptr<ViewController> m_parent;
};

} // namespace ui
