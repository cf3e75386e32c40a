#include "VXKavoProcessor.h"

#include "VXCoreSupport.h"

// Tool operations not built in this engine yet (erase layers, image-layer preview
// processors): each fails clearly and calls any completion once, with nothing. Clone and
// stamp lives in VXKavoProcessor+Clone.cpp.


VXImageProcessorProtocol::LayerRef VXKavoProcessor::makeNewEraseLayer()
{
    vxcore::unavailable("Erase layers");
    return nullptr;
}

void VXKavoProcessor::clearEraseLayer() { vxcore::unavailable("Erase layers"); }

bool VXKavoProcessor::applyEraseCompletion(Completion completion, std::string* error)
{
    if (error)
        *error = "erasing is not available in this engine build";
    if (completion)
        vxcore::runOnMain(completion);
    return vxcore::unavailable("Erase layers");
}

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
