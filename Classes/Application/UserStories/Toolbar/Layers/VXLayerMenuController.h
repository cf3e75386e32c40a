#pragma once

#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "Object.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXLayerListProtocol;
class VXMainModelProtocol;

// Posted with the layer to rename as object; that layer's row starts editing its name.
extern const std::string VXLayerShouldBeRenamedNotification;

// What the layer menus need of the document beyond VXMainModelProtocol; a document that
// adopts it gets rasterizing and the mask submenu.
class VXLayerDocumentCommandsProtocol {
public:
    virtual ~VXLayerDocumentCommandsProtocol() = default;
    virtual void rasterizeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) = 0;
    virtual ui::MenuPtr editMaskMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type) = 0;
};

// Builds every menu that acts on layers (the layer menu, the add-layer menu, the header's
// layers menu, the blend-mode menu) in the main-menu style (type 0) or the popover style
// (type 1), and carries out their commands: adding adjustment and image layers, merging and
// stamping under one named history step, and the checks that enable the items.
class VXLayerMenuController : public base::Object, public ui::MenuItemTarget {
public:
    static constexpr int64_t kImageMappingTag = 4709;

    // The document's one controller, made on first use (the document's layerMenuController).
    static std::shared_ptr<VXLayerMenuController> controllerForDocument(const std::shared_ptr<VXMainModelProtocol>& model);

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) { m_mainModel = model; }
    std::shared_ptr<VXLayerListProtocol> layerListInstance() const { return m_layerList.lock(); }
    void setLayerListInstance(const std::shared_ptr<VXLayerListProtocol>& list) { m_layerList = list; }
    // The layer of the layer menu built last.
    std::shared_ptr<VXImageLayerProtocol> layer() const { return m_layer.lock(); }

    ui::MenuPtr contextMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { return contextMenuForLayer(layer, 1); }
    ui::MenuPtr menuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { return contextMenuForLayer(layer, 0); }
    ui::MenuPtr contextMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type);
    ui::MenuItemPtr texturMappingItemWithLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type);
    ui::MenuPtr addLayerContextMenu();
    ui::MenuPtr layersMenu();
    static ui::MenuPtr blendModeMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer,
                                             const base::ObjectPtr& target, bool includeDelimeters)
    {
        return blendModeMenuForLayer(layer, target, includeDelimeters, 1);
    }
    static ui::MenuPtr blendModeMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer,
                                             const base::ObjectPtr& target, bool includeDelimeters, int type);
    static void removeRepresentedObjectsFromMenu(const ui::MenuPtr& menu);
    static void removeLinksToLayer();
    static void selectCustomTexture(std::function<std::shared_ptr<VXImageLayerProtocol>()> layer);

    // Commands.
    void addAdjustmentLayerAction() { addAdjustmentLayerActionShowEffectListController(true); }
    void addAdjustmentLayerActionShowEffectListController(bool show);
    void addCustomTextureAction();
    // The image layer from a chosen file (the part after the file choice), above the active
    // layer, as one undo step. The layer is named layerName (the file's name without its
    // extension when empty); finished(added) runs once, after the layer was added or refused.
    void addImageLayerFromFile(const std::string& path, const std::string& layerName = {},
                               std::function<void(bool added)> finished = {});
    // 0 merge all, 1 merge visible, 2 stamp into a new layer.
    void mergeLayersWithLeaveState(unsigned state);
    // The layer indexes a merge of the state acts on.
    std::set<size_t> mergeIndexesForState(unsigned state) const;
    // The history step name of a merge of the state.
    static std::string historyNameForMergeState(unsigned state);
    // What the interface tells a user who reaches the most layers a photo can have: the tip
    // of the add button and of the items that add a layer, and the alert of a refused one.
    static std::string layerLimitText();
    // Sets the layer-limit tip on an item that adds a layer while the processor takes no
    // more layers, and takes it away otherwise.
    static void setLayerLimitToolTip(const ui::MenuItem& item, const VXImageProcessorProtocol* processor);
    void menuItemBlendPressed(ui::MenuItem& item);

    bool validModeForLayersMenuItem() const;
    bool validateMergeAllLayersItem() const;
    bool validateDeleteLayerItem() const { return validateMergeAllLayersItem(); }
    bool validateMergeVisibleLayersItem() const;

    // ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    ui::MenuItemPtr menuItem(const std::string& title, const std::string& action, int type);
    std::shared_ptr<VXImageLayerProtocol> layerOf(const ui::MenuItem& item) const;

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::weak_ptr<VXLayerListProtocol> m_layerList;
    std::weak_ptr<VXImageLayerProtocol> m_layer;
};
