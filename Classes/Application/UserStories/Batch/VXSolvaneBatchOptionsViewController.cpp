#include "VXSolvaneBatchOptionsViewController.h"

#include "VXBatchSettings.h"

#include "Window.h"

#include "Controls/FieldEditor.h"
#include "Controls/Slider.h"
#include "DispatchQueue.h"
#include "Image.h"
#include "ImageIO/ImageType.h"
#include "VXAbstractButton.h"
#include "VXBatchProcessing.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSColor.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

const std::string VXSolvaneBatchOptionsViewController::InterfaceName = "VXSolvaneBatchOptionsViewController";

namespace {

constexpr double kCentimetresPerInch = 2.54;

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

// The number a field holds; 0 for text that is not a finite number.
double fieldNumber(const ui::TextField& field)
{
    const std::string text = field.stringValue();
    if (text.empty())
        return 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    return std::isfinite(value) ? value : 0;
}

std::string wholeNumberText(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.0f", std::isfinite(value) ? value : 0.0);
    return buffer;
}

} // namespace

std::shared_ptr<VXSolvaneBatchOptionsViewController> VXSolvaneBatchOptionsViewController::create()
{
    return std::shared_ptr<VXSolvaneBatchOptionsViewController>(new VXSolvaneBatchOptionsViewController());
}

VXSolvaneBatchOptionsViewController::VXSolvaneBatchOptionsViewController()
    : VXBatchOptionsViewController(InterfaceName)
{
    setBatchSettings(VXBatchSettings::initialSeed());
}

VXSolvaneBatchOptionsViewController::~VXSolvaneBatchOptionsViewController()
{
    if (m_mouseDownMonitor)
        ui::Application::shared()->removeMonitor(m_mouseDownMonitor);
}

gfx::Color VXSolvaneBatchOptionsViewController::textFieldTextColorDefault()
{
    return gfx::Color(210 / 255.0, 210 / 255.0, 210 / 255.0, 1);
}

gfx::Color VXSolvaneBatchOptionsViewController::textFieldTextColorIncorrect()
{
    return gfx::Color(1, 59 / 255.0, 48 / 255.0, 1);
}

std::vector<std::string> VXSolvaneBatchOptionsViewController::saveTypes() const
{
    std::vector<std::string> types;
    for (const auto& type : { gfx::ImageType::JPEG, gfx::ImageType::PNG, gfx::ImageType::TIFF, gfx::ImageType::Photoshop })
        if (gfx::ImageType::isWritable(type))
            types.push_back(type);
    return types;
}

const base::Value& VXSolvaneBatchOptionsViewController::settings() const
{
    return batchOptions()->imageProcessingSettings();
}

void VXSolvaneBatchOptionsViewController::setBatchSettings(const base::Value& input)
{
    if (m_presetsGroups.empty())
        loadPresetGroups();
    batchOptions()->setImageProcessingSettings(VXBatchSettings::seededSettings(input, m_presetsGroups));
    adjustUI();
}

void VXSolvaneBatchOptionsViewController::updateProcessingSettingsWithDictionary(const base::Value::Dictionary& changes)
{
    VXBatchSettings::updateProcessingSettingsWithDictionary(*batchOptions(), base::Value(changes));
    adjustPresets();
}

void VXSolvaneBatchOptionsViewController::loadPresetGroups()
{
    m_presetsGroups.clear();
    for (const auto& group : VXPresetService::loadGroups())
        if (group && !group->loadPresets().empty())
            m_presetsGroups.push_back(group);
}

// --- Interface

void VXSolvaneBatchOptionsViewController::buildControls(const ui::ViewPtr& root)
{
    auto self = std::static_pointer_cast<VXSolvaneBatchOptionsViewController>(shared_from_this());
    std::shared_ptr<ui::TextFieldDelegate> delegate = self;

    makeLabel(root, { 20, 485, 120, 20 }, "Preset:");
    m_presetsGroupPopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 480, 200, 26));
    m_presetsGroupPopupButton->setTarget(self, &VXSolvaneBatchOptionsViewController::presetGroupChanged);
    root->addSubview(m_presetsGroupPopupButton);
    m_presetsTextField = makeLabel(root, { 20, 450, 120, 20 }, "Look:");
    m_presetsPopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(140, 445, 200, 26));
    m_presetsPopupButton->setTarget(self, &VXSolvaneBatchOptionsViewController::presetChanged);
    root->addSubview(m_presetsPopupButton);
    m_opacitySlider = std::make_shared<ui::Slider>(ui::Rect(140, 415, 150, 20), 0, 1, 1);
    m_opacitySlider->setTarget(self, &VXSolvaneBatchOptionsViewController::opacityChanged);
    root->addSubview(m_opacitySlider);
    m_opacityTextField = makeLabel(root, { 295, 415, 60, 20 }, "");

    m_dontEnlargeCheckbox = std::make_shared<ui::Button>(ui::Rect(140, 225, 220, 24), localized("Don't enlarge"),
                                                         ui::ButtonType::Switch);
    m_dontEnlargeCheckbox->setTarget(self, &VXSolvaneBatchOptionsViewController::dontEnlargeOptionDidChange);
    root->addSubview(m_dontEnlargeCheckbox);

    makeLabel(root, { 20, 190, 120, 20 }, "Resolution:");
    m_resolutionTextField = makeField(root, { 140, 187, 90, 24 });
    m_resolutionTextField->setDelegate(delegate);
    m_resolutionPopupButton = std::make_shared<ui::PopUpButton>(ui::Rect(240, 185, 160, 26));
    m_resolutionPopupButton->addItemsWithTitles({ localized("pixels/inch"), localized("pixels/cm") });
    m_resolutionPopupButton->setTarget(self, &VXSolvaneBatchOptionsViewController::resolutionUnitChanged);
    root->addSubview(m_resolutionPopupButton);

    makeLabel(root, { 20, 150, 120, 20 }, "Sharpening:");
    const char* levels[] = { "None", "Low", "Medium", "High" };
    for (int i = 0; i < 4; ++i) {
        auto button = std::make_shared<ui::Button>(ui::Rect(140 + i * 75, 145, 70, 26), localized(levels[i]));
        button->setTag(i);
        button->setTarget(self, &VXSolvaneBatchOptionsViewController::sharpenLevelSelected);
        root->addSubview(button);
        m_sharpenButtons.push_back(button);
    }
    m_sharpenSlider = std::make_shared<ui::ImageView>(ui::Rect(140, 115, 295, 24));
    root->addSubview(m_sharpenSlider);

    // Saved option presets, between the back and start buttons and above their row, below
    // the sharpening and left of the bracket settings; three rows show, the rest scroll.
    auto [table, scroll] = ui::TableView::createInScrollView(ui::Rect(175, 58, 320, 3 * kPresetRowHeight));
    m_presetsTableView = table;
    m_presetsTableView->setRowHeight(kPresetRowHeight);
    m_presetsTableView->setAllowsMultipleSelection(false);
    m_presetsTableView->setDataSource(std::shared_ptr<ui::TableViewDataSource>(self));
    m_presetsTableView->setDelegate(std::shared_ptr<ui::TableViewDelegate>(self));
    root->addSubview(scroll);
    m_addPresetButton = std::make_shared<ui::Button>(ui::Rect(505, 58, 32, 26), "+");
    m_addPresetButton->setTarget(self, &VXSolvaneBatchOptionsViewController::createPresetButtonPressed);
    root->addSubview(m_addPresetButton);
    m_removePresetButton = std::make_shared<ui::Button>(ui::Rect(542, 58, 32, 26), "\u2212");
    m_removePresetButton->setTarget(self, &VXSolvaneBatchOptionsViewController::removePresetButtonPressed);
    root->addSubview(m_removePresetButton);
    startButton()->setTarget(self, &VXSolvaneBatchOptionsViewController::startButtonPressed);

    m_fileNameSampleLabel = makeLabel(root, { 500, 380, 440, 20 }, "");
    m_outputFolderIcon = std::make_shared<ui::ImageView>(ui::Rect(500, 262, 20, 20));
    root->addSubview(m_outputFolderIcon);

    // Bracketed merging: shown, dimmed, while bracket mode is off.
    m_hdrSettingsLabel = makeLabel(root, { 500, 225, 200, 20 }, "HDR settings");
    const char* checks[] = { "Alignment", "Ghost reduction", "Chromatic aberration reduction", "Color denoise" };
    for (int i = 0; i < 4; ++i) {
        auto box = std::make_shared<ui::Button>(ui::Rect(500 + (i % 2) * 220, 195 - (i / 2) * 28, 215, 24),
                                                localized(checks[i]), ui::ButtonType::Switch);
        box->setTag(i);
        box->setTarget(self, &VXSolvaneBatchOptionsViewController::bracketOptionChanged);
        root->addSubview(box);
        m_bracketCheckboxes.push_back(box);
    }
    m_additionalSettingsLabel = makeLabel(root, { 500, 135, 200, 20 }, "Additional settings");
    const char* popupLabels[] = { "Reference image:", "Amount:" };
    for (int i = 0; i < 2; ++i) {
        m_bracketPopupLabels.push_back(makeLabel(root, { 500.0 + i * 220, 105, 110, 20 }, popupLabels[i]));
        auto popup = std::make_shared<ui::PopUpButton>(ui::Rect(610.0 + i * 220, 100, 100, 26));
        if (i == 0)
            popup->addItemsWithTitles({ localized("Auto"), localized("First"), localized("Middle"), localized("Last") });
        else
            popup->addItemsWithTitles({ localized("Low"), localized("Medium"), localized("High") });
        popup->setTag(4 + i);
        popup->setTarget(self, &VXSolvaneBatchOptionsViewController::bracketOptionChanged);
        root->addSubview(popup);
        m_bracketPopups.push_back(popup);
    }
}

void VXSolvaneBatchOptionsViewController::viewDidLoad()
{
    if (getenv("APP_SANDBOX_CONTAINER_ID"))
        saveToTypeButton()->removeFromSuperview();
    // The options of the last run come first and are chosen.
    m_userPresets.clear();
    loadBatchingOptionsPresets();
    auto last = std::find_if(m_userPresets.begin(), m_userPresets.end(),
                             [](const auto& preset) { return preset->name() == VXBOLastUsedPresetName; });
    if (last != m_userPresets.end()) {
        auto preset = *last;
        m_userPresets.erase(last);
        m_defaultPresets.insert(m_defaultPresets.begin(), preset);
        m_selectedBatchPresetIdx = 0;
        setBatchOptions(preset->copy());
    } else {
        m_selectedBatchPresetIdx = kNoPreset;
    }
    loadPresetGroups();
    std::weak_ptr<VXSolvaneBatchOptionsViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchOptionsViewController>(shared_from_this());
    jpegQualitySlider()->slider()->onAction = [weak](ui::Control& sender) {
        if (auto me = weak.lock())
        {
            me->batchOptions()->setCompressionQuality(std::clamp(sender.doubleValue() / 100.0, 0.0, 1.0));
            me->adjustPresets();
        }
    };
    const ui::EventMask mask = ui::eventMaskFor(ui::EventType::LeftMouseDown)
        | ui::eventMaskFor(ui::EventType::RightMouseDown) | ui::eventMaskFor(ui::EventType::OtherMouseDown);
    m_mouseDownMonitor = ui::Application::shared()->addLocalMonitorForEvents(mask, [weak](const ui::EventPtr& event) {
        auto me = weak.lock();
        return me ? me->mouseDownMonitor(event) : event;
    });
    m_presetsTableView->reloadData();
    adjustUI();
    adjustPresets();
}

void VXSolvaneBatchOptionsViewController::viewWillAppear()
{
    adjustUI();
}

// --- Refresh

void VXSolvaneBatchOptionsViewController::adjustUI()
{
    if (!batchOptions() || !isViewLoaded())
        return;
    VXBatchOptionsViewController::adjustUI();
    auto options = batchOptions();
    jpegQualitySlider()->setDoubleValue(options->compressionQuality() * 100);
    outputFolderPathLabel()->setStringValue(
        VXSLocalization::stringWithFormat("%@ %@", { localized("Folder:"), options->outputFolderPath() }));
    m_outputFolderIcon->setHidden(!options->chooseFolder());
    updateSharpeningSlider();
    adjustBracketControls();

    const bool resizes = options->sizeToFitType() != 0;
    m_dontEnlargeCheckbox->setEnabled(resizes);
    m_dontEnlargeCheckbox->setState(!resizes || options->doNotEnlarge() ? ui::ControlState::On : ui::ControlState::Off);

    m_presetsGroupPopupButton->removeAllItems();
    m_presetsGroupPopupButton->addItemWithTitle(localized("None"));
    for (const auto& group : m_presetsGroups)
        m_presetsGroupPopupButton->addItemWithTitle(group->name() == "Custom" ? localized("User") : group->name());
    const std::string groupId = VXBatchSettings::presetGroupId(settings());
    const bool noGroup = groupId.empty();
    for (const ui::ViewPtr& view : { ui::ViewPtr(m_presetsPopupButton), ui::ViewPtr(m_presetsTextField),
                                     ui::ViewPtr(m_opacityTextField), ui::ViewPtr(m_opacitySlider) })
        view->setHidden(noGroup);
    int selected = 0;
    for (size_t i = 0; i < m_presetsGroups.size(); ++i)
        if (m_presetsGroups[i]->identifier() == groupId)
            selected = static_cast<int>(i) + 1;
    m_presetsGroupPopupButton->selectItemAtIndex(selected);
    if (selected > 0) {
        updatePresetPopup();
        const auto presets = m_presetsGroups[static_cast<size_t>(selected - 1)]->loadPresets();
        const std::string uuid = VXBatchSettings::presetUUID(settings());
        int presetIndex = 0;
        for (size_t i = 0; i < presets.size(); ++i)
            if (presets[i]->uuid() == uuid)
                presetIndex = static_cast<int>(i);
        m_presetsPopupButton->selectItemAtIndex(presetIndex);
    }
    const double opacity = VXBatchSettings::presetOpacity(settings());
    m_opacitySlider->setDoubleValue(opacity);
    m_opacityTextField->setStringValue(wholeNumberText(opacity * 100) + "%");

    updateFileNameSampleLabel();
    adjustResolution();
    for (const auto& field : { longEdgeTextField(), shortEdgeTextField(), dimensionsWidthTextField(),
                               dimensionsHeightTextField() })
        field->setTextColor(textFieldTextColorDefault());
}

void VXSolvaneBatchOptionsViewController::adjustBracketControls()
{
    const double labelAlpha = m_useBrackets ? 1.0 : 0.4;
    m_hdrSettingsLabel->setAlphaValue(labelAlpha);
    m_additionalSettingsLabel->setAlphaValue(labelAlpha);
    const base::Value& s = settings();
    const bool values[] = { VXBatchSettings::alignment(s), VXBatchSettings::ghostReduction(s),
                            VXBatchSettings::chromaticAberrationReduction(s), VXBatchSettings::colorDenoise(s) };
    for (size_t i = 0; i < m_bracketCheckboxes.size(); ++i) {
        m_bracketCheckboxes[i]->setEnabled(m_useBrackets);
        m_bracketCheckboxes[i]->setState(values[i] ? ui::ControlState::On : ui::ControlState::Off);
    }
    const bool popupsOn = m_useBrackets && VXBatchSettings::ghostReduction(s);
    for (auto& popup : m_bracketPopups)
        popup->setEnabled(popupsOn);
    for (auto& label : m_bracketPopupLabels)
        label->setAlphaValue(popupsOn ? 1.0 : 0.4);
    m_bracketPopups[0]->selectItemAtIndex(static_cast<int>(VXBatchSettings::referenceImage(s)));
    m_bracketPopups[1]->selectItemAtIndex(static_cast<int>(VXBatchSettings::amount(s)));
}

void VXSolvaneBatchOptionsViewController::bracketOptionChanged(ui::Control& sender)
{
    static const std::string* keys[] = { &kVXSolvaneBatchSettingsAlignment, &kVXSolvaneBatchSettingsGhostReduction,
                                         &kVXSolvaneBatchSettingsChromaticAberrationReduction,
                                         &kVXSolvaneBatchSettingsColorDenoise, &kVXSolvaneBatchSettingsReferenceImage,
                                         &kVXSolvaneBatchSettingsAmount };
    const int64_t tag = sender.tag();
    if (tag < 0 || tag > 5)
        return;
    base::Value::Dictionary change;
    if (tag < 4)
        change[*keys[tag]] = static_cast<ui::Button&>(sender).state() == ui::ControlState::On;
    else
        change[*keys[tag]] = static_cast<int64_t>(static_cast<ui::PopUpButton&>(sender).indexOfSelectedItem());
    updateProcessingSettingsWithDictionary(change);
    if (tag == 1)
        adjustUI();
    else
        adjustPresets();
}

// --- Preset

void VXSolvaneBatchOptionsViewController::presetGroupChanged(ui::Control&)
{
    const int index = m_presetsGroupPopupButton->indexOfSelectedItem();
    base::Value::Dictionary change;
    if (index <= 0 || static_cast<size_t>(index) > m_presetsGroups.size()) {
        change[kVXBatchSettingsPresetGroupId] = std::string();
        change[kVXBatchSettingsPresetUUID] = std::string();
    } else {
        const auto& group = m_presetsGroups[static_cast<size_t>(index - 1)];
        const auto presets = group->loadPresets();
        if (presets.empty()) {
            change[kVXBatchSettingsPresetName] = std::string();
            change[kVXBatchSettingsPresetUUID] = std::string();
        } else {
            change[kVXBatchSettingsPresetGroupId] = group->identifier();
            change[kVXBatchSettingsPresetUUID] = presets.front()->uuid();
        }
    }
    updateProcessingSettingsWithDictionary(change);
    updatePresetPopup();
    adjustUI();
}

void VXSolvaneBatchOptionsViewController::updatePresetPopup()
{
    const int index = m_presetsGroupPopupButton->indexOfSelectedItem();
    if (index <= 0 || static_cast<size_t>(index) > m_presetsGroups.size())
        return;
    const auto presets = m_presetsGroups[static_cast<size_t>(index - 1)]->loadPresets();
    m_presetsPopupButton->removeAllItems();
    for (const auto& preset : presets)
        m_presetsPopupButton->addItemWithTitle(preset->name());
    if (!presets.empty() && VXBatchSettings::presetUUID(settings()).empty()) {
        base::Value::Dictionary change;
        change[kVXBatchSettingsPresetGroupId] = presets.front()->groupIdentifier();
        change[kVXBatchSettingsPresetUUID] = presets.front()->uuid();
        updateProcessingSettingsWithDictionary(change);
    }
}

void VXSolvaneBatchOptionsViewController::presetChanged(ui::Control&)
{
    const int group = m_presetsGroupPopupButton->indexOfSelectedItem();
    if (group <= 0 || static_cast<size_t>(group) > m_presetsGroups.size())
        return;
    const auto presets = m_presetsGroups[static_cast<size_t>(group - 1)]->loadPresets();
    const int index = m_presetsPopupButton->indexOfSelectedItem();
    if (index < 0 || static_cast<size_t>(index) >= presets.size())
        return;
    base::Value::Dictionary change;
    change[kVXBatchSettingsPresetUUID] = presets[static_cast<size_t>(index)]->uuid();
    updateProcessingSettingsWithDictionary(change);
    adjustUI();
}

void VXSolvaneBatchOptionsViewController::opacityChanged(ui::Control&)
{
    // The batch weakens the preset's layer to this opacity, as a layer's amount does.
    const double value = m_opacitySlider->doubleValue();
    if (std::isfinite(value)) {
        base::Value::Dictionary change;
        change[kVXBatchSettingsPresetOpacity] = std::clamp(value, 0.0, 1.0);
        updateProcessingSettingsWithDictionary(change);
        adjustPresets();
    }
    adjustUI();
}

void VXSolvaneBatchOptionsViewController::dontEnlargeOptionDidChange(ui::Control&)
{
    batchOptions()->setDoNotEnlarge(m_dontEnlargeCheckbox->state() == ui::ControlState::On);
    adjustPresets();
}

// --- Sharpening

void VXSolvaneBatchOptionsViewController::sharpenLevelSelected(ui::Control& sender)
{
    base::Value::Dictionary change;
    change[kVXSolvaneBatchSettingsSharpeningLevel] = static_cast<int64_t>(sender.tag());
    updateProcessingSettingsWithDictionary(change);
    updateSharpeningSlider();
}

void VXSolvaneBatchOptionsViewController::updateSharpeningSlider()
{
    const int64_t level = VXBatchSettings::sharpeningLevel(settings());
    const char* name = level == 1 ? "sharpen_low" : level == 2 ? "sharpen_medium" : level == 3 ? "sharpen_high" : "sharpen_none";
    m_sharpenSlider->setImage(gfx::Image::named(name));
    for (const auto& button : m_sharpenButtons)
        button->setState(button->tag() == level ? ui::ControlState::On : ui::ControlState::Off);
}

// --- Resolution

void VXSolvaneBatchOptionsViewController::adjustResolution()
{
    const uint64_t unit = VXBatchSettings::resolutionUnit(settings());
    m_resolutionPopupButton->selectItemAtIndex(unit == 1 ? 1 : 0);
    const double ppi = VXBatchSettings::resolution(settings());
    m_resolutionTextField->setStringValue(wholeNumberText(unit == 1 ? ppi / kCentimetresPerInch : ppi));
}

void VXSolvaneBatchOptionsViewController::updateResolutionSettings()
{
    const uint64_t storedUnit = VXBatchSettings::resolutionUnit(settings());
    const double value = fieldNumber(*m_resolutionTextField);
    const double ppi = storedUnit == 1 ? value * kCentimetresPerInch : value;
    base::Value::Dictionary change;
    change[kVXSolvaneBatchSettingsResolution] = static_cast<int64_t>(std::llround(std::clamp(ppi, 0.0, 1e9)));
    change[kVXSolvaneBatchSettingsResolutionUnit]
        = static_cast<int64_t>(m_resolutionPopupButton->indexOfSelectedItem() == 1 ? 1 : 0);
    updateProcessingSettingsWithDictionary(change);
    adjustResolution();
}

void VXSolvaneBatchOptionsViewController::resolutionUnitChanged(ui::Control&)
{
    updateResolutionSettings();
}

// --- Sample file name

void VXSolvaneBatchOptionsViewController::updateFileNameSampleLabel()
{
    std::string sample;
    if (!originalFileName().empty()) {
        const std::string name = batchOptions()->properFileNameFromName(originalFileName(), 0);
        if (name.empty())
            return;
        sample = name + "." + VXBatchProcessing::preferredFileNameExtensionForType(batchOptions()->saveType());
    }
    m_fileNameSampleLabel->setStringValue(VXSLocalization::stringWithFormat("%@ %@", { localized("Example:"), sample }));
}

// --- Text fields

bool VXSolvaneBatchOptionsViewController::isSizeField(const ui::TextField& field) const
{
    return &field == longEdgeTextField().get() || &field == shortEdgeTextField().get()
        || &field == dimensionsWidthTextField().get() || &field == dimensionsHeightTextField().get();
}

bool VXSolvaneBatchOptionsViewController::isPageTextField(const ui::View* view) const
{
    for (const auto& field : { longEdgeTextField(), shortEdgeTextField(), dimensionsWidthTextField(),
                               dimensionsHeightTextField(), prefixStringLabel(), prefixCounterLabel(),
                               basenameStringLabel(), basenameCounterLabel(), suffixStringLabel(),
                               suffixCounterLabel(), m_resolutionTextField })
        if (field.get() == view)
            return true;
    return false;
}

void VXSolvaneBatchOptionsViewController::controlTextDidChange(ui::TextField& field)
{
    auto options = batchOptions();
    if (isSizeField(field)) {
        const double value = fieldNumber(field);
        field.setTextColor(value > kMaximumSide ? textFieldTextColorIncorrect() : textFieldTextColorDefault());
        const double capped = std::min(value, kMaximumSide);
        if (&field == longEdgeTextField().get())
            options->setLongEdge(capped);
        else if (&field == shortEdgeTextField().get())
            options->setShortEdge(capped);
        else
            options->setDimensions({ std::min(fieldNumber(*dimensionsWidthTextField()), kMaximumSide),
                                     std::min(fieldNumber(*dimensionsHeightTextField()), kMaximumSide) });
        adjustPresets();
        return;
    }
    auto counter = [&](const std::shared_ptr<VXBatchNamingOptions>& part) {
        const std::string text = field.stringValue();
        if (text.empty())
            part->setHasCounter(false);
        else
            part->setCounterStartValue(std::clamp<int64_t>(field.intValue(), 0, 999999999));
    };
    if (&field == prefixCounterLabel().get())
        counter(options->prefixNamingOptions());
    else if (&field == basenameCounterLabel().get())
        counter(options->baseNameNamingOptions());
    else if (&field == suffixCounterLabel().get())
        counter(options->suffixNamingOptions());
    else if (&field == prefixStringLabel().get())
        options->prefixNamingOptions()->setStringValue(field.stringValue());
    else if (&field == basenameStringLabel().get())
        options->baseNameNamingOptions()->setStringValue(field.stringValue());
    else if (&field == suffixStringLabel().get())
        options->suffixNamingOptions()->setStringValue(field.stringValue());
    else if (&field == m_resolutionTextField.get() && fieldNumber(field) > 0)
        updateResolutionSettings(); // an empty or non-positive value is settled when editing ends
    adjustPresets();
    updateFileNameSampleLabel();
}

void VXSolvaneBatchOptionsViewController::controlTextDidEndEditing(ui::TextField& field, ui::TextMovement movement)
{
    const bool resolution = &field == m_resolutionTextField.get();
    if ((isSizeField(field) || resolution) && (field.stringValue().empty() || fieldNumber(field) <= 0)) {
        field.setStringValue("1");
        auto options = batchOptions();
        if (&field == longEdgeTextField().get())
            options->setLongEdge(1);
        else if (&field == shortEdgeTextField().get())
            options->setShortEdge(1);
        else if (&field == dimensionsWidthTextField().get())
            options->setDimensions({ 1, std::min(fieldNumber(*dimensionsHeightTextField()), kMaximumSide) });
        else if (&field == dimensionsHeightTextField().get())
            options->setDimensions({ std::min(fieldNumber(*dimensionsWidthTextField()), kMaximumSide), 1 });
        else
            updateResolutionSettings();
    }
    VXBatchOptionsViewController::controlTextDidEndEditing(field, movement);
}

bool VXSolvaneBatchOptionsViewController::controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor&,
                                                                             const std::string& command)
{
    if (command != "insertNewline:" || !isPageTextField(&field))
        return false;
    // Return applies the field and ends its editing.
    std::weak_ptr<VXSolvaneBatchOptionsViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchOptionsViewController>(shared_from_this());
    std::weak_ptr<ui::TextField> weakField = std::static_pointer_cast<ui::TextField>(field.shared_from_this());
    base::DispatchQueue::main()->async([weak, weakField] {
        auto me = weak.lock();
        auto f = weakField.lock();
        if (!me || !f)
            return;
        if (auto window = me->view()->window())
            window->makeFirstResponder(nullptr);
        me->controlTextDidChange(*f);
    });
    return true;
}

ui::EventPtr VXSolvaneBatchOptionsViewController::mouseDownMonitor(const ui::EventPtr& event)
{
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (!event || !window || event->window() != window)
        return event;
    // A click in one of the page's text fields keeps the keyboard there; any other click
    // ends the editing of the field in use.
    auto hit = window->contentView()->hitTest(event->locationInWindow());
    // While a preset's name is typed, a click elsewhere ends the naming only when the name
    // may stand; a refused name keeps the keyboard and the click goes nowhere.
    if (m_editingPresetIndex != kNotFound) {
        if (auto cell = presetCellAtRow(rowIndexForPreset(m_editingPresetIndex)); cell && cell->isEditing()) {
            for (ui::ViewPtr v = hit; v; v = v->superview())
                if (v == cell->titleEditField())
                    return event;
            if (!cell->textShouldEndEditing(cell->title()))
                return nullptr;
        }
    }
    for (ui::ViewPtr v = hit; v; v = v->superview())
        if (isPageTextField(v.get()))
            return event;
    window->makeFirstResponder(nullptr);
    return event;
}
