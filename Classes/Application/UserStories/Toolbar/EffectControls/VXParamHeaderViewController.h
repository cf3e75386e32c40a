#pragma once

#include "Controls/TextField.h"
#include "VXEffectParameterProtocol.h"
#include "VXPreferredContentSizeProtocol.h"
#include "ViewController.h"

#include <memory>
#include <string>

// A one-point spacer row standing for one parameter in an outline; its only child row is
// the parameter's control.
class VXParamHeaderViewController : public ui::ViewController, public VXPreferredContentSizeProtocol {
public:
    explicit VXParamHeaderViewController(std::shared_ptr<VXEffectParameterProtocol> parameter);
    static std::shared_ptr<VXParamHeaderViewController> headerWithParameter(
        const std::shared_ptr<VXEffectParameterProtocol>& parameter);

    std::shared_ptr<VXEffectParameterProtocol> parameter() const { return m_parameter; }
    void loadView() override;
    ui::Size preferredContentSize() override { return { 1, 1 }; }

private:
    std::shared_ptr<VXEffectParameterProtocol> m_parameter;
};

// A row showing an effect's or a group's name.
class VXEffectHeaderViewController : public ui::ViewController, public VXPreferredContentSizeProtocol {
public:
    VXEffectHeaderViewController();

    const std::string& name() const { return m_name; }
    void setName(const std::string& name);
    std::shared_ptr<ui::TextField> lblName() const { return m_lblName.lock(); }
    void setLblName(const std::shared_ptr<ui::TextField>& field) { m_lblName = field; }

    void viewDidLoad() override;
    ui::Size preferredContentSize() override { return { 1, 17 }; }

private:
    std::string m_name;
    std::weak_ptr<ui::TextField> m_lblName;
};
