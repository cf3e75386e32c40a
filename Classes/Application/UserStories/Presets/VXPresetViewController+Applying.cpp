// Applying presets to the active layer, the amount, favourites, updating a preset, and
// keeping the strip's marked preset in step with the active layer.
#include "VXPresetViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Presets/VXPresetCollectionView.h"
#include "Application/UserStories/Presets/VXPresetGroupSelectionController.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Common/QWCommon.h"
#include "Common/VXImageCache.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXHistoryManager+ActionType.h"

#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSolvaneSliderView.h"
#include "VXStatistics.h"

#include <algorithm>
#include <cmath>

namespace {

// The preset keeps its amount as a float: a layer amount that went through it may differ
// from the layer's own by that rounding, which must not count as a change of the layer.
bool sameAmount(double a, double b) { return std::fabs(a - b) < 1e-6; }

double sliderValue(const VXPresetCellController& cell, double fallback)
{
    auto slider = cell.amountSliderView.lock();
    return slider && slider->slider() ? slider->slider()->doubleValue() : fallback;
}

} // namespace

// --- Applying

void VXPresetViewController::selectionDidChange(ui::CollectionView& view)
{
    if (view.selectionIndexPaths().empty())
        return;
    applyPresetAtIndex(view.selectionIndexPaths().begin()->item);
}

void VXPresetViewController::applyPresetAtIndex(size_t index)
{
    if (index >= m_presets.size())
        return;
    const PresetRef preset = m_presets[index];
    if (!preset || (m_selectedPresetUUID && *m_selectedPresetUUID == preset->uuid()))
        return;
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (!layer)
        return;
    auto model = mainModel();
    auto history = model ? model->historyManager() : nullptr;

    unpushVisibleCells();
    m_selectedPresetUUID = preset->uuid();

    VXStatistics::presetAppliedWithName(preset->name(), preset->groupIdentifier());
    QWCommon::sendEditImageGAEventWithCategory("Presets Panel", "Preset Selected", preset->name());

    base::Value info = base::Value::Dictionary();
    info.set(kVXHistoryEventNameKey, preset->name());
    registerHistoryWithActionType(history, kVXHistoryActionPresetActivated, info);
    // Replacing the filters and setting the amount are several changes of the engine's
    // state; the user made one edit, so they become one step, named as registered.
    const bool folding = history && history->startTemporaryHistoryMode();
    VXPresetHelpers::installLayersCreatedWithPreset(preset, p);
    // The layer follows no workspace any more. Unlinked only once the preset's filters are
    // on it: a layer left without filters for a moment is linked to the empty workspace
    // again by the filter list.
    layer->setWorkspace(nullptr);
    if (auto cell = cellAtIndex(index)) {
        layer->setAmount(sliderValue(*cell, layer->amount()));
        cell->setPushed(true);
    }
    if (folding)
        history->applyTemporaryHistory();
    if (m_collectionView)
        m_collectionView->scrollPresetAtIndexPathToVisible({ 0, index });
}

// --- Amount

double VXPresetViewController::presetCellOpacityDidSet(VXPresetCellController& cell, bool flag)
{
    auto preset = cell.representedObject();
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (!layer)
        return preset ? preset->amount() : 1.0;
    if (!preset)
        return layer->amount();
    if (flag) {
        const double amount = preset->amount();
        if (!sameAmount(amount, layer->amount()))
            layer->setAmount(amount);
        return layer->amount();
    }
    preset->setAmount(static_cast<float>(layer->amount()));
    return layer->amount();
}

void VXPresetViewController::presetCellOpacityDidChange(VXPresetCellController& cell, double value, bool lastChange)
{
    auto preset = cell.representedObject();
    if (lastChange && preset)
        VXStatistics::presetAmoundChanged(static_cast<float>(value), preset->name(), preset->groupIdentifier());
    auto p = processor();
    if (auto layer = p ? p->activeLayer() : nullptr)
        layer->setAmount(value);
    if (preset)
        preset->setAmount(static_cast<float>(value));
    if (lastChange) {
        auto model = mainModel();
        if (auto history = model ? model->historyManager() : nullptr)
            history->endCoalescing();
    }
}

void VXPresetViewController::layerAmountDidChange()
{
    if (!m_collectionView || m_collectionView->selectionIndexPaths().empty())
        return;
    auto layer = activeLayer();
    if (!layer)
        return;
    const size_t item = m_collectionView->selectionIndexPaths().rbegin()->item;
    if (auto cell = cellAtIndex(item)) {
        if (auto slider = cell->amountSliderView.lock())
            slider->setObjectValue(base::Value(layer->amount()));
        if (auto preset = cell->representedObject())
            preset->setAmount(static_cast<float>(layer->amount()));
    }
}

void VXPresetViewController::cellRemapped(const std::shared_ptr<VXPresetCellController>& cell)
{
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (!layer || !cell)
        return;
    const double value = sliderValue(*cell, layer->amount());
    if (!sameAmount(value, layer->amount()))
        layer->setAmount(value);
    cell->setPushed(true);
}

// --- Favourites and update

void VXPresetViewController::presetCellFavoriteDidClick(VXPresetCellController& cell, bool flag)
{
    auto preset = cell.representedObject();
    if (!preset)
        return;
    const bool favoriteGroup = m_presetGroupIndex == VXPresetGroupSelectionController::kFavoriteIndex;
    if (flag || !favoriteGroup) {
        preset->setIsFavorite(flag);
    } else {
        m_presets.erase(std::remove(m_presets.begin(), m_presets.end(), preset), m_presets.end());
        preset->setIsFavorite(false);
    }
    VXPresetService::setFavorite(flag, preset->uuid());
    if (!favoriteGroup)
        return;
    // The cell still finishes its own click after this returns: the strip is rebuilt on
    // the next pass, so that the clicked cell is not handed out again in the middle of it.
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    base::RunLoop::main().post([weakSelf] {
        auto panel = weakSelf.lock();
        if (!panel || panel->m_presetGroupIndex != VXPresetGroupSelectionController::kFavoriteIndex)
            return;
        if (panel->m_collectionView)
            panel->withoutGridDelegate([&] { panel->m_collectionView->deselectAll(); });
        panel->refill(VXPresetGroupSelectionController::kFavoriteIndex);
        panel->bringSelectionInLine();
    });
}

void VXPresetViewController::presetCellUpdateClicked(VXPresetCellController& cell)
{
    auto preset = cell.representedObject();
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (!preset || !layer)
        return;
    unpushVisibleCells();
    cell.setPushed(true);
    preset->setLayersInfo(layer->serialize());
    // The layer gets back the filters it already shows: no edit of its own for the history.
    auto model = mainModel();
    auto history = model ? model->historyManager() : nullptr;
    const bool wasDisabled = history && history->disableHistoryRegistration();
    if (history)
        history->setDisableHistoryRegistration(true);
    VXPresetHelpers::installLayersCreatedWithPreset(preset, p);
    if (history)
        history->setDisableHistoryRegistration(wasDisabled);
    m_selectedPresetUUID = preset->uuid();
    VXPresetService::updatePreset(preset);
    VXImageCache::globalCache()->removeCacheForKey(VXThumbnailManager::cacheKeyForPreset(preset, p));
    requestThumbnail(std::static_pointer_cast<VXPresetCellController>(cell.shared_from_this()));
}

// --- Selection tracking

void VXPresetViewController::unpushVisibleCells()
{
    if (!m_collectionView)
        return;
    for (const auto& path : m_collectionView->indexPathsForVisibleItems())
        if (auto cell = cellAtIndex(path.item))
            cell->setPushed(false);
}

void VXPresetViewController::resetSelection()
{
    m_selectedPresetUUID.reset();
    unpushVisibleCells();
    // A grid that still selected the item would take a click on it for no change.
    if (m_collectionView)
        withoutGridDelegate([&] { m_collectionView->deselectAll(); });
}

void VXPresetViewController::selectPreset(const PresetRef& preset)
{
    if (!preset || (m_selectedPresetUUID && *m_selectedPresetUUID == preset->uuid()))
        return;
    m_selectedPresetUUID = preset->uuid();
    if (!m_collectionView)
        return;
    // The layer active in the engine now: pushing a cell reads and writes its amount, while
    // the panel may still hold the layer a step through the history has just replaced.
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    for (const auto& path : m_collectionView->indexPathsForVisibleItems()) {
        auto cell = cellAtIndex(path.item);
        if (!cell)
            continue;
        auto shown = cell->representedObject();
        const bool associated = shown && shown->isAssociatedWithUUID(*m_selectedPresetUUID);
        // The cell shows the layer's amount; pushing must not move the layer to the amount
        // the strip's copy of the preset remembered.
        if (associated && layer && layer->presetUUID() == shown->uuid())
            shown->setAmount(static_cast<float>(layer->amount()));
        cell->setPushed(associated);
    }
}

std::optional<size_t> VXPresetViewController::indexOfPreset(const VXPresetModelProtocol& preset) const
{
    for (size_t i = 0; i < m_presets.size(); ++i)
        if (m_presets[i] && m_presets[i]->uuid() == preset.uuid())
            return i;
    return std::nullopt;
}

void VXPresetViewController::withoutGridDelegate(const std::function<void()>& work)
{
    if (!m_collectionView) {
        work();
        return;
    }
    m_collectionView->setDelegate(nullptr);
    work();
    m_collectionView->setDelegate(self());
}

void VXPresetViewController::thumbnailManagerDidFinishUpdate(VXThumbnailManager&)
{
    ++m_finishedThumbnailUpdates;
    bringSelectionInLine();
}

void VXPresetViewController::bringSelectionInLine()
{
    if (!m_collectionView)
        return;
    auto layer = activeLayer();
    const std::string layerUUID = layer ? layer->presetUUID() : std::string();
    // Cells handed out by the reload take the layer's amount for its preset.
    if (layer && !layerUUID.empty())
        for (const auto& preset : m_presets)
            if (preset && preset->uuid() == layerUUID)
                preset->setAmount(static_cast<float>(layer->amount()));
    withoutGridDelegate([&] { m_collectionView->reloadData(); });
    const bool differs = m_selectedPresetUUID.value_or(std::string()) != layerUUID;
    std::optional<std::string> old = m_selectedPresetUUID;
    const auto& selection = m_collectionView->selectionIndexPaths();
    const bool selectionElsewhere = !selection.empty()
        && (selection.begin()->item >= m_presets.size() || m_presets[selection.begin()->item]->uuid() != layerUUID);
    if (differs || selectionElsewhere) {
        withoutGridDelegate([&] { m_collectionView->deselectAll(); });
        if (layerUUID.empty())
            m_selectedPresetUUID.reset();
        else
            m_selectedPresetUUID = layerUUID;
    }
    bool unmarked = !differs || !old;
    bool marked = layerUUID.empty();
    for (size_t i = 0; i < m_presets.size() && !(unmarked && marked); ++i) {
        const auto& preset = m_presets[i];
        if (!preset)
            continue;
        if (!unmarked && preset->uuid() == *old) {
            if (auto cell = cellAtIndex(i))
                cell->setPushed(false);
            unmarked = true;
        }
        if (!marked && preset->uuid() == layerUUID) {
            preset->setAmount(static_cast<float>(layer->amount()));
            withoutGridDelegate([&] {
                m_collectionView->selectItemsAtIndexPaths({ ui::IndexPath { 0, i } });
                m_collectionView->scrollPresetAtIndexPathToVisible({ 0, i });
            });
            if (auto cell = cellAtIndex(i))
                cell->setPushed(true);
            marked = true;
        }
    }
}

void VXPresetViewController::activeLayerDidChange()
{
    resetSelection();
    auto p = processor();
    auto layer = p ? p->activeLayer() : nullptr;
    if (layer && !layer->presetUUID().empty())
        selectPreset(VXPresetService::extractPresetWithUUID(layer->presetUUID()));
    observeLayersBelowActiveLayer();
    thumbnailManager()->updateThumbnails(true);
    setActiveLayer(layer);
}

void VXPresetViewController::layerPresetDidSet(const base::Notification& notification)
{
    auto layer = std::dynamic_pointer_cast<VXImageLayerProtocol>(notification.object);
    if (!layer || layer->presetUUID().empty())
        return;
    auto preset = notification.userInfo[kVXLayerPresetDidSetPresetKey].asObject<VXPresetModelProtocol>();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && state->needValidatePresetGroup()) {
        m_selectedPresetUUID = layer->presetUUID();
        auto chooser = presetGroupSelectionController();
        if (preset)
            chooser->selectGroup(preset->groupIdentifier());
        m_selectedGroupEnumItem = static_cast<uint64_t>(chooser->selectedIndex());
        setPresetGroupIndex(static_cast<int64_t>(m_selectedGroupEnumItem));
        return;
    }
    selectPreset(preset);
}

void VXPresetViewController::historyStateDidRestore(const base::Notification& notification)
{
    const base::Value& state = notification.userInfo[kVXHistoryStateKey];
    const std::string uuid = state.isDictionary() && state["presetUUID"].isString() ? state["presetUUID"].asString()
                                                                                      : std::string();
    if (uuid.empty()) {
        resetSelection();
        return;
    }
    auto preset = VXPresetService::extractPresetWithUUID(uuid);
    if (!preset) {
        resetSelection();
        return;
    }
    const double amount = state["amount"].isNumber() ? state["amount"].asDouble() : 1.0;
    preset->setAmount(static_cast<float>(amount));
    if (auto index = indexOfPreset(*preset))
        m_presets[*index]->setAmount(static_cast<float>(amount));
    selectPreset(preset);
}

// --- Layer tracking

void VXPresetViewController::setActiveLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto old = m_activeLayer.lock();
    if (layer != old) {
        if (old)
            for (const std::string* name : { &VXLayerPresetDidSet, &VXLayerPresetDidReset, &kVXImageLayerAmountDidChange,
                                             &kVXLayerDidChangeScaleTextureNotification })
                center.removeObserver(this, *name, old);
        m_activeLayer = layer;
        if (layer) {
            std::weak_ptr<VXPresetViewController> weakSelf = self();
            center.addObserver(this, VXLayerPresetDidSet, layer, [weakSelf](const base::Notification& n) {
                if (auto panel = weakSelf.lock())
                    panel->layerPresetDidSet(n);
            });
            center.addObserver(this, VXLayerPresetDidReset, layer, [weakSelf](const base::Notification&) {
                if (auto panel = weakSelf.lock())
                    panel->resetSelection();
            });
            center.addObserver(this, kVXImageLayerAmountDidChange, layer, [weakSelf](const base::Notification&) {
                if (auto panel = weakSelf.lock())
                    panel->layerAmountDidChange();
            });
            center.addObserver(this, kVXLayerDidChangeScaleTextureNotification, layer, [weakSelf](const base::Notification&) {
                if (auto panel = weakSelf.lock())
                    panel->thumbnailManager()->updateThumbnails(true);
            });
        }
    }
    auto p = processor();
    setTransformLayer(p ? p->getLastTextureLayer() : nullptr);
}

void VXPresetViewController::setTransformLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto old = m_transformLayer.lock();
    if (layer == old)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    if (old)
        center.removeObserver(this, kVXLayerDidChangeTransformNotification, old);
    m_transformLayer = layer;
    if (!layer)
        return;
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    center.addObserver(this, kVXLayerDidChangeTransformNotification, layer, [weakSelf](const base::Notification&) {
        if (auto panel = weakSelf.lock())
            panel->thumbnailManager()->updateThumbnails(true);
    });
}

void VXPresetViewController::observeLayersBelowActiveLayer()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXImageLayerEnableStateDidChange);
    auto p = processor();
    if (!p)
        return;
    auto active = p->activeLayer();
    std::weak_ptr<VXPresetViewController> weakSelf = self();
    for (const auto& layer : p->layers()) {
        if (!layer || layer == active)
            break;
        center.addObserver(this, kVXImageLayerEnableStateDidChange, layer, [weakSelf](const base::Notification&) {
            if (auto panel = weakSelf.lock())
                panel->thumbnailManager()->updateThumbnails(true);
        });
    }
}

// --- Thumbnail manager answers

bool VXPresetViewController::thumbnailManagerShouldDiscardPreviousUpdate(VXThumbnailManager&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state && !state->animating() && state->presetsVisible();
}

std::shared_ptr<VXImageProcessorProtocol> VXPresetViewController::thumbnailManagerWantsImageProcessor(VXThumbnailManager&)
{
    return processor();
}
