#pragma once

#include "Value.h"
#include "VXLayerMaskProtocol.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

class VXImageLayer;
class VXKavoProcessor;

// The engine's mask. A layer owns one live mask (created on first use); snapshots
// (getMask, luminosity masks, pasted masks) are masks attached to no layer.
class VXLayerMask : public VXLayerMaskProtocol {
public:
    // A mask of the given size (pixels of the stored picture), attached to no layer.
    static std::shared_ptr<VXLayerMask> create(const gfx::Size& size);
    static std::shared_ptr<VXLayerMask> createForLayer(const std::shared_ptr<VXImageLayer>& layer);

    // VXMaskProtocol
    gfx::Size size() const override;
    bool isMaskEmpty() const override;
    bool inverted() const override;
    std::shared_ptr<const vxcore::MaskBuffer> buffer() const override;
    std::shared_ptr<VXImageProtocol> maskImage() const override;
    std::shared_ptr<VXMaskProtocol> unionMask(const std::shared_ptr<VXMaskProtocol>& other) const override;

    // VXLayerMaskProtocol
    bool strokeInProgress() const override { return m_stroke != nullptr; }
    bool eraseMode() const override { return m_eraseMode; }
    void setEraseMode(bool erase) override { m_eraseMode = erase; }
    void beginStroke() override;
    void updateAtRelativePoint(const gfx::Point& point, double relativeBrushRadius, double opacity,
                               double softness) override;
    void endStroke() override;
    void liftStroke() override;
    void cancelStroke() override;
    void finishDrawing() override;
    void applyFeatherAndDensity() override;
    void generateGradientWithBlend(double blend, const gfx::Point& point, double rotation, bool applyToPreview,
                                   bool subtract) override;
    void generateRadialGradientWithPoint(const gfx::Point& point, double rotation, double innerRadius,
                                         double outerRadius, double aspectRatio, bool invert,
                                         bool applyToPreview) override;
    void applyGradient() override;
    void generatePolygon(const std::vector<gfx::Point>& polygon, const gfx::Size& imageSize, const gfx::Rect& polygonRect,
                         std::function<bool(std::shared_ptr<VXMaskProtocol>)> callback) override;
    void invertMask() override;
    void setInverted(bool inverted) override { setInverted(inverted, false); }
    void setInverted(bool inverted, bool silent) override;
    void fillMask() override;
    void clearMask() override { clearMaskWithNextDelete(false); }
    void prepareMaskPixels() override;
    void clearMaskWithNextDelete(bool nextDelete) override;
    void updateMaskDeleted(bool deleted) override { m_deleted = deleted; }
    double density() const override;
    void setDensity(double density) override;
    double feather() const override;
    void setFeather(double feather) override;
    std::shared_ptr<VXMaskProtocol> getMask() const override;
    std::shared_ptr<VXImageProtocol> getMaskImageWithBackgroundColor(const gfx::Color& background,
                                                                     const gfx::Color& foreground,
                                                                     const gfx::Size& fittedToSize) const override;
    void setRoi(const gfx::Rect& roi) override { m_roi = roi; }
    void setSize(const gfx::Size& size) override { m_previewSize = size; }
    void setUpdatePreviewCallback(PreviewCallback callback) override { m_previewCallback = std::move(callback); }
    void setUpdateMaskPreviewCallback(PreviewCallback callback) override { m_maskPreviewCallback = std::move(callback); }
    void setUpdateLowResMaskPreviewCallback(PreviewCallback callback) override { m_lowResCallback = std::move(callback); }

    // --- Engine side
    // Coverage as renders use it (inversion, density and, outside strokes, feather
    // applied); nullptr when the mask covers everything.
    std::shared_ptr<const vxcore::MaskBuffer> effectiveBuffer() const;
    // Takes over another mask's pixels and settings (history, paste, applyMask).
    void assign(const VXMaskProtocol& other);
    // The state kept in history steps: settings and the pixels as an object.
    base::Value stateDictionary() const;
    void restoreState(const base::Value& state);
    bool isDeleted() const { return m_deleted; }
    // Forgets the render coverage kept between renders (made again when asked).
    void dropCaches();
    // Serialized form for mask files and the clipboard (see FORMATS.md). Given a base (an
    // earlier mask file of the same history, by its name), tiles this mask shares with it are
    // stored as references to the base's. Reading answers nullptr for bad bytes; a form
    // naming a base is read only through a lookup that gives the base's pixels. Given the
    // picture the mask belongs to, a mask wider or taller than it is refused as damaged
    // before anything is made for it; without one, a mask with more pixels than the largest
    // picture the engine opens is.
    using BaseLookup = std::function<std::shared_ptr<const vxcore::MaskBuffer>(const std::string& name)>;
    std::vector<uint8_t> serializedBytes(const vxcore::MaskBuffer* base = nullptr, const std::string& baseName = {}) const;
    static std::shared_ptr<VXLayerMask> fromSerializedBytes(const std::vector<uint8_t>& bytes,
                                                            const BaseLookup& lookup = {},
                                                            const gfx::Size& picture = {});
    // The base a serialized form names; empty for none.
    static std::string serializedBaseName(const std::vector<uint8_t>& bytes);
    // What a serialized form says of itself before its pixels, read without decoding them:
    // nullopt for bytes that are no mask this engine reads (unknown form, a size out of
    // range, wider or taller than the given picture or with more pixels than the largest
    // picture the engine opens, fewer bytes than that size needs). Pixels may still turn
    // out damaged when the whole form is read.
    struct SerializedHeader {
        gfx::Size size;
        std::string baseName;
    };
    static std::optional<SerializedHeader> serializedHeader(const std::vector<uint8_t>& bytes,
                                                            const gfx::Size& picture = {});
    // A mask holding the luminosity of the processor's picture.
    static std::shared_ptr<VXLayerMask> luminosityMask(const VXKavoProcessor& processor);

private:
    struct Stroke;
    VXLayerMask() = default;
    gfx::Size pictureSize() const;
    std::shared_ptr<vxcore::MaskBuffer> writableBuffer(float fill);
    std::shared_ptr<VXKavoProcessor> owningProcessor() const;
    // Tells the layer: during a stroke or a gradient preview only renders follow; otherwise
    // the change also makes a history step.
    void changed(bool recordStep, const std::string& actionName);
    void schedulePreviews();
    void deliverPreviews();
    // Where a gradient's point lands (stored pixels, y up), the lengths its relative sizes
    // are fractions of, and the crop's turn to take out of a preview's angle.
    struct GradientPlacement {
        gfx::Point centre;
        double height = 0;
        double side = 0;
        double cropRotation = 0;
    };
    GradientPlacement placeGradient(const gfx::Point& point, bool applyToPreview) const;
    void stageGradient(const std::function<float(double x, double y)>& coverage, bool subtract);

    // Edits come from the main thread; reads (thumbnails, mask images, renders' snapshots)
    // may come from any thread. The lock guards the coverage, the settings and the cache;
    // edits hold it while they change them, never while they announce the change.
    mutable std::recursive_mutex m_lock;
    std::weak_ptr<VXImageLayer> m_layer;
    gfx::Size m_size; // of a detached mask
    std::shared_ptr<vxcore::MaskBuffer> m_buffer;
    bool m_inverted = false;
    double m_density = 100;
    double m_feather = 0;
    bool m_eraseMode = false;
    bool m_deleted = false;
    std::unique_ptr<Stroke> m_stroke;
    // A gradient being previewed: the mask before it.
    bool m_gradientStaged = false;
    std::shared_ptr<vxcore::MaskBuffer> m_beforeGradient;
    // Effective coverage cache.
    mutable std::shared_ptr<const vxcore::MaskBuffer> m_effective;
    mutable const void* m_effectiveSource = nullptr;
    mutable double m_effectiveKey[3] = { -1, -1, -1 };
    mutable bool m_effectiveValid = false;
    gfx::Rect m_roi;
    gfx::Size m_previewSize;
    PreviewCallback m_previewCallback, m_maskPreviewCallback, m_lowResCallback;
    bool m_previewScheduled = false;
};
