// The saved option presets listed on the batch options page: reading, matching, adding with
// the name typed in place, and removing.

#include "VXSolvaneBatchOptionsViewController.h"

#include "VXBatchSettings.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "VXSLocalization.h"
#include "Window.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

const std::string VXSolvaneBatchOptionsViewController::kNewPresetName = "Preset name";
const std::string VXSolvaneBatchOptionsViewController::kDefaultPresetsFolder = "Batch Options Presets";

namespace {

const std::string kRowViewId = "SolvaneBatchOptionsPresetsTableViewRowViewId";
const std::string kSectionCellId = "SolvaneBatchOptionsPresetsTableViewSectionCellId";
const std::string kPresetCellId = "SolvaneBatchOptionsPresetsTableViewCellId";

std::string trimmingTrailingWhitespace(const std::string& text)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' || text[end - 1] == '\r'))
        --end;
    return text.substr(0, end);
}

} // namespace

// --- Files

bool VXSolvaneBatchOptionsViewController::isAcceptablePresetName(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos
        && name.find("..") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string VXSolvaneBatchOptionsViewController::presetsFolderPath() const
{
    return VXBatchOptions::presetsFolderPath();
}

std::string VXSolvaneBatchOptionsViewController::saveBatchOptionsPreset(const VXBatchOptions& options, std::string* error)
{
    if (!isAcceptablePresetName(options.name())) {
        if (error)
            *error = "unusable preset name";
        return {};
    }
    const std::string folder = presetsFolderPath();
    if (folder.empty()) {
        if (error)
            *error = "no presets folder";
        return {};
    }
    return VXBatchOptions::saveBatchOptionsPreset(options, folder, error);
}

std::vector<std::shared_ptr<VXBatchOptions>> VXSolvaneBatchOptionsViewController::presetsFromPath(const std::string& path)
{
    std::vector<std::shared_ptr<VXBatchOptions>> presets;
    std::error_code code;
    if (path.empty() || !fs::is_directory(path, code))
        return presets;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, code), end;
         !code && it != end; it.increment(code)) {
        std::error_code entryCode;
        if (it->is_regular_file(entryCode) && it->path().extension() == "." + kVXBatchOptionsPresetExtension)
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    const bool sandboxed = getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
    for (const auto& file : files) {
        std::error_code sizeCode;
        const auto size = fs::file_size(file, sizeCode);
        if (sizeCode || size > kMaximumPresetFileSize) {
            VXLogError("batch option preset left out (too large or unreadable): ", file.string());
            continue;
        }
        std::string error;
        auto preset = VXBatchOptions::presetFromFile(file.string(), &error);
        if (!preset) {
            VXLogError("batch option preset left out: ", file.string(), ": ", error);
            continue;
        }
        preset->setName(file.lexically_relative(path).replace_extension().string());
        if (sandboxed)
            preset->setChooseFolder(true);
        m_presetPaths[preset.get()] = file.string();
        presets.push_back(preset);
    }
    return presets;
}

void VXSolvaneBatchOptionsViewController::loadBatchingOptionsPresets()
{
    m_presetPaths.clear();
    m_defaultPresets = presetsFromPath(base::Bundle::main().resourcePath() + "/" + kDefaultPresetsFolder);
    m_userPresets = presetsFromPath(presetsFolderPath());
}

std::vector<std::shared_ptr<VXBatchOptions>> VXSolvaneBatchOptionsViewController::allBatchOptionsPresets() const
{
    std::vector<std::shared_ptr<VXBatchOptions>> all = m_defaultPresets;
    all.insert(all.end(), m_userPresets.begin(), m_userPresets.end());
    return all;
}

std::shared_ptr<VXBatchOptions> VXSolvaneBatchOptionsViewController::freshBatchOptions() const
{
    auto options = newBatchOptions();
    std::vector<VXBatchSettings::GroupRef> noGroups;
    options->setImageProcessingSettings(VXBatchSettings::seededSettings(VXBatchSettings::initialSeed(), noGroups));
    return options;
}

// --- Row arithmetic

size_t VXSolvaneBatchOptionsViewController::numberOfRowsInTablewViewSection(size_t section) const
{
    return section == 0 ? m_defaultPresets.size() : m_userPresets.size();
}

size_t VXSolvaneBatchOptionsViewController::sectionIndexForRow(size_t row) const
{
    return row <= m_defaultPresets.size() ? 0 : 1;
}

size_t VXSolvaneBatchOptionsViewController::cellIndexForRow(size_t row) const
{
    return sectionIndexForRow(row) == 0 ? row : row - (m_defaultPresets.size() + 1);
}

size_t VXSolvaneBatchOptionsViewController::rowIndexForPreset(size_t presetIndex) const
{
    return presetIndex < m_defaultPresets.size() ? presetIndex + 1 : presetIndex + 2;
}

size_t VXSolvaneBatchOptionsViewController::presetIndexForRow(size_t row) const
{
    const size_t d = m_defaultPresets.size();
    if (row >= 1 && row <= d)
        return row - 1;
    if (row > d + 1 && row < d + m_userPresets.size() + 2)
        return row - 2;
    return kNotFound;
}

bool VXSolvaneBatchOptionsViewController::rowIsForSection(size_t row) const
{
    return row == 0 || row == m_defaultPresets.size() + 1;
}

// --- Matching

void VXSolvaneBatchOptionsViewController::adjustPresets()
{
    if (!m_presetsTableView)
        return; // the first matching runs at the page's set-up
    const auto all = allBatchOptionsPresets();
    uint8_t found = kNoPreset;
    if (auto options = batchOptions())
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i]->isEqual(*options))
                found = static_cast<uint8_t>(i);
    uint8_t result = found;
    if (m_initialPresetSelected && found != m_selectedBatchPresetIdx)
        result = kNoPreset;
    else if (found >= all.size())
        result = kNoPreset;
    m_initialPresetSelected = true;
    m_selectedBatchPresetIdx = result;
    if (!m_addPresetButton)
        return;
    m_addPresetButton->setEnabled(result == kNoPreset && m_editingPresetIndex == kNotFound);
    m_removePresetButton->setEnabled(result != kNoPreset && batchOptions()->name() != VXBOLastUsedPresetName
                                     && result >= m_defaultPresets.size());
    if (m_editingPresetIndex == kNotFound) {
        if (result == kNoPreset)
            m_presetsTableView->deselectAll();
        else
            m_presetsTableView->selectRowIndexes({ rowIndexForPreset(result) }, false);
    }
}

void VXSolvaneBatchOptionsViewController::updateLastUsedPreset()
{
    auto last = batchOptions()->copy();
    last->setName(VXBOLastUsedPresetName);
    last->setSaveOutputPath(true);
    std::string error;
    if (saveBatchOptionsPreset(*last, &error).empty())
        VXLogError("cannot save the last used batch options: ", error);
}

void VXSolvaneBatchOptionsViewController::startButtonPressed(ui::Control& sender)
{
    updateLastUsedPreset();
    VXBatchOptionsViewController::startButtonPressed(sender);
}

// --- Adding and removing

void VXSolvaneBatchOptionsViewController::showPresetAlert(const std::string& message, const std::string& informative)
{
    auto alert = std::make_shared<ui::Alert>();
    alert->setMessageText(message);
    if (!informative.empty())
        alert->setInformativeText(informative);
    alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (window)
        alert->beginSheetModalForWindow(window, [alert](int) {});
    else
        alert->runModal();
}

void VXSolvaneBatchOptionsViewController::createPresetButtonPressed(ui::Control&)
{
    if (m_editingPresetIndex != kNotFound)
        return;
    if (batchOptions()->isEqual(*freshBatchOptions())) {
        showPresetAlert(VXSLocalization::localizedStringForKey("No parameters are changed"), {});
        return;
    }
    createPresetWithName(kNewPresetName, true);
}

void VXSolvaneBatchOptionsViewController::createPresetWithName(const std::string& name, bool edit)
{
    if (!edit) {
        // Saved at once: only the last-used name is kept, any other becomes the new name.
        auto preset = batchOptions()->copy();
        preset->setName(name == VXBOLastUsedPresetName ? name : kNewPresetName);
        const std::string path = saveBatchOptionsPreset(*preset);
        if (path.empty())
            return;
        m_presetPaths[preset.get()] = path;
        m_userPresets.push_back(preset);
        m_presetsTableView->reloadData();
        adjustPresets();
        return;
    }
    batchOptions()->setName(name);
    m_userPresets.push_back(batchOptions()->copy());
    const size_t index = m_defaultPresets.size() + m_userPresets.size() - 1;
    editPresetNameAtIndex(index);
    const size_t row = rowIndexForPreset(index);
    m_presetsTableView->deselectAll();
    m_presetsTableView->insertRowsAtIndexes({ row }, ui::TableView::Animation::Slide);
    m_presetsTableView->scrollRowToVisible(row);
    adjustUI();
    adjustPresets();
}

void VXSolvaneBatchOptionsViewController::editPresetNameAtIndex(size_t index)
{
    m_editingPresetIndex = index;
    const size_t row = rowIndexForPreset(index);
    if (row < m_presetsTableView->numberOfRows()) {
        m_presetsTableView->noteHeightOfRowsWithIndexesChanged({ row });
        m_presetsTableView->reloadDataForRowIndexes({ row });
    }
}

void VXSolvaneBatchOptionsViewController::removePresetButtonPressed(ui::Control&)
{
    const size_t i = m_selectedBatchPresetIdx;
    const size_t d = m_defaultPresets.size();
    if (i == kNoPreset || i < d || i >= d + m_userPresets.size() || m_editingPresetIndex != kNotFound)
        return;
    const auto preset = m_userPresets[i - d];
    // The file the preset came from; the typed name itself is never taken as a path.
    auto known = m_presetPaths.find(preset.get());
    const std::string folder = presetsFolderPath();
    if (known == m_presetPaths.end() || folder.empty())
        return;
    const fs::path file = fs::weakly_canonical(known->second);
    const fs::path base = fs::weakly_canonical(folder);
    const auto relative = file.lexically_relative(base);
    if (relative.empty() || *relative.begin() == "..")
        return;
    std::string error;
    if (!base::FileManager::removeItem(file.string(), &error)) {
        VXLogError("cannot delete the batch option preset: ", error);
        return;
    }
    m_presetPaths.erase(known);
    m_userPresets.erase(m_userPresets.begin() + static_cast<std::ptrdiff_t>(i - d));
    m_presetsTableView->removeRowsAtIndexes({ i + 2 }, ui::TableView::Animation::Slide);
    adjustUI();
    adjustPresets();
}

// --- List

size_t VXSolvaneBatchOptionsViewController::numberOfRowsInTableView(ui::TableView&)
{
    return m_defaultPresets.size() + m_userPresets.size() + 2;
}

ui::ViewPtr VXSolvaneBatchOptionsViewController::viewForRow(ui::TableView& table, size_t row)
{
    const bool section = rowIsForSection(row);
    const std::string& identifier = section ? kSectionCellId : kPresetCellId;
    auto cell = std::dynamic_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(table.makeViewWithIdentifier(identifier));
    if (!cell) {
        cell = VXSolvaneBatchOptionsPresetCellView::cellViewForSection(section);
        cell->setIdentifier(identifier);
    }
    if (section) {
        cell->setTitle(row == 0 ? "Default" : "User");
        return cell;
    }
    const auto all = allBatchOptionsPresets();
    const size_t index = presetIndexForRow(row);
    auto self = std::static_pointer_cast<VXSolvaneBatchOptionsViewController>(shared_from_this());
    cell->setDelegate(std::shared_ptr<VXSolvaneBatchOptionsPresetCellViewDelegate>(self));
    cell->setSelected(false, false);
    cell->setTitle(index < all.size() ? all[index]->name() : std::string());
    cell->setSelected(table.isRowSelected(row), m_editingPresetIndex != kNotFound && row == rowIndexForPreset(m_editingPresetIndex));
    return cell;
}

ui::TableRowViewPtr VXSolvaneBatchOptionsViewController::rowViewForRow(ui::TableView&, size_t)
{
    auto rowView = std::make_shared<VXSolvaneBatchOptionsPresetRowView>();
    rowView->setIdentifier(kRowViewId);
    return rowView;
}

std::optional<double> VXSolvaneBatchOptionsViewController::heightOfRow(ui::TableView&, size_t row)
{
    if (rowIsForSection(row))
        return kHeaderRowHeight;
    if (m_editingPresetIndex != kNotFound && row == rowIndexForPreset(m_editingPresetIndex))
        return kEditingRowHeight;
    return kPresetRowHeight;
}

bool VXSolvaneBatchOptionsViewController::shouldSelectRow(ui::TableView&, size_t row)
{
    const size_t index = presetIndexForRow(row);
    const auto all = allBatchOptionsPresets();
    if (index == kNotFound || index >= all.size() || m_editingPresetIndex != kNotFound) {
        adjustUI();
        return false;
    }
    m_selectedBatchPresetIdx = static_cast<uint8_t>(index);
    setBatchOptions(all[index]->copy());
    m_initialPresetSelected = false;
    adjustUI();
    adjustPresets();
    return true;
}

void VXSolvaneBatchOptionsViewController::selectionDidChange(ui::TableView&)
{
    syncCellSelection();
}

void VXSolvaneBatchOptionsViewController::syncCellSelection()
{
    m_presetsTableView->enumerateAvailableRowViews([&](ui::TableRowView& rowView, size_t row) {
        if (auto presetRow = dynamic_cast<VXSolvaneBatchOptionsPresetRowView*>(&rowView))
            presetRow->setRowSelected(m_presetsTableView->isRowSelected(row));
    });
}

std::shared_ptr<VXSolvaneBatchOptionsPresetCellView> VXSolvaneBatchOptionsViewController::presetCellAtRow(size_t row) const
{
    return std::dynamic_pointer_cast<VXSolvaneBatchOptionsPresetCellView>(m_presetsTableView->viewAtRow(row));
}

int64_t VXSolvaneBatchOptionsViewController::rowOfCell(const VXSolvaneBatchOptionsPresetCellView& cell) const
{
    for (size_t row : m_presetsTableView->rowsWithViews())
        if (m_presetsTableView->viewAtRow(row).get() == &cell)
            return static_cast<int64_t>(row);
    return -1;
}

// --- Naming in place

bool VXSolvaneBatchOptionsViewController::cellShouldEndEditing(VXSolvaneBatchOptionsPresetCellView& cell,
                                                               const std::string& title)
{
    const std::string trimmed = trimmingTrailingWhitespace(title);
    if (trimmed.empty()) {
        cell.setTitle(trimmed);
        return false;
    }
    // The name becomes the preset's file name: nothing that reads as a path or a hidden
    // file, and not the name kept for the last run's options.
    if (!isAcceptablePresetName(trimmed) || trimmed == VXBOLastUsedPresetName)
        return false;
    const int64_t row = rowOfCell(cell);
    if (row < 0)
        return true;
    const size_t d = m_defaultPresets.size();
    for (size_t i = 0; i < m_userPresets.size(); ++i)
        if (d + i != m_editingPresetIndex && m_userPresets[i]->name() == trimmed) {
            cell.setTitle(trimmed);
            return false;
        }
    return true;
}

void VXSolvaneBatchOptionsViewController::cellDidEndEditing(VXSolvaneBatchOptionsPresetCellView& cell, const std::string& title)
{
    const int64_t row = rowOfCell(cell);
    if (row < 0)
        return;
    const size_t index = presetIndexForRow(static_cast<size_t>(row));
    const size_t d = m_defaultPresets.size();
    if (index == kNotFound || index < d || index >= d + m_userPresets.size())
        return;
    auto preset = m_userPresets[index - d];
    preset->setName(trimmingTrailingWhitespace(title));
    std::string error;
    const std::string path = saveBatchOptionsPreset(*preset, &error);
    m_editingPresetIndex = kNotFound;
    if (path.empty()) {
        // Not kept: the list shows only presets that are on disk.
        m_userPresets.erase(m_userPresets.begin() + static_cast<std::ptrdiff_t>(index - d));
        m_presetsTableView->removeRowsAtIndexes({ static_cast<size_t>(row) }, ui::TableView::Animation::Slide);
        batchOptions()->setName({});
        adjustPresets();
        showPresetAlert(VXSLocalization::localizedStringForKey("The preset could not be saved."), error);
        return;
    }
    m_presetPaths[preset.get()] = path;
    m_selectedBatchPresetIdx = static_cast<uint8_t>(index);
    setBatchOptions(preset->copy());
    m_presetsTableView->selectRowIndexes({ static_cast<size_t>(row) }, false);
    m_presetsTableView->noteHeightOfRowsWithIndexesChanged({ static_cast<size_t>(row) });
    m_presetsTableView->reloadDataForRowIndexes({ static_cast<size_t>(row) });
    syncCellSelection();
    m_initialPresetSelected = true;
    adjustPresets();
    m_removePresetButton->setEnabled(true);
}
