#pragma once

#include "VXBatchOptionsViewController.h"

#include "Application.h"
#include "Controls/ImageView.h"
#include "Value.h"

#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;
class VXPresetGroupModelProtocol;

// The batch options page: the edit preset applied to every image, the output type and
// quality, size (at most 15 000 pixels a side), resolution, sharpening, file naming and
// output folder. Start hands the options to the window.
class VXSolvaneBatchOptionsViewController : public VXBatchOptionsViewController {
public:
    static constexpr double kMaximumSide = 15000;
    static const std::string InterfaceName;

    static std::shared_ptr<VXSolvaneBatchOptionsViewController> create();
    ~VXSolvaneBatchOptionsViewController() override;

    // Replaces the batch settings with a preset selection seeded from settings.
    void setBatchSettings(const base::Value& settings);
    void adjustUI() override;
    // Refreshes the page each time it comes back.
    void viewWillAppear() override;
    std::vector<std::string> saveTypes() const override;

    // --- Actions
    void presetGroupChanged(ui::Control& sender);
    void presetChanged(ui::Control& sender);
    void opacityChanged(ui::Control& sender);
    void sharpenLevelSelected(ui::Control& sender);
    void resolutionUnitChanged(ui::Control& sender);
    void dontEnlargeOptionDidChange(ui::Control& sender);
    void bracketOptionChanged(ui::Control& sender);

    // --- Text fields
    void controlTextDidChange(ui::TextField& field) override;
    void controlTextDidEndEditing(ui::TextField& field, ui::TextMovement movement) override;
    bool controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor& editor,
                                            const std::string& command) override;

    // --- Outlets
    std::shared_ptr<ui::PopUpButton> presetsGroupPopupButton() const { return m_presetsGroupPopupButton; }
    std::shared_ptr<ui::PopUpButton> presetsPopupButton() const { return m_presetsPopupButton; }
    std::shared_ptr<VXLocalizedTextField> presetsTextField() const { return m_presetsTextField; }
    std::shared_ptr<ui::Slider> opacitySlider() const { return m_opacitySlider; }
    std::shared_ptr<ui::TextField> opacityTextField() const { return m_opacityTextField; }
    std::shared_ptr<ui::TextField> resolutionTextField() const { return m_resolutionTextField; }
    std::shared_ptr<ui::PopUpButton> resolutionPopupButton() const { return m_resolutionPopupButton; }
    std::shared_ptr<ui::ImageView> sharpenSlider() const { return m_sharpenSlider; }
    const std::vector<std::shared_ptr<ui::Button>>& sharpenButtons() const { return m_sharpenButtons; }
    std::shared_ptr<ui::Button> dontEnlargeCheckbox() const { return m_dontEnlargeCheckbox; }
    std::shared_ptr<VXLocalizedTextField> fileNameSampleLabel() const { return m_fileNameSampleLabel; }
    std::shared_ptr<ui::ImageView> outputFolderIcon() const { return m_outputFolderIcon; }
    const std::vector<std::shared_ptr<ui::Button>>& bracketCheckboxes() const { return m_bracketCheckboxes; }
    const std::vector<std::shared_ptr<ui::PopUpButton>>& bracketPopups() const { return m_bracketPopups; }
    std::shared_ptr<VXLocalizedTextField> hdrSettingsLabel() const { return m_hdrSettingsLabel; }
    std::shared_ptr<VXLocalizedTextField> additionalSettingsLabel() const { return m_additionalSettingsLabel; }
    bool useBrackets() const { return m_useBrackets; }

    static gfx::Color textFieldTextColorDefault();
    static gfx::Color textFieldTextColorIncorrect();

protected:
    VXSolvaneBatchOptionsViewController();
    void buildControls(const ui::ViewPtr& root) override;
    void viewDidLoad() override;

private:
    using GroupRef = std::shared_ptr<VXPresetGroupModelProtocol>;

    void updateProcessingSettingsWithDictionary(const base::Value::Dictionary& changes);
    const base::Value& settings() const;
    void loadPresetGroups();
    void updatePresetPopup();
    void adjustResolution();
    void updateResolutionSettings();
    void updateSharpeningSlider();
    void updateFileNameSampleLabel();
    void adjustBracketControls();
    bool isSizeField(const ui::TextField& field) const;
    bool isPageTextField(const ui::View* view) const;
    ui::EventPtr mouseDownMonitor(const ui::EventPtr& event);

    std::vector<GroupRef> m_presetsGroups;
    bool m_useBrackets = false;
    ui::Application::MonitorToken m_mouseDownMonitor;

    std::shared_ptr<ui::PopUpButton> m_presetsGroupPopupButton;
    std::shared_ptr<ui::PopUpButton> m_presetsPopupButton;
    std::shared_ptr<VXLocalizedTextField> m_presetsTextField;
    std::shared_ptr<ui::Slider> m_opacitySlider;
    std::shared_ptr<ui::TextField> m_opacityTextField;
    std::shared_ptr<ui::TextField> m_resolutionTextField;
    std::shared_ptr<ui::PopUpButton> m_resolutionPopupButton;
    std::shared_ptr<ui::ImageView> m_sharpenSlider;
    std::vector<std::shared_ptr<ui::Button>> m_sharpenButtons;
    std::shared_ptr<ui::Button> m_dontEnlargeCheckbox;
    std::shared_ptr<VXLocalizedTextField> m_fileNameSampleLabel;
    std::shared_ptr<ui::ImageView> m_outputFolderIcon;
    std::vector<std::shared_ptr<ui::Button>> m_bracketCheckboxes;
    std::vector<std::shared_ptr<ui::PopUpButton>> m_bracketPopups;
    std::shared_ptr<VXLocalizedTextField> m_hdrSettingsLabel;
    std::shared_ptr<VXLocalizedTextField> m_additionalSettingsLabel;
    std::vector<std::shared_ptr<VXLocalizedTextField>> m_bracketPopupLabels;
};
