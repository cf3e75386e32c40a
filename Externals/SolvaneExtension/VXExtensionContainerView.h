#pragma once

#include "View.h"

#include <memory>

class VXMainModelProtocol;

// The extension's root view. Key equivalents go to the editor's shortcut dispatcher for
// the document (none while the window shows progress); releasing the backslash key ends
// the quick compare.
class VXExtensionContainerView : public ui::View {
public:
    using ui::View::View;

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) { m_mainModel = model; }

    bool performKeyEquivalent(const ui::Event& event) override;
    void keyUp(const ui::Event& event) override;

private:
    std::weak_ptr<VXMainModelProtocol> m_mainModel;
};
