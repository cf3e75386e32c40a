// The document's commands on one layer's mask, rasterizing, and the validation of every
// menu item whose target is the document.

#include "Application/Document/VXDocument.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Log.h"
#include "Modal/Alert.h"
#include "VXAbstractMenuItem.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <set>

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

// Invert Mask's key, the one key the mask menu carries.
constexpr const char* kInvertMaskKey = "i";
constexpr uint64_t kInvertMaskModifiers = ui::ModifierFlags::Command;

std::shared_ptr<VXImageLayerProtocol> layerOf(const ui::MenuItem& item)
{
    return std::dynamic_pointer_cast<VXImageLayerProtocol>(item.representedObject());
}

std::optional<size_t> indexIn(const std::vector<std::shared_ptr<VXImageLayerProtocol>>& layers,
                              const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end())
        return std::nullopt;
    return static_cast<size_t>(it - layers.begin());
}

const std::set<std::string>& maskActions()
{
    static const std::set<std::string> actions {
        "enableDisableMask:", "showMask:", "createLuminosityMask:", "clearMask:", "invertMask:", "fillMask:",
        "copyMask:", "pasteMask:", "deleteMask:", "feather:", "density:", "showMaskAsGrayscale:", "showMaskAsOverlay:",
    };
    return actions;
}

} // namespace

std::shared_ptr<VXLayerMenuController> VXDocument::layerMenuController()
{
    return VXLayerMenuController::controllerForDocument(self<VXDocument>());
}

// --- The mask menu

ui::MenuPtr VXDocument::editMaskMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type)
{
    if (type != 0 && type != 1) {
        VXLogError("Could you please implement other cases");
        return nullptr;
    }
    ui::MenuPtr menu;
    if (type == 0) {
        menu = VXMenu::create();
    } else {
        auto popover = std::make_shared<VXQSuperMenu>();
        QWCommon::setupMenuWithBrightStyle(popover);
        menu = popover;
    }
    auto target = self<VXDocument>();
    // The menu-item factory: localized title, no key equivalent, the document as target.
    auto item = [&](const std::string& title, const std::string& action) {
        ui::MenuItemPtr made;
        if (type == 0)
            made = VXAbstractMenuItem::create(title, action, "");
        else
            made = std::make_shared<VXQSuperMenuItem>(localized(title), action, "");
        made->setTarget(target);
        made->setRepresentedObject(layer);
        menu->addItem(made);
        return made;
    };
    auto separator = [&] {
        ui::MenuItemPtr made = type == 0 ? ui::MenuItem::separatorItem() : VXSuperMenuItem::separatorItem();
        made->setRepresentedObject(layer);
        menu->addItem(made);
    };
    item("Enable/Disable Mask", "enableDisableMask:");
    separator();
    item("Show Mask", "showMask:");
    separator();
    item("Create Luminosity Mask", "createLuminosityMask:");
    separator();
    item("Clear Mask", "clearMask:");
    auto invert = item("Invert Mask", "invertMask:");
    invert->setKeyEquivalent(kInvertMaskKey);
    invert->setKeyEquivalentModifierMask(kInvertMaskModifiers);
    item("Fill Mask", "fillMask:");
    separator();
    item("Copy Mask", "copyMask:");
    item("Paste Mask", "pasteMask:");
    separator();
    item("Delete Mask", "deleteMask:");
    return menu;
}

bool VXDocument::isEditMaskMenuKeyEquivalent(const ui::Event& event)
{
    static const ui::MenuItemPtr invert = [] {
        auto item = ui::MenuItem::create({}, {}, kInvertMaskKey);
        item->setKeyEquivalentModifierMask(kInvertMaskModifiers);
        return item;
    }();
    return invert->matchesKeyEquivalent(event);
}

// --- Mask actions

void VXDocument::enableDisableMask(ui::MenuItem& sender)
{
    if (auto layer = layerOf(sender))
        layer->setMaskEnabled(!layer->maskEnabled());
}

void VXDocument::showMask(ui::MenuItem&)
{
    auto state = appState();
    auto settings = state ? state->brushSettings() : nullptr;
    if (settings)
        settings->setShowMask(!settings->showMask());
}

void VXDocument::clearMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->clearMaskWithNextDelete(false);
}

void VXDocument::invertMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->invertMask();
}

void VXDocument::fillMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->fillMask();
}

void VXDocument::copyMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    if (layer && m_imageProcessor)
        m_imageProcessor->copyMaskFromLayer(layer);
}

void VXDocument::pasteMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    if (layer && m_imageProcessor)
        m_imageProcessor->pasteMaskToLayer(layer);
}

void VXDocument::deleteMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    auto mask = layer ? layer->mask() : nullptr;
    if (!mask)
        return;
    mask->clearMaskWithNextDelete(true);
    mask->finishDrawing();
    std::weak_ptr<VXLayerMaskProtocol> weakMask = mask;
    layer->applyMask(nullptr, [weakMask] {
        if (auto mask = weakMask.lock())
            mask->updateMaskDeleted(true);
    });
}

// --- Position path

std::optional<std::vector<size_t>> VXDocument::indexPathForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) const
{
    if (!layer || !m_imageProcessor)
        return std::nullopt;
    std::vector<size_t> path;
    auto current = layer;
    // A tree deeper than this is not one the engine builds: refuse it rather than loop.
    for (int depth = 0; depth < 64; ++depth) {
        auto parent = current->parentLayer();
        if (!parent) {
            auto index = indexIn(m_imageProcessor->layers(), current);
            if (!index)
                return std::nullopt;
            path.push_back(*index);
            return path;
        }
        auto index = indexIn(parent->subLayers(), current);
        if (!index)
            return std::nullopt;
        path.push_back(*index);
        current = parent;
    }
    return std::nullopt;
}

// --- Luminosity mask

void VXDocument::createLuminosityMask(ui::MenuItem& sender)
{
    auto layer = layerOf(sender);
    auto path = indexPathForLayer(layer);
    auto state = appState();
    auto window = state ? state->currentWindow() : nullptr;
    if (!layer || !path || path->empty() || !window || !m_imageProcessor)
        return;
    QWCommon::sendEditImageGAEventEditPanelWithAction(std::string("Create Luminosity Mask"), std::nullopt);
    VXProgress::beginProgressForWindow(
        window, VXSBundle::vxServicesBundle().localizedStringForKey("Creating Luminosity Mask...", ""));
    std::weak_ptr<VXDocument> weak = self<VXDocument>();
    std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
    const std::vector<size_t> indexPath = *path;
    m_imageProcessor->obtainCopyAndDisableShowMask(true, [weak, weakLayer, window, indexPath](auto copy) {
        auto doc = weak.lock();
        if (!doc || !copy) {
            VXProgress::endProgressForWindow(window);
            return;
        }
        doc->m_createLuminosityMaskProcessor = copy;
        // The copy shows the picture as it looks at the chosen layer: everything above it
        // at each level of its path is off.
        const auto& top = copy->layers();
        size_t topIndex = indexPath.back();
        for (size_t i = topIndex + 1; i < top.size(); ++i)
            top[i]->setEnabled(false);
        std::shared_ptr<VXImageLayerProtocol> level = topIndex < top.size() ? top[topIndex] : nullptr;
        for (size_t k = indexPath.size() - 1; k-- > 0 && level;) {
            const auto& subLayers = level->subLayers();
            for (size_t i = indexPath[k] + 1; i < subLayers.size(); ++i)
                subLayers[i]->setEnabled(false);
            level = indexPath[k] < subLayers.size() ? subLayers[indexPath[k]] : nullptr;
        }
        copy->obtainLuminosityMask([weak, weakLayer, window](std::shared_ptr<VXLayerMaskProtocol> mask) {
            auto doc = weak.lock();
            auto layer = weakLayer.lock();
            if (!doc || !layer || !mask) {
                VXProgress::endProgressForWindow(window);
                return;
            }
            if (auto history = doc->historyManager())
                history->registerHistoryWithActionName(localized("Luminosity Mask: Created"));
            layer->applyMask(mask, [window] { VXProgress::endProgressForWindow(window); });
        });
    });
}

// --- Rasterize

void VXDocument::rasterizeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto processor = m_imageProcessor;
    auto index = processor && layer ? indexIn(processor->layers(), layer) : std::nullopt;
    auto history = historyManager();
    if (!index || !history)
        return;
    const int levelBefore = history->currentLevelOfHistory();
    history->registerHistoryWithActionName(localized("Layer: Rasterize"));
    history->setDisableHistoryRegistration(true);
    auto state = appState();
    auto window = state ? state->currentWindow() : nullptr;
    VXProgress::beginProgressForWindow(window, localized("Rasterize..."));
    std::weak_ptr<VXHistoryManager> weakHistory = history;
    processor->mergeLayersWithIndexes({ *index }, false, [weakHistory, window, levelBefore] {
        VXProgress::endProgressForWindow(window);
        auto history = weakHistory.lock();
        if (!history)
            return;
        history->setDisableHistoryRegistration(false);
        // Everything the rasterize changed is one step, made now rather than folded into
        // whatever the user does next.
        history->saveCurrentSatateIfNeaded();
        if (history->currentLevelOfHistory() != levelBefore)
            return;
        // Nothing changed: the name must not stick to the next, unrelated step, and the
        // user learns that the layer stayed as it was.
        history->registerHistoryWithActionName("");
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(localized("The layer could not be rasterized."));
        alert->addButtonWithTitle(localized("OK"));
        alert->runModal();
    });
}

// --- Validation

bool VXDocument::isGradientOrRadial()
{
    auto state = appState();
    return state && state->isCurrentMode(modeArray({ kVXModeGradient, kVXModeRadialGradient }));
}

bool VXDocument::validModeForMaskMenu()
{
    auto state = appState();
    return state && state->isCurrentMode(modeArray({ kVXModeMain, kVXModeBrush }));
}

bool VXDocument::validModeForClearMaskMenuItem()
{
    auto state = appState();
    return state && state->isCurrentMode(modeArray({ kVXModeMain, kVXModeBrush, kVXModeErase }));
}

bool VXDocument::validateMenuItem(const ui::MenuItem& item)
{
    const std::string& action = item.action();
    auto state = appState();
    auto layer = layerOf(item);
    const bool layerHasMask = layer && layer->hasMask();
    if (action == "enableDisableMask:")
        return validModeForMaskMenu() && layerHasMask;
    if (action == "showMask:") {
        auto settings = state ? state->brushSettings() : nullptr;
        // The title follows the overlay (a popover item's label is its title).
        const_cast<ui::MenuItem&>(item).setTitle(localized(settings && settings->showMask() ? "Hide Mask" : "Show Mask"));
        return state && state->isCurrentMode(modeArray({ kVXModeBrush, kVXModeGradient, kVXModeRadialGradient }));
    }
    if (action == "createLuminosityMask:")
        return validModeForMaskMenu();
    if (action == "clearMask:")
        return validModeForClearMaskMenuItem() && !isGradientOrRadial();
    if (action == "invertMask:" || action == "fillMask:")
        return validModeForMaskMenu();
    if (action == "copyMask:") {
        auto source = layer;
        if (!source && m_imageProcessor)
            source = m_imageProcessor->editedLayer() ? m_imageProcessor->editedLayer() : m_imageProcessor->activeLayer();
        return validModeForMaskMenu() && source && source->hasMask();
    }
    if (action == "pasteMask:")
        return validModeForMaskMenu() && m_imageProcessor && m_imageProcessor->canReadMaskFromPasteboard();
    if (action == "deleteMask:")
        return validModeForMaskMenu() && layerHasMask;
    if (action == "export:")
        return state && state->isCurrentMode(modeArray({ kVXModeMain, kVXModeBrush }));
    return !(state && state->isCurrentMode(modeArray({ kVXModeWelcomeScreen, kVXModeOnboarding })));
}

bool VXDocument::respondsToMenuAction(const std::string& action) const
{
    return maskActions().count(action) > 0 || action == "export:" || action == "printDocument:"
        || action == "saveDocument:" || action == "saveDocumentAs:" || action == "launchPlugin:"
        || action == "installPlugins:";
}

void VXDocument::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == "enableDisableMask:")
        enableDisableMask(sender);
    else if (action == "showMask:")
        showMask(sender);
    else if (action == "createLuminosityMask:")
        createLuminosityMask(sender);
    else if (action == "clearMask:")
        clearMask(sender);
    else if (action == "invertMask:")
        invertMask(sender);
    else if (action == "fillMask:")
        fillMask(sender);
    else if (action == "copyMask:")
        copyMask(sender);
    else if (action == "pasteMask:")
        pasteMask(sender);
    else if (action == "deleteMask:")
        deleteMask(sender);
    else if (action == "export:")
        exportDocument(sender.self<ui::MenuItem>());
    else if (action == "printDocument:")
        printDocument(sender.self<ui::MenuItem>());
    else if (action == "saveDocument:")
        saveDocument(sender.self<ui::MenuItem>());
    else if (action == "saveDocumentAs:")
        saveDocumentAs(sender.self<ui::MenuItem>());
    else if (action == "launchPlugin:")
        launchPlugin(sender);
    else if (action == "installPlugins:")
        installPlugins(sender.self<ui::MenuItem>());
    // feather:, density:, showMaskAsGrayscale: and showMaskAsOverlay: do nothing.
}
