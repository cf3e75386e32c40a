#pragma once

#include "Common/VXContainerProtocol.h"
#include "Common/VXContentProtocol.h"
#include "ViewController.h"

#include <memory>
#include <string>

// The base of every panel: a view controller that knows its document through a weak
// reference and offers its root view as contentView. Hosts hold panels strongly and place
// their contentView in a VXContainer.
class VXViewController : public ui::ViewController,
                         public virtual VXContentProtocol,
                         public virtual VXContainerProtocol {
public:
    // interfaceName names the registered interface builder the root view is built by; a
    // panel made from an interface of its class's name passes that name.
    explicit VXViewController(std::string interfaceName = {});
    // initWithMainModel:
    explicit VXViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel, std::string interfaceName = {});

    // Empty once the document is gone.
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return m_mainModel.lock(); }
    // Only stores the reference; subclasses override it to start observing the document.
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;

    // The root view, loaded on first use.
    ui::ViewPtr contentView() override { return view(); }

private:
    std::weak_ptr<VXMainModelProtocol> m_mainModel;
};
