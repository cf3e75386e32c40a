#pragma once

#include "AffineTransform.h"
#include "Geometry.h"
#include "Object.h"
#include "Value.h"
#include "VXBlendMode.h"
#include "VXImageEffectProtocol.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXImageProcessorProtocol;
class VXLayerMaskProtocol;
class VXMaskProtocol;
class VXImageProtocol;
class VXWorkspace;
class VXNCropDescription;

// A layer of the processor's stack, or a filter inside a layer: both are layers. A layer
// (image or adjustment) carries filters (`subLayers`), bottom to top; a filter carries
// effects. Each has a name, enablement, an amount (0..1), a blend mode and a mask.
// Every change announces itself on the main thread and marks the processor's state changed.
class VXImageLayerProtocol : public base::Object {
public:
    // Identity and appearance.
    virtual const std::string& name() const = 0;
    virtual void setName(const std::string& name) = 0;
    // The catalogue identifier of a filter (empty for a layer).
    virtual const std::string& identifier() const = 0;
    virtual const std::string& uuid() const = 0;
    virtual bool isEnabled() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual double amount() const = 0;
    virtual void setAmount(double amount) = 0;
    virtual std::shared_ptr<VXBlendMode> blendMode() const = 0;
    virtual void setBlendMode(const std::shared_ptr<VXBlendMode>& mode) = 0;
    virtual bool blendModeModified() const = 0;
    virtual void setBlendModeModified(bool modified) = 0;
    virtual bool isAdjustmentLayer() const = 0;
    virtual void setIsAdjustmentLayer(bool flag) = 0;
    // Whether this layer is its processor's active layer or lies under it (a filter: as its layer).
    virtual bool isActive() const = 0;

    // Filters of a layer.
    virtual const std::vector<std::shared_ptr<VXImageLayerProtocol>>& subLayers() const = 0;
    virtual void addLayer(const std::shared_ptr<VXImageLayerProtocol>& filter) = 0;
    virtual void insertLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t index) = 0;
    virtual void removeLayer(const std::shared_ptr<VXImageLayerProtocol>& filter) = 0;
    virtual void moveLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t toIndex) = 0;
    // Every filter's effects back to their defaults.
    virtual void resetAdjustmentLayers() = 0;

    // Effects of a filter (a layer may hold effects directly, too).
    virtual const std::vector<std::shared_ptr<VXImageEffectProtocol>>& effects() const = 0;
    virtual void addEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) = 0;
    virtual void removeEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) = 0;
    virtual void resetEffects() = 0;

    // Where the layer is.
    virtual std::shared_ptr<VXImageProcessorProtocol> processor() const = 0;
    virtual std::shared_ptr<VXImageLayerProtocol> parentLayer() const = 0;
    // True for this layer and for any filter inside it.
    virtual bool isEqualToLayerOrItsAncestors(const std::shared_ptr<VXImageLayerProtocol>& layer) const = 0;

    // Masks (painted, gradient and luminosity coverage).
    virtual std::shared_ptr<VXLayerMaskProtocol> mask() const = 0;
    virtual bool hasMask() const = 0;
    virtual bool maskEnabled() const = 0;
    virtual void setMaskEnabled(bool enabled) = 0;
    virtual bool isMaskEmpty() const = 0;
    // Gives the layer a mask (nullptr removes it); the callback runs once on the main thread.
    virtual void applyMask(const std::shared_ptr<VXMaskProtocol>& mask, std::function<void()> callback) = 0;

    // Texture of an image layer. The completion is called once (success, failure code).
    virtual void setTextureFromURL(const std::string& path, std::function<void(bool, int)> completion) = 0;
    virtual void setTextureFromURL(const std::string& path, bool applyOriginalOrientation,
                                   std::function<void(bool, int)> completion) = 0;
    virtual void deleteTexture() = 0;
    virtual int textureScaleMode() const = 0; // 1 fill, 2 scale to fit, 3 fit
    virtual void setTextureScaleMode(int mode) = 0;

    // Placement of an image layer on the canvas.
    virtual gfx::Size imageSize() const = 0;
    virtual gfx::AffineTransform affineTransform() const = 0;
    // The crop the layer is shown under (its processor's); nullptr when uncropped. Its
    // appropriateAffineTransform takes the layer's canvas coordinates into the cropped frame.
    virtual std::shared_ptr<VXNCropDescription> cropDescription() const { return nullptr; }
    virtual void setAffineTransform(const gfx::AffineTransform& transform) = 0;

    // Preview of this layer alone, fitted to size; the block is called once on the main thread.
    // The layer's mask over a region of the cropped picture at size pixels, its coverage as
    // the alpha of white, delivered once on the main thread; without a mask: nothing, or
    // (returnFilledIfMaskAbsent) a fully covering picture.
    virtual void obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                        std::function<void(std::shared_ptr<VXImageProtocol>)> completionHandler,
                                        bool returnFilledIfMaskAbsent) = 0;
    virtual void imageLayerPreviewFitToSize(const gfx::Size& size,
                                            std::function<void(std::shared_ptr<VXImageProtocol>)> completionBlock) = 0;

    // Workspace (a saved set of filters) the layer follows; nullptr when none.
    virtual std::shared_ptr<VXWorkspace> workspace() const = 0;
    virtual void setWorkspace(const std::shared_ptr<VXWorkspace>& workspace) = 0;
    // The layer's filters as a serialized preset dictionary.
    virtual base::Value serialize() const = 0;
    // A texture kept in the history's resources, by file name.
    virtual const std::string& historyTextureName() const = 0;
    virtual void setHistoryTextureName(const std::string& name) = 0;
    // Preset the layer's filters came from.
    virtual const std::string& presetUUID() const = 0;
    virtual void setPresetUUID(const std::string& uuid) = 0;
    // Replaces the filters as a whole and marks them with the preset they came from, as one
    // change (one history step that keeps the preset identifier).
    virtual void replaceLayersWithPresetLayers(const std::vector<std::shared_ptr<VXImageLayerProtocol>>& filters,
                                               const std::string& presetUUID)
    {
        const auto old = subLayers();
        setPresetUUID(presetUUID);
        for (const auto& filter : old)
            removeLayer(filter);
        for (const auto& filter : filters)
            addLayer(filter);
        setPresetUUID(presetUUID);
    }
};
