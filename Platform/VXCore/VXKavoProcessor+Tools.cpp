#include "VXKavoProcessor.h"

#include "VXCoreSupport.h"

// Tool operations not built in this engine yet (texture layers, image-layer preview
// processors): each fails clearly and calls any completion once, with nothing. Clone and
// stamp lives in VXKavoProcessor+Clone.cpp, erasing in VXKavoProcessor+Erase.cpp.



VXImageProcessorProtocol::LayerRef VXKavoProcessor::getLastTextureLayer() const
{
    vxcore::unavailable("Texture layers");
    return nullptr;
}


void VXKavoProcessor::obtainImageLayerPreviewAndBackgroundProcessors(
    std::function<void(ProcessorRef, ProcessorRef)> completion, const LayerRef&)
{
    vxcore::unavailable("Image layer preview processors");
    if (completion)
        vxcore::runOnMain([completion] { completion(nullptr, nullptr); });
}


void VXKavoProcessor::startCheckingNeedUpdateStatus()
{
    // Tool previews follow every state change as it is announced; nothing polls.
    m_checkingNeedUpdate = true;
}
