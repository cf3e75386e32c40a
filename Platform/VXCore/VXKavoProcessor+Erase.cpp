#include "VXKavoProcessor.h"

#include "Log.h"
#include "Pipeline/VXInpaint.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXSourceImage.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXImageLayer.h"
#include "VXLayerMask.h"

// Erasing: the erase layer's mask marks what to remove; applying fills it from the
// surroundings in the processor's own pixels (the erase tool works on a rasterized copy).

VXImageProcessorProtocol::LayerRef VXKavoProcessor::makeNewEraseLayer()
{
    if (auto existing = m_eraseLayer.lock(); existing && std::find(m_layers.begin(), m_layers.end(), existing) != m_layers.end())
        return existing;
    auto layer = createLayer();
    if (!layer)
        return nullptr;
    layer->setName("Erase Layer");
    if (auto mask = layer->mask())
        mask->prepareMaskPixels();
    m_eraseLayer = layer;
    return layer;
}

void VXKavoProcessor::clearEraseLayer()
{
    auto layer = m_eraseLayer.lock();
    if (!layer)
        return;
    if (auto mask = layer->mask()) {
        mask->clearMaskWithNextDelete(true);
        mask->prepareMaskPixels();
    }
}

bool VXKavoProcessor::applyEraseCompletion(Completion completion, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        VXLogError("applyErase: ", why);
        if (completion)
            vxcore::runOnMain(completion);
        return false;
    };
    auto layer = std::dynamic_pointer_cast<VXImageLayer>(m_eraseLayer.lock());
    auto mask = layer ? layer->liveMask() : nullptr;
    auto hole = mask ? mask->buffer() : nullptr;
    if (!m_source || !m_original)
        return fail("there is no picture to erase from");
    if (!hole || hole->isAllZero())
        return fail("nothing is marked to erase");
    if (m_eraseInProgress)
        return fail("an erase is already running");
    m_eraseInProgress = true;
    const gfx::Image picture = m_original->CGImage();
    auto me = self<VXKavoProcessor>();
    dispatchRender<gfx::Image>(
        true, [picture, hole]() { return vxcore::inpaint(picture, *hole); },
        [me, completion](gfx::Image filled) {
            me->m_eraseInProgress = false;
            if (!filled.isEmpty()) {
                me->pictureWillChange();
                me->m_source = vxcore::SourceImage::create(filled, 96, false);
                me->m_original = VXImage::create(std::move(filled));
                me->pictureDidChange();
                me->clearEraseLayer();
                me->stateDidChange("Erase", {}, "Erase");
            }
            if (completion)
                completion();
        });
    return true;
}
