#include "VXKavoProcessor.h"

#include "FileManager.h"
#include "Log.h"
#include "Pipeline/VXInpaint.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXSourceImage.h"
#include "Pipeline/VXWorkerPool.h"
#include "RunLoop.h"
#include "UUID.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXHistoryManager.h"
#include "VXImageLayer.h"
#include "VXLayerMask.h"
#include "VXLayerPixels.h"

// Erasing: the erase layer's mask marks what to remove; applying fills it from the
// surroundings in the processor's own pixels (the erase tool works on a rasterized copy).
// The filled picture becomes the processor's picture and also the texture of one image
// layer on top (the result layer), whose pixels are a file in the history's resources, so
// the tool can hand that file to the document.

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
    // The erase brush and the lasso mark the edited layer's mask.
    setEditedLayer(layer);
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

namespace {

struct EraseResult {
    gfx::Image filled;
    std::shared_ptr<VXLayerPixels> pixels;
    std::string fileName; // in the history's resources; empty without a history
    std::string problem;  // why the result could not be kept
};

} // namespace

void VXKavoProcessor::runErase(std::function<void(bool, const std::string&, const std::string&)> done)
{
    auto fail = [&](const std::string& why) {
        VXLogError("applyErase: ", why);
        vxcore::runOnMain([done, why] { done(false, "Erase failed", why); });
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
    auto history = historyManager();
    const std::string resources = history ? history->resourcesPath() : std::string();
    auto me = self<VXKavoProcessor>();
    auto work = [picture, hole, resources]() {
        auto result = std::make_shared<EraseResult>();
        result->filled = vxcore::inpaint(picture, *hole);
        if (result->filled.isEmpty()) {
            result->problem = "the fill produced no picture";
            return result;
        }
        result->pixels = VXLayerPixels::withImage(result->filled);
        if (!result->pixels) {
            result->problem = "the filled picture cannot be a layer";
            return result;
        }
        if (!resources.empty()) {
            const std::string name = base::makeUUIDString() + ".png";
            std::string error;
            if (!base::FileManager::createDirectory(resources, true, &error)
                || !result->pixels->encodedImage().writePNG(resources + "/" + name)) {
                result->problem = "the filled picture could not be stored: " + error;
                return result;
            }
            result->pixels->setResourceName(name);
            result->fileName = name;
        }
        return result;
    };
    auto deliver = [me, done](std::shared_ptr<EraseResult> result) {
        me->m_eraseInProgress = false;
        if (!result || !result->problem.empty()) {
            const std::string why = result ? result->problem : std::string("the fill did not run");
            VXLogError("applyErase: ", why);
            return done(false, "Erase failed", why);
        }
        me->pictureWillChange();
        // The fill is made of the picture's own values: it stays in the picture's colour space.
        auto filled = vxcore::SourceImage::create(result->filled, 96, false);
        filled->setColorSpace(me->m_source ? me->m_source->colorSpace() : nullptr);
        filled->setFileColorSpace(me->m_source && me->m_source->fileColorSpace() != me->m_source->colorSpace()
                                      ? me->m_source->fileColorSpace()
                                      : nullptr);
        me->m_source = std::move(filled);
        me->m_original = VXImage::create(std::move(result->filled));
        me->pictureDidChange();
        // One result layer at a time: the new fill already holds the earlier ones.
        if (auto old = me->m_eraseResultLayer.lock())
            me->removeLayer(old);
        if (auto added = std::dynamic_pointer_cast<VXImageLayer>(me->createLayer())) {
            added->setName("Erased Layer");
            added->setPixels(result->pixels, {});
            me->m_eraseResultLayer = added;
        }
        me->clearEraseLayer();
        me->stateDidChange("Erase", {}, "Erase");
        done(true, {}, {});
    };
    // The fill and the file run on the pool; the answer comes on the main thread.
    beginProcessing();
    vxcore::WorkerPool::shared().async([me, work, deliver] {
        auto result = work();
        base::RunLoop::main().post([me, deliver, result] {
            deliver(result);
            me->endProcessing();
        });
    });
}

bool VXKavoProcessor::applyEraseCompletion(Completion completion, std::string* error)
{
    // Refusals that are known at once are answered at once as well.
    auto layer = std::dynamic_pointer_cast<VXImageLayer>(m_eraseLayer.lock());
    auto mask = layer ? layer->liveMask() : nullptr;
    auto hole = mask ? mask->buffer() : nullptr;
    std::string refusal;
    if (!m_source || !m_original)
        refusal = "there is no picture to erase from";
    else if (!hole || hole->isAllZero())
        refusal = "nothing is marked to erase";
    else if (m_eraseInProgress)
        refusal = "an erase is already running";
    if (!refusal.empty()) {
        if (error)
            *error = refusal;
        VXLogError("applyErase: ", refusal);
        if (completion)
            vxcore::runOnMain(completion);
        return false;
    }
    runErase([completion](bool, const std::string&, const std::string&) {
        if (completion)
            completion();
    });
    return true;
}

void VXKavoProcessor::applyErase(EraseSuccess success, EraseFailure failure)
{
    std::weak_ptr<VXKavoProcessor> weak = self<VXKavoProcessor>();
    runErase([weak, success, failure](bool ok, const std::string& title, const std::string& message) {
        auto me = weak.lock();
        if (ok) {
            if (success)
                success(me ? me->m_eraseResultLayer.lock() : nullptr);
        } else if (failure) {
            failure(title, message);
        }
    });
}
