#pragma once

#include "Geometry.h"
#include "Object.h"

#include <functional>
#include <memory>
#include <string>

class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXImageProtocol;

extern const std::string VXTransformSettingsDidChangeNotification;
// The text is "VXTransformSEttingsLockStatusDidChange" (capital E).
extern const std::string VXTransformSettingsLockStatusDidChange;
// Posted by the transform panel (object: the settings) with the values the user typed:
// userInfo "angle" (degrees), "width" and "height" (pixels), each optional.
extern const std::string VXTransformVCDidChangeParam;

// The transform tool (mode 4): size and angle of the layer being transformed, the aspect
// lock, the engine objects of the preview and the apply closures the canvas and the
// tool panel exchange.
class VXTransformSettings : public base::Object {
public:
    gfx::Size size() const { return m_size; }
    void setSize(const gfx::Size& size);
    double angle() const { return m_angle; }
    void setAngle(double angle);
    bool isLocked() const { return m_locked; }
    // On a change also takes the aspect ratio from the current size.
    void setLocked(bool locked);
    double aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(double ratio) { m_aspectRatio = ratio; }

    std::shared_ptr<VXImageLayerProtocol> transformLayer() const { return m_transformLayer; }
    void setTransformLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) { m_transformLayer = layer; }
    std::shared_ptr<VXImageProtocol> previewImage() const { return m_previewImage; }
    void setPreviewImage(const std::shared_ptr<VXImageProtocol>& image) { m_previewImage = image; }
    std::shared_ptr<VXImageProtocol> backgroundImage() const { return m_backgroundImage; }
    void setBackgroundImage(const std::shared_ptr<VXImageProtocol>& image) { m_backgroundImage = image; }
    std::shared_ptr<VXImageProtocol> maskImage() const { return m_maskImage; }
    void setMaskImage(const std::shared_ptr<VXImageProtocol>& image) { m_maskImage = image; }
    std::shared_ptr<VXImageProcessorProtocol> previewProcessor() const { return m_previewProcessor; }
    void setPreviewProcessor(const std::shared_ptr<VXImageProcessorProtocol>& processor) { m_previewProcessor = processor; }

    const std::function<void()>& applyCallback() const { return m_applyCallback; }
    void setApplyCallback(std::function<void()> callback) { m_applyCallback = std::move(callback); }
    const std::function<void()>& applyDidFinishCallback() const { return m_applyDidFinishCallback; }
    void setApplyDidFinishCallback(std::function<void()> callback) { m_applyDidFinishCallback = std::move(callback); }

private:
    void post(const std::string& name);

    gfx::Size m_size;
    double m_angle = 0;
    bool m_locked = false;
    double m_aspectRatio = 0;
    std::shared_ptr<VXImageLayerProtocol> m_transformLayer;
    std::shared_ptr<VXImageProtocol> m_previewImage;
    std::shared_ptr<VXImageProtocol> m_backgroundImage;
    std::shared_ptr<VXImageProtocol> m_maskImage;
    std::shared_ptr<VXImageProcessorProtocol> m_previewProcessor;
    std::function<void()> m_applyCallback;
    std::function<void()> m_applyDidFinishCallback;
};
