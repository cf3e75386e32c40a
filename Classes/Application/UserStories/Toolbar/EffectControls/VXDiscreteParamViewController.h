#pragma once

#include "Common/VXPopUpButton.h"
#include "Controls/TextField.h"
#include "VXParamViewController.h"

// A titled pop-up for a parameter with a list of values. The parameter stores the chosen
// item's index times 10.
class VXDiscreteParamViewController : public VXParamViewController {
public:
    explicit VXDiscreteParamViewController(std::shared_ptr<VXEffectParameterProtocol> parameter);

    std::shared_ptr<VXPopUpButton> popUp() const { return m_popUp.lock(); }
    void setPopUp(const std::shared_ptr<VXPopUpButton>& popUp) { m_popUp = popUp; }
    std::shared_ptr<ui::TextField> titleField() const { return m_titleField.lock(); }
    void setTitleField(const std::shared_ptr<ui::TextField>& field) { m_titleField = field; }

    void viewDidLoad() override;
    void configurePopUp();
    // The pop-up's action.
    void onChangePopUp(ui::Control& sender);
    // The item index a stored value stands for: value / 10 rounded half away from zero.
    static int64_t tagForValue(double value);

    void parameterValueDidChange(const base::Notification& notification) override;
    ui::Size preferredContentSize() override { return { 1, 26 }; }

private:
    std::weak_ptr<VXPopUpButton> m_popUp;
    std::weak_ptr<ui::TextField> m_titleField;
};
