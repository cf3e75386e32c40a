#pragma once

#include <memory>

class VXMainModelProtocol;

// Anything that holds a document: every panel, and the tools and menus that act on the
// document. The document is held weakly; once it is gone mainModel() reads as empty.
//
// initWithMainModel: is a constructor of the adopting class taking the document. Like
// VXContainerProtocol it is extended and adopted as a virtual base.
class VXContentProtocol {
public:
    virtual ~VXContentProtocol() = default;

    virtual std::shared_ptr<VXMainModelProtocol> mainModel() const = 0;
    virtual void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) = 0;

    // Optional: refreshes whatever the adopter shows from its document.
    virtual void reload() { }
};
