#pragma once

#include "VXBatchOptionsViewController.h"
#include "VXSolvaneBatchOptionsPresetCellView.h"

#include "Application.h"
#include "Controls/ImageView.h"
#include "Value.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;
class VXPresetGroupModelProtocol;

// The batch options page: the edit preset applied to every image, the output type and
// quality, size (at most 15 000 pixels a side), resolution, sharpening, file naming and
// output folder, and the saved option presets listed beside them. Start hands the options
// to the window.
class VXSolvaneBatchOptionsViewController : public VXBatchOptionsViewController,
                                            public ui::TableViewDataSource,
                                            public ui::TableViewDelegate,
                                            public VXSolvaneBatchOptionsPresetCellViewDelegate {
public:
    static constexpr double kMaximumSide = 15000;
    static constexpr uint8_t kNoPreset = 255;
    static constexpr size_t kNotFound = static_cast<size_t>(-1);
    static constexpr double kHeaderRowHeight = 21;
    static constexpr double kPresetRowHeight = 18;
    static constexpr double kEditingRowHeight = 22;
    // Largest option preset file read.
    static constexpr uint64_t kMaximumPresetFileSize = 1 << 20;
    static const std::string InterfaceName;
    static const std::string kNewPresetName;        // "Preset name"
    static const std::string kDefaultPresetsFolder; // in the application's resources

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

    // --- Option presets
    // Whether a typed name may become a preset's file name: not empty, no "/", no "..",
    // no leading "." and no NUL.
    static bool isAcceptablePresetName(const std::string& name);
    // The user's preset folder (empty when it cannot be made).
    std::string presetsFolderPath() const;
    // Writes the options as a preset file under their name; empty on failure.
    std::string saveBatchOptionsPreset(const VXBatchOptions& options, std::string* error = nullptr);
    // Every readable preset file below path, subfolders included, in path order; names are
    // the paths below it without the extension. Unreadable files are left out.
    std::vector<std::shared_ptr<VXBatchOptions>> presetsFromPath(const std::string& path);
    void loadBatchingOptionsPresets();
    std::vector<std::shared_ptr<VXBatchOptions>> allBatchOptionsPresets() const;
    const std::vector<std::shared_ptr<VXBatchOptions>>& defaultBatchOptionsPresets() const { return m_defaultPresets; }
    const std::vector<std::shared_ptr<VXBatchOptions>>& userBatchOptionsPresets() const { return m_userPresets; }
    // Matches the current options against the presets and enables the add and remove buttons.
    void adjustPresets();
    // Saves the current options as the last-used preset.
    void updateLastUsedPreset();
    void createPresetButtonPressed(ui::Control& sender);
    void createPresetWithName(const std::string& name, bool edit);
    void editPresetNameAtIndex(size_t index);
    void removePresetButtonPressed(ui::Control& sender);
    // Saves the options as last used, then starts.
    void startButtonPressed(ui::Control& sender);
    uint8_t selectedBatchPresetIdx() const { return m_selectedBatchPresetIdx; }
    size_t editingPresetIndex() const { return m_editingPresetIndex; }

    // Row arithmetic of the two-section list (each section led by a header row).
    static constexpr size_t numberOfTableViewSections() { return 2; }
    size_t numberOfRowsInTablewViewSection(size_t section) const;
    size_t sectionIndexForRow(size_t row) const;
    size_t cellIndexForRow(size_t row) const;
    size_t rowIndexForPreset(size_t presetIndex) const;
    // kNotFound for a header row.
    size_t presetIndexForRow(size_t row) const;
    bool rowIsForSection(size_t row) const;

    // --- List
    size_t numberOfRowsInTableView(ui::TableView& table) override;
    ui::ViewPtr viewForRow(ui::TableView& table, size_t row) override;
    ui::TableRowViewPtr rowViewForRow(ui::TableView& table, size_t row) override;
    std::optional<double> heightOfRow(ui::TableView& table, size_t row) override;
    bool shouldSelectRow(ui::TableView& table, size_t row) override;
    void selectionDidChange(ui::TableView& table) override;
    bool cellShouldEndEditing(VXSolvaneBatchOptionsPresetCellView& cell, const std::string& title) override;
    void cellDidEndEditing(VXSolvaneBatchOptionsPresetCellView& cell, const std::string& title) override;

    std::shared_ptr<ui::TableView> presetsTableView() const { return m_presetsTableView; }
    std::shared_ptr<ui::Button> addPresetButton() const { return m_addPresetButton; }
    std::shared_ptr<ui::Button> removePresetButton() const { return m_removePresetButton; }
    // The preset cell showing now in row, or null.
    std::shared_ptr<VXSolvaneBatchOptionsPresetCellView> presetCellAtRow(size_t row) const;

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
    void optionsDidChange() override { adjustPresets(); }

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
    // A new options object as the page starts one (seeded batch settings).
    std::shared_ptr<VXBatchOptions> freshBatchOptions() const;
    int64_t rowOfCell(const VXSolvaneBatchOptionsPresetCellView& cell) const;
    void showPresetAlert(const std::string& message, const std::string& informative);
    void syncCellSelection();

    std::vector<std::shared_ptr<VXBatchOptions>> m_defaultPresets;
    std::vector<std::shared_ptr<VXBatchOptions>> m_userPresets;
    // The file each listed preset was read from or saved to.
    std::map<const VXBatchOptions*, std::string> m_presetPaths;
    uint8_t m_selectedBatchPresetIdx = kNoPreset;
    size_t m_editingPresetIndex = kNotFound;
    bool m_initialPresetSelected = false;
    std::shared_ptr<ui::TableView> m_presetsTableView;
    std::shared_ptr<ui::Button> m_addPresetButton;
    std::shared_ptr<ui::Button> m_removePresetButton;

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
