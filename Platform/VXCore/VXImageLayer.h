#pragma once

#include "VXImageLayerProtocol.h"

#include <mutex>

class VXLayerMask;
class VXLayerPixels;
namespace vxcore {
class MaskBuffer;
struct LayerPixelsRecipe;
}

// The engine's layer: a layer of the processor's stack or a filter inside a layer.
class VXImageLayer : public VXImageLayerProtocol {
public:
    enum class Role { Layer, Filter };

    static std::shared_ptr<VXImageLayer> createLayer(const std::string& name, bool isAdjustment);
    static std::shared_ptr<VXImageLayer> createFilter(const std::string& identifier, const std::string& name);

    const std::string& name() const override { return m_name; }
    void setName(const std::string& name) override;
    const std::string& identifier() const override { return m_identifier; }
    const std::string& uuid() const override { return m_uuid; }
    bool isEnabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override;
    double amount() const override { return m_amount; }
    void setAmount(double amount) override;
    std::shared_ptr<VXBlendMode> blendMode() const override { return m_blendMode; }
    void setBlendMode(const std::shared_ptr<VXBlendMode>& mode) override;
    bool blendModeModified() const override { return m_blendModeModified; }
    void setBlendModeModified(bool modified) override { m_blendModeModified = modified; }
    bool isAdjustmentLayer() const override { return m_isAdjustment; }
    void setIsAdjustmentLayer(bool flag) override;
    bool isActive() const override;

    const std::vector<std::shared_ptr<VXImageLayerProtocol>>& subLayers() const override { return m_subLayers; }
    void addLayer(const std::shared_ptr<VXImageLayerProtocol>& filter) override;
    void insertLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t index) override;
    void removeLayer(const std::shared_ptr<VXImageLayerProtocol>& filter) override;
    void moveLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t toIndex) override;
    void resetAdjustmentLayers() override;

    const std::vector<std::shared_ptr<VXImageEffectProtocol>>& effects() const override { return m_effects; }
    void addEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) override;
    void removeEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) override;
    void resetEffects() override;

    std::shared_ptr<VXImageProcessorProtocol> processor() const override;
    std::shared_ptr<VXImageLayerProtocol> parentLayer() const override { return m_parent.lock(); }
    bool isEqualToLayerOrItsAncestors(const std::shared_ptr<VXImageLayerProtocol>& layer) const override;

    // The live mask, made on first use (an empty mask covers everything).
    std::shared_ptr<VXLayerMaskProtocol> mask() const override;
    bool hasMask() const override;
    bool maskEnabled() const override { return m_maskEnabled; }
    void setMaskEnabled(bool enabled) override;
    bool isMaskEmpty() const override { return !hasMask(); }
    void applyMask(const std::shared_ptr<VXMaskProtocol>& mask, std::function<void()> callback) override;

    void setTextureFromURL(const std::string& path, std::function<void(bool, int)> completion) override;
    void setTextureFromURL(const std::string& path, bool applyOriginalOrientation,
                           std::function<void(bool, int)> completion) override;
    void deleteTexture() override;
    int textureScaleMode() const override { return m_textureScaleMode; }
    void setTextureScaleMode(int mode) override;

    gfx::Size imageSize() const override;
    // From the texture's pixels to canvas pixels (both y up): the one set, else the
    // placement of the scale mode (1 fill, 2 scale to fit, 3 fit).
    gfx::AffineTransform affineTransform() const override;
    std::shared_ptr<VXNCropDescription> cropDescription() const override;
    void setAffineTransform(const gfx::AffineTransform& transform) override;

    void obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                std::function<void(std::shared_ptr<VXImageProtocol>)> completionHandler,
                                bool returnFilledIfMaskAbsent) override;
    void imageLayerPreviewFitToSize(const gfx::Size& size,
                                    std::function<void(std::shared_ptr<VXImageProtocol>)> completionBlock) override;

    std::shared_ptr<VXWorkspace> workspace() const override { return m_workspace; }
    void setWorkspace(const std::shared_ptr<VXWorkspace>& workspace) override;
    base::Value serialize() const override;
    const std::string& historyTextureName() const override { return m_historyTextureName; }
    void setHistoryTextureName(const std::string& name) override;
    const std::string& presetUUID() const override { return m_presetUUID; }
    // Clearing a preset identity announces VXLayerPresetDidReset.
    void setPresetUUID(const std::string& uuid) override;
    void replaceLayersWithPresetLayers(const std::vector<std::shared_ptr<VXImageLayerProtocol>>& filters,
                                       const std::string& presetUUID) override;

    // --- Engine side
    Role role() const { return m_role; }
    void setProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) { m_processor = processor; }
    void setParentLayer(const std::shared_ptr<VXImageLayerProtocol>& parent) { m_parent = parent; }
    // A deep copy (filters and effects with their values), attached to nothing. With
    // newIdentity the copy and its filters get UUIDs of their own (a duplicate); otherwise
    // they keep this layer's (a processor copy of the same state).
    std::shared_ptr<VXImageLayer> clone(bool newIdentity = false) const;
    // Something inside changed: tells the processor (which announces and renders anew).
    // Changes with the same coalescing key in a row make one history step; actionName
    // names the step when the caller did not.
    void contentDidChange(const std::string& changeType, const std::string& coalescingKey = {},
                          const std::string& actionName = {});
    // The whole layer or filter (filters, effects, values, mask) as a history state entry;
    // masks are kept as objects (VXMaskBuffer), not bytes.
    base::Value stateDictionary() const;
    // Whether a stored state differs from the layer's own only in parameter values (its
    // filters' included).
    bool differsOnlyInParameterValues(const base::Value& state) const;
    // Takes the parameter values of such a state, in place (see VXImageEffect).
    void takeParameterValues(const base::Value& state);
    // A filter as an entry of a serialized preset ("Identifier", "Enabled",
    // "BlendModeIdentifier", "Effects").
    base::Value presetEntry() const;
    // A layer or filter made from a state entry; nullptr (and error) when it cannot be.
    // Filters nest at most kMaximumNesting deep and a layer holds at most the processor's
    // filter limit; deeper or larger entries are refused.
    static std::shared_ptr<VXImageLayer> fromState(const base::Value& state, std::string* error = nullptr);
    // The same, counting every layer and filter made against budget (refused once it would
    // go below zero), so several entries can share one limit (a workspace's filters).
    static std::shared_ptr<VXImageLayer> fromState(const base::Value& state, std::string* error, size_t& budget);
    static constexpr int kMaximumNesting = 8;
    // The mask renders use: nullptr when the layer applies everywhere.
    std::shared_ptr<const vxcore::MaskBuffer> renderMask() const;
    // The mask when one was made (any thread may ask).
    std::shared_ptr<VXLayerMask> liveMask() const;
    // An image layer's own pixels (a texture or a merge result); nullptr for none.
    std::shared_ptr<VXLayerPixels> pixels() const { return m_pixels; }
    bool hasTexture() const { return m_pixels != nullptr; }
    // Makes this an image layer showing the pixels under the given transform (pixels to
    // canvas pixels); records no history step by itself.
    void setPixels(const std::shared_ptr<VXLayerPixels>& pixels, const gfx::AffineTransform& transform);
    // The canvas turned (turn: old canvas pixels to new): pixels placed by a transform turn
    // with it; those the scale mode places are placed anew anyway.
    void turnWithCanvas(const gfx::AffineTransform& turn);
    // Where the pixels lie for a render over a canvas of the given size; nullptr without
    // pixels or with a transform that cannot be inverted.
    std::shared_ptr<const vxcore::LayerPixelsRecipe> renderPixels(const gfx::Size& canvas) const;
    // The scale mode's placement of pixels of textureSize on a canvas.
    static gfx::AffineTransform placement(int scaleMode, const gfx::Size& textureSize, const gfx::Size& canvas);

private:
    VXImageLayer() = default;
    void announce(const std::string& name, const std::string& changeType, const std::string& coalescingKey = {},
                  const std::string& actionName = {});
    void adopt(const std::shared_ptr<VXImageLayerProtocol>& filter);
    static std::shared_ptr<VXImageLayer> fromStateAtDepth(const base::Value& state, int depth, std::string* error,
                                                          size_t& budget);

    Role m_role = Role::Layer;
    std::string m_name;
    std::string m_identifier;
    std::string m_uuid;
    std::string m_presetUUID;
    bool m_enabled = true;
    double m_amount = 1.0;
    std::shared_ptr<VXBlendMode> m_blendMode;
    bool m_blendModeModified = false;
    bool m_isAdjustment = true;
    bool m_maskEnabled = true;
    int m_textureScaleMode = 1;
    gfx::AffineTransform m_transform;
    std::vector<std::shared_ptr<VXImageLayerProtocol>> m_subLayers;
    std::vector<std::shared_ptr<VXImageEffectProtocol>> m_effects;
    std::weak_ptr<VXImageProcessorProtocol> m_processor;
    std::weak_ptr<VXImageLayerProtocol> m_parent;
    std::shared_ptr<VXWorkspace> m_workspace;
    std::string m_historyTextureName;
    std::shared_ptr<VXLayerPixels> m_pixels;
    bool m_transformSet = false; // m_transform was set; otherwise the scale mode places
    void installTexture(const std::shared_ptr<VXLayerPixels>& pixels, const std::string& historyName);
    // Guards m_mask: mask thumbnails ask for it off the main thread.
    mutable std::mutex m_maskLock;
    mutable std::shared_ptr<VXLayerMask> m_mask;
};
