#include "VXKavoProcessor.h"

#include "VXCoreSupport.h"

// Tool operations (erase layers, clone and stamp, tool previews) are not built in this
// engine yet: each fails clearly and calls any completion once, with nothing.

bool VXKavoProcessor::beginStroke() { return vxcore::unavailable("Processor strokes"); }

bool VXKavoProcessor::updateAtRelativePoint(const gfx::Point&, double, double, double)
{
    return vxcore::unavailable("Processor strokes");
}

bool VXKavoProcessor::endStroke() { return vxcore::unavailable("Processor strokes"); }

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

void VXKavoProcessor::getFullResultWithCompletionHandler(FullSizeCompletion completionHandler, bool)
{
    vxcore::unavailable("Tool results");
    if (completionHandler)
        vxcore::runOnMain([completionHandler] { completionHandler(nullptr, {}, {}); });
}

void VXKavoProcessor::cancelPreview() { vxcore::unavailable("Tool previews"); }
void VXKavoProcessor::startCheckingNeedUpdateStatus()
{
    // Tool previews follow every state change as it is announced; nothing polls.
    m_checkingNeedUpdate = true;
}
