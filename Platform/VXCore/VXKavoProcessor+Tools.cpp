#include "VXKavoProcessor.h"

#include "Log.h"
#include "Pipeline/VXSourceImage.h"
#include "VXCoreSupport.h"
#include "VXImageLayer.h"
#include "VXLayerPixels.h"

#include <algorithm>

// Image-layer tools: the layer the transform tool works on and its preview processors.
// Clone and stamp lives in VXKavoProcessor+Clone.cpp, erasing in VXKavoProcessor+Erase.cpp.

VXImageProcessorProtocol::LayerRef VXKavoProcessor::getLastTextureLayer() const
{
    // The active layer when it shows pixels of its own, else the topmost one that does.
    auto hasTexture = [](const LayerRef& layer) {
        auto l = std::dynamic_pointer_cast<VXImageLayer>(layer);
        return l && l->hasTexture();
    };
    if (auto active = activeLayer(); active && hasTexture(active))
        return active;
    for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it)
        if (hasTexture(*it))
            return *it;
    return nullptr;
}

void VXKavoProcessor::obtainImageLayerPreviewAndBackgroundProcessors(
    std::function<void(ProcessorRef, ProcessorRef)> completion, const LayerRef& forLayer)
{
    // The preview: a processor whose picture is the layer's own pixels (in their own size;
    // the layer's transform places them), with the layer's filters over them. The
    // background: a copy of this processor without the layer.
    auto layer = std::dynamic_pointer_cast<VXImageLayer>(forLayer);
    ProcessorRef preview, background;
    if (layer && layer->hasTexture() && std::find(m_layers.begin(), m_layers.end(), forLayer) != m_layers.end()) {
        auto pixels = layer->pixels();
        auto alone = create();
        alone->m_source = pixels->sharedSource();
        // A layer's pixels are in the colour space of the picture it lies over: shown and
        // rendered as that picture's are.
        if (auto space = m_source ? m_source->colorSpace() : nullptr) {
            auto own = vxcore::SourceImage::create(pixels->encodedImage(), 96, false, true);
            own->setColorSpace(space);
            alone->m_source = std::move(own);
        }
        alone->m_original = VXImage::create(pixels->encodedImage());
        alone->m_notify = false;
        auto base = VXImageLayer::createLayer(layer->name(), false);
        for (const auto& filter : layer->subLayers())
            base->addLayer(std::static_pointer_cast<VXImageLayer>(filter)->clone());
        alone->attach(base);
        alone->m_layers.push_back(base);
        alone->m_activeLayer = base;
        alone->m_editedLayer = base;
        preview = alone;

        auto rest = makeCopy(true);
        rest->m_notify = false;
        auto& layers = rest->m_layers;
        layers.erase(std::remove_if(layers.begin(), layers.end(),
                                    [&](const LayerRef& l) { return l->uuid() == forLayer->uuid(); }),
                     layers.end());
        if (auto active = rest->activeLayer(); !active || active->uuid() == forLayer->uuid())
            rest->m_activeLayer = layers.empty() ? LayerRef() : layers.back();
        background = rest;
    } else {
        VXLogError("obtainImageLayerPreviewAndBackgroundProcessors: the layer shows no pixels of its own here");
    }
    if (completion)
        vxcore::runOnMain([completion, preview, background] { completion(preview, background); });
}

void VXKavoProcessor::startCheckingNeedUpdateStatus()
{
    // Tool previews follow every state change as it is announced; nothing polls.
    m_checkingNeedUpdate = true;
}
