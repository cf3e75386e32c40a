#include "VXImageLayer.h"

#include "FileManager.h"
#include "Log.h"
#include "Pipeline/VXPictureDecoder.h"
#include "Pipeline/VXPixelBuffer.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXSourceImage.h"
#include "Pipeline/VXWorkerPool.h"
#include "RunLoop.h"
#include "VXHistoryManager.h"
#include "VXLayerPixels.h"
#include "UUID.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffect.h"
#include "VXLayerMask.h"
#include "VXNCropDescription.h"
#include "VXKavoProcessor.h"
#include "VXWorkspaceService.h"

#include <algorithm>
#include <cmath>

std::shared_ptr<VXImageLayer> VXImageLayer::createLayer(const std::string& name, bool isAdjustment)
{
    auto layer = std::shared_ptr<VXImageLayer>(new VXImageLayer());
    layer->m_role = Role::Layer;
    layer->m_name = name;
    layer->m_isAdjustment = isAdjustment;
    layer->m_uuid = base::makeUUIDString();
    layer->m_blendMode = VXBlendMode::defaultBlendMode();
    return layer;
}

std::shared_ptr<VXImageLayer> VXImageLayer::createFilter(const std::string& identifier, const std::string& name)
{
    auto layer = createLayer(name, true);
    layer->m_role = Role::Filter;
    layer->m_identifier = identifier;
    return layer;
}

std::shared_ptr<VXImageProcessorProtocol> VXImageLayer::processor() const
{
    if (auto p = m_processor.lock())
        return p;
    if (auto parent = m_parent.lock())
        return parent->processor();
    return nullptr;
}

void VXImageLayer::contentDidChange(const std::string& changeType, const std::string& coalescingKey,
                                    const std::string& actionName)
{
    if (auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor()))
        p->stateDidChange(changeType, coalescingKey, actionName.empty() ? m_name : actionName);
}

void VXImageLayer::announce(const std::string& name, const std::string& changeType, const std::string& coalescingKey,
                            const std::string& actionName)
{
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(name, self());
    if (p)
        p->stateDidChange(changeType, coalescingKey, actionName.empty() ? m_name : actionName);
}

void VXImageLayer::setName(const std::string& name)
{
    if (name == m_name)
        return;
    m_name = name;
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(kVXLayerDidChangeNameNotification, self());
}

void VXImageLayer::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    announce(kVXImageLayerEnableStateDidChange, kVXImageLayerEnableStateDidChange);
}

void VXImageLayer::setAmount(double amount)
{
    amount = std::clamp(amount, 0.0, 1.0);
    if (amount == m_amount)
        return;
    m_amount = amount;
    announce(kVXImageLayerAmountDidChange, kVXImageLayerAmountDidChange, m_uuid + "/amount", m_name + ": Amount");
}

void VXImageLayer::setBlendMode(const std::shared_ptr<VXBlendMode>& mode)
{
    auto next = mode ? mode : VXBlendMode::defaultBlendMode();
    if (m_blendMode && m_blendMode->isEqual(*next))
        return;
    m_blendMode = next;
    m_blendModeModified = true;
    announce(kVXImageLayerBlendModeDidChange, kVXImageLayerBlendModeDidChange);
}

void VXImageLayer::setIsAdjustmentLayer(bool flag)
{
    if (flag == m_isAdjustment)
        return;
    m_isAdjustment = flag;
    contentDidChange(VXLayerDidChangeSublayersNotification);
}

bool VXImageLayer::isActive() const
{
    // A filter takes part as its layer does.
    if (auto parent = parentLayer())
        return parent->isActive();
    auto p = processor();
    if (!p)
        return false;
    // The active layer and every layer under it make the picture being edited.
    const auto& layers = p->layers();
    auto active = p->activeLayer();
    auto at = [&](const VXImageLayerProtocol* layer) {
        return std::find_if(layers.begin(), layers.end(), [&](const auto& l) { return l.get() == layer; }) - layers.begin();
    };
    const auto self = at(this);
    return active && self < static_cast<long>(layers.size()) && self <= at(active.get());
}

void VXImageLayer::adopt(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    if (auto f = std::dynamic_pointer_cast<VXImageLayer>(filter)) {
        if (auto oldParent = f->parentLayer(); oldParent && oldParent.get() != this)
            oldParent->removeLayer(filter);
        f->m_parent = self<VXImageLayerProtocol>();
        f->m_processor.reset();
    }
}

void VXImageLayer::addLayer(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    insertLayer(filter, m_subLayers.size());
}

void VXImageLayer::insertLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t index)
{
    if (!filter || filter.get() == this)
        return;
    if (std::find(m_subLayers.begin(), m_subLayers.end(), filter) != m_subLayers.end())
        return;
    adopt(filter);
    m_subLayers.insert(m_subLayers.begin() + std::min(index, m_subLayers.size()), filter);
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::removeLayer(const std::shared_ptr<VXImageLayerProtocol>& filterArgument)
{
    const auto filter = filterArgument; // may refer into the list that is about to change
    auto it = std::find(m_subLayers.begin(), m_subLayers.end(), filter);
    if (it == m_subLayers.end())
        return;
    m_subLayers.erase(it);
    if (auto f = std::dynamic_pointer_cast<VXImageLayer>(filter))
        f->m_parent.reset();
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::replaceLayersWithPresetLayers(const std::vector<std::shared_ptr<VXImageLayerProtocol>>& filters,
                                                 const std::string& presetUUID)
{
    for (const auto& old : m_subLayers)
        if (auto f = std::dynamic_pointer_cast<VXImageLayer>(old))
            f->m_parent.reset();
    m_subLayers.clear();
    for (const auto& filter : filters) {
        if (!filter || filter.get() == this
            || std::find(m_subLayers.begin(), m_subLayers.end(), filter) != m_subLayers.end())
            continue;
        adopt(filter);
        m_subLayers.push_back(filter);
    }
    // Set before the change is announced, so the step it makes holds the identifier.
    m_presetUUID = presetUUID;
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::moveLayer(const std::shared_ptr<VXImageLayerProtocol>& filterArgument, size_t toIndex)
{
    const auto filter = filterArgument; // may refer into the list that is about to change
    auto it = std::find(m_subLayers.begin(), m_subLayers.end(), filter);
    if (it == m_subLayers.end())
        return;
    size_t from = static_cast<size_t>(it - m_subLayers.begin());
    toIndex = std::min(toIndex, m_subLayers.size() - 1);
    if (from == toIndex)
        return;
    m_subLayers.erase(it);
    m_subLayers.insert(m_subLayers.begin() + toIndex, filter);
    // The filters of this layer changed places: its filters no longer follow any stored order.
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(kVXImageLayerPositionDidChange, self());
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::resetAdjustmentLayers()
{
    for (const auto& f : m_subLayers)
        f->resetEffects();
    // Reset filters no longer show the preset they came from.
    setPresetUUID({});
}

void VXImageLayer::setPresetUUID(const std::string& uuid)
{
    const bool reset = uuid.empty() && !m_presetUUID.empty();
    m_presetUUID = uuid;
    if (!reset)
        return;
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(VXLayerPresetDidReset, self());
}

void VXImageLayer::addEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    auto e = std::dynamic_pointer_cast<VXImageEffect>(effect);
    if (!e || std::find(m_effects.begin(), m_effects.end(), effect) != m_effects.end())
        return;
    e->setLayer(self<VXImageLayerProtocol>());
    m_effects.push_back(effect);
    announce(VXEffectListDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::removeEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    auto it = std::find(m_effects.begin(), m_effects.end(), effect);
    if (it == m_effects.end())
        return;
    m_effects.erase(it);
    if (auto e = std::dynamic_pointer_cast<VXImageEffect>(effect))
        e->setLayer(nullptr);
    announce(VXEffectListDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::resetEffects()
{
    for (const auto& e : m_effects)
        e->resetParams();
}

bool VXImageLayer::isEqualToLayerOrItsAncestors(const std::shared_ptr<VXImageLayerProtocol>& layer) const
{
    if (!layer)
        return false;
    const VXImageLayerProtocol* current = this;
    std::shared_ptr<VXImageLayerProtocol> holder;
    while (current) {
        if (current == layer.get())
            return true;
        holder = current->parentLayer();
        current = holder.get();
    }
    return false;
}

void VXImageLayer::setMaskEnabled(bool enabled)
{
    if (enabled == m_maskEnabled)
        return;
    m_maskEnabled = enabled;
    announce(VXLayerMaskDidChangeEnabledStateNotification, kVXLayerMaskDidChangeNotification);
}

std::shared_ptr<VXLayerMaskProtocol> VXImageLayer::mask() const
{
    std::lock_guard lock(m_maskLock);
    if (!m_mask)
        m_mask = VXLayerMask::createForLayer(std::static_pointer_cast<VXImageLayer>(std::const_pointer_cast<base::Object>(shared_from_this())));
    return m_mask;
}

bool VXImageLayer::hasMask() const
{
    auto mask = liveMask();
    return mask && !mask->isMaskEmpty();
}

std::shared_ptr<const vxcore::MaskBuffer> VXImageLayer::renderMask() const
{
    auto mask = liveMask();
    if (!mask || !m_maskEnabled)
        return nullptr;
    return mask->effectiveBuffer();
}

void VXImageLayer::applyMask(const std::shared_ptr<VXMaskProtocol>& mask, std::function<void()> callback)
{
    if (mask) {
        std::static_pointer_cast<VXLayerMask>(this->mask())->assign(*mask);
    } else if (m_mask) {
        // The old mask object goes with the removal; the layer starts a new, empty one.
        m_mask->updateMaskDeleted(true);
        std::lock_guard lock(m_maskLock);
        m_mask.reset();
    }
    announce(kVXLayerMaskDidChangeNotification, kVXLayerMaskDidChangeNotification, {},
             mask ? m_name + ": Mask" : m_name + ": Delete Mask");
    if (callback)
        vxcore::runOnMain(callback);
}

void VXImageLayer::setTextureFromURL(const std::string& path, std::function<void(bool, int)> completion)
{
    setTextureFromURL(path, false, std::move(completion));
}

namespace {

// A decoded picture turned upright by its stored orientation (1…8).
gfx::Image upright(const gfx::Image& image, int orientation)
{
    switch (orientation) {
    case 2: return image.flippedHorizontally();
    case 3: return image.rotated90(2);
    case 4: return image.flippedVertically();
    case 5: return image.rotated90(1).flippedHorizontally();
    case 6: return image.rotated90(1);
    case 7: return image.rotated90(3).flippedHorizontally();
    case 8: return image.rotated90(3);
    default: return image;
    }
}

struct TextureLoad {
    std::shared_ptr<VXLayerPixels> pixels;
    int reason = 0; // 1 unreadable, 2 too small
    bool turned = false; // not as the file stores them
    // Values not as a plain read of the file gives them (the history's copy of the file
    // is read that way): colours converted, or kept in a picture's own colour space.
    bool ownColours = false;
};

// The picture's pixels in `space`, the colour space of the picture the layer lies over
// (null: sRGB), whose values the layer's are composited with.
TextureLoad loadTexture(const std::string& path, bool applyOriginalOrientation,
                        const std::shared_ptr<const gfx::ColorSpace>& space)
{
    TextureLoad load;
    // Over an sRGB picture, a picture in a wide colour space keeps its own values: renders
    // bring them into sRGB's primaries without clipping them.
    vxcore::DecodedPicture picture
        = space ? vxcore::decodePictureInColorSpace(path, space) : VXLayerPixels::readPicture(path);
    const double w = picture.image.pixelWidth(), h = picture.image.pixelHeight();
    if (!picture.error.empty() || picture.image.isEmpty() || w > VXLayerPixels::kMaximumSide
        || h > VXLayerPixels::kMaximumSide || w * h > VXLayerPixels::kMaximumPixels) {
        VXLogError("setTextureFromURL: cannot use ", path, ": ", picture.error.empty() ? "too large" : picture.error);
        load.reason = 1;
        return load;
    }
    if (w < VXLayerPixels::kMinimumSide || h < VXLayerPixels::kMinimumSide) {
        VXLogError("setTextureFromURL: ", path, " is smaller than ", VXLayerPixels::kMinimumSide, " pixels a side");
        load.reason = 2;
        return load;
    }
    load.turned = applyOriginalOrientation && picture.orientation != 1;
    load.ownColours = space != nullptr;
    const gfx::Image image = load.turned ? upright(picture.image, picture.orientation) : picture.image;
    load.pixels = space ? VXLayerPixels::withImage(image, picture.linear) : VXLayerPixels::withPicture(picture, image);
    if (!load.pixels)
        load.reason = 1;
    return load;
}

} // namespace

void VXImageLayer::setTextureFromURL(const std::string& path, bool applyOriginalOrientation,
                                     std::function<void(bool, int)> completion)
{
    // Decoded on the pool; the layer changes and the completion runs once, on the main
    // thread.
    std::weak_ptr<VXImageLayer> weak = self<VXImageLayer>();
    auto finish = [weak, path, completion](TextureLoad load) {
        auto layer = weak.lock();
        if (layer && load.pixels) {
            std::string name;
            // Turned pixels, and pixels in a picture's own colour space, are stored by the
            // history as they are, not as the file holds them.
            if (auto p = layer->processor(); p && p->historyManager() && !load.turned && !load.ownColours) {
                // The history keeps its own copy of the file, which its steps then name.
                const std::string cached = p->historyManager()->updateCacheTextureWithPath(path);
                if (!cached.empty())
                    name = cached.substr(cached.find_last_of('/') + 1);
            }
            load.pixels->setResourceName(name);
            layer->installTexture(load.pixels, name);
        }
        if (completion)
            completion(layer && load.pixels, load.pixels ? 0 : (load.reason ? load.reason : 1));
    };
    auto engine = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    auto space = engine && engine->source() ? engine->source()->colorSpace() : nullptr;
    vxcore::WorkerPool::shared().async([path, applyOriginalOrientation, space, finish] {
        TextureLoad load = loadTexture(path, applyOriginalOrientation, space);
        base::RunLoop::main().post([finish, load] { finish(load); });
    });
}

void VXImageLayer::installTexture(const std::shared_ptr<VXLayerPixels>& pixels, const std::string& historyName)
{
    m_pixels = pixels;
    m_historyTextureName = historyName;
    m_isAdjustment = false;
    m_transformSet = false;
    m_transform = {};
    announce(VXLayerDidAddTextureNotification, VXLayerDidAddTextureNotification);
}

void VXImageLayer::setPixels(const std::shared_ptr<VXLayerPixels>& pixels, const gfx::AffineTransform& transform)
{
    m_pixels = pixels;
    m_historyTextureName = pixels ? pixels->resourceName() : std::string();
    m_isAdjustment = m_isAdjustment && !pixels;
    m_transform = transform;
    m_transformSet = pixels != nullptr;
}

void VXImageLayer::turnWithCanvas(const gfx::AffineTransform& turn)
{
    if (m_pixels && m_transformSet)
        m_transform = m_transform.concatenated(turn);
}

void VXImageLayer::deleteTexture()
{
    if (!m_pixels)
        return;
    m_pixels.reset();
    m_historyTextureName.clear();
    m_transformSet = false;
    m_transform = {};
    announce(VXLayerDidDeleteTextureNotification, VXLayerDidDeleteTextureNotification);
}

void VXImageLayer::setTextureScaleMode(int mode)
{
    if (mode < 1 || mode > 3) {
        VXLogError("setTextureScaleMode: no scale mode ", mode);
        return;
    }
    // Choosing a mode places the texture anew.
    if (mode == m_textureScaleMode && !m_transformSet)
        return;
    m_textureScaleMode = mode;
    m_transformSet = false;
    m_transform = {};
    announce(kVXLayerDidChangeScaleTextureNotification, kVXLayerDidChangeScaleTextureNotification);
}

gfx::Size VXImageLayer::imageSize() const
{
    if (m_pixels)
        return { double(m_pixels->width()), double(m_pixels->height()) };
    if (auto p = processor())
        return p->canvasSize();
    return {};
}

gfx::AffineTransform VXImageLayer::placement(int scaleMode, const gfx::Size& texture, const gfx::Size& canvas)
{
    if (texture.isEmpty() || canvas.isEmpty())
        return {};
    const double sx = canvas.width / texture.width, sy = canvas.height / texture.height;
    if (scaleMode == 2)
        return gfx::AffineTransform::scale(sx, sy);
    const double k = scaleMode == 3 ? std::min(sx, sy) : std::max(sx, sy);
    return gfx::AffineTransform(k, 0, 0, k, (canvas.width - k * texture.width) / 2, (canvas.height - k * texture.height) / 2);
}

gfx::AffineTransform VXImageLayer::affineTransform() const
{
    if (m_transformSet || !m_pixels)
        return m_transform;
    auto p = processor();
    return placement(m_textureScaleMode, imageSize(), p ? p->canvasSize() : gfx::Size());
}

std::shared_ptr<const vxcore::LayerPixelsRecipe> VXImageLayer::renderPixels(const gfx::Size& canvas) const
{
    if (!m_pixels || canvas.isEmpty() || m_pixels->width() <= 0)
        return nullptr;
    const gfx::AffineTransform t = m_transformSet ? m_transform : placement(m_textureScaleMode, imageSize(), canvas);
    bool ok = false;
    const gfx::AffineTransform inv = t.inverted(&ok);
    if (!ok)
        return nullptr;
    // Canvas-relative (top-down) -> canvas pixels (y up) -> texture pixels (y up) ->
    // texture-relative (top-down).
    const double W = canvas.width, H = canvas.height, tw = m_pixels->width(), th = m_pixels->height();
    auto recipe = std::make_shared<vxcore::LayerPixelsRecipe>();
    recipe->image = m_pixels->sharedSource();
    // Pixels kept in a wide colour space of their own come into the picture's.
    auto engine = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    std::array<float, 9> toWorking;
    if (m_pixels->linearMatrixTo(engine && engine->source() ? engine->source()->colorSpace() : nullptr, toWorking)) {
        recipe->convert = true;
        std::copy(toWorking.begin(), toWorking.end(), recipe->toWorking);
    }
    recipe->m[0] = inv.a * W / tw;
    recipe->m[1] = -inv.c * H / tw;
    recipe->m[2] = (inv.c * H + inv.tx) / tw;
    recipe->m[3] = -inv.b * W / th;
    recipe->m[4] = inv.d * H / th;
    recipe->m[5] = 1.0 - (inv.d * H + inv.ty) / th;
    return recipe;
}

std::shared_ptr<VXNCropDescription> VXImageLayer::cropDescription() const
{
    auto p = processor();
    return p ? p->cropDescription() : nullptr;
}

void VXImageLayer::setAffineTransform(const gfx::AffineTransform& transform)
{
    if (transform == m_transform && m_transformSet)
        return;
    bool finite = true;
    for (double v : { transform.a, transform.b, transform.c, transform.d, transform.tx, transform.ty })
        finite = finite && std::isfinite(v);
    if (!finite) {
        VXLogError("setAffineTransform: the transform holds a value that is not a finite number");
        return;
    }
    m_transform = transform;
    m_transformSet = true;
    announce(kVXLayerDidChangeTransformNotification, kVXLayerDidChangeTransformNotification);
}

void VXImageLayer::obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                         std::function<void(std::shared_ptr<VXImageProtocol>)> completionHandler,
                                         bool returnFilledIfMaskAbsent)
{
    std::shared_ptr<VXImageProtocol> image;
    const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (p && hasMask())
        image = p->maskPreviewOfLayer(std::dynamic_pointer_cast<VXImageLayerProtocol>(self()), roi, size, true);
    else if (returnFilledIfMaskAbsent && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
        gfx::Image filled(w, h, gfx::PixelFormat::RGBA8);
        for (int j = 0; j < h; ++j)
            std::fill(filled.mutableRow(j), filled.mutableRow(j) + size_t(w) * 4, uint8_t(255));
        image = VXImage::create(std::move(filled));
    }
    if (completionHandler)
        vxcore::runOnMain([completionHandler, image] { completionHandler(image); });
}

void VXImageLayer::imageLayerPreviewFitToSize(const gfx::Size& size, std::function<void(std::shared_ptr<VXImageProtocol>)> completionBlock)
{
    std::shared_ptr<VXImageProtocol> image;
    if (m_pixels && size.width >= 1 && size.height >= 1) {
        const double k = std::min(size.width / m_pixels->width(), size.height / m_pixels->height());
        const int w = std::max(1, static_cast<int>(std::lround(m_pixels->width() * k)));
        const int h = std::max(1, static_cast<int>(std::lround(m_pixels->height() * k)));
        vxcore::OutputOptions output;
        output.colorSpace = 1; // pixels in a colour space of their own shown in sRGB
        gfx::Image out = vxcore::render(m_pixels->source(), {}, nullptr, {}, w, h, output);
        if (!out.isEmpty())
            image = VXImage::create(std::move(out));
    }
    if (completionBlock)
        vxcore::runOnMain([completionBlock, image] { completionBlock(image); });
}

void VXImageLayer::setWorkspace(const std::shared_ptr<VXWorkspace>& workspace)
{
    if (!workspace) {
        // The layer follows no workspace any more; its filters stay as they are.
        if (!m_workspace)
            return;
        m_workspace = nullptr;
        auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
        if (!p || p->notify())
            vxcore::postNotification(VXLayerWorkspaceDidChangeNotification, self());
        return;
    }
    if (workspace && workspace->filters.size() > VXKavoProcessor::kMaximumFilters) {
        VXLogError("setWorkspace: ", workspace->name, " holds more filters than a layer can");
        return;
    }
    // The layer takes copies of the workspace's filters in place of its own.
    for (const auto& f : m_subLayers)
        if (auto filter = std::dynamic_pointer_cast<VXImageLayer>(f))
            filter->m_parent.reset();
    m_subLayers.clear();
    if (workspace) {
        for (const auto& f : workspace->filters) {
            if (auto filter = std::dynamic_pointer_cast<VXImageLayer>(f)) {
                auto copy = filter->clone();
                copy->m_parent = self<VXImageLayerProtocol>();
                m_subLayers.push_back(copy);
            }
        }
    }
    m_workspace = workspace;
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(VXLayerWorkspaceDidChangeNotification, self());
}

base::Value VXImageLayer::serialize() const
{
    base::Value preset = base::Value::Dictionary();
    base::Value entries = base::Value::Array();
    if (m_role == Role::Filter) {
        entries.append(presetEntry());
    } else {
        for (const auto& f : m_subLayers)
            entries.append(std::static_pointer_cast<VXImageLayer>(f)->presetEntry());
    }
    preset.set("AdjustmentLayers", std::move(entries));
    preset.set("CachedResources", base::Value::Dictionary());
    return preset;
}

base::Value VXImageLayer::presetEntry() const
{
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", m_identifier);
    entry.set("Enabled", m_enabled);
    entry.set("BlendModeIdentifier", m_blendMode ? m_blendMode->identifier() : std::string("Normal"));
    base::Value effects = base::Value::Array();
    for (const auto& e : m_effects)
        effects.append(std::static_pointer_cast<VXImageEffect>(e)->stateDictionary(true));
    entry.set("Effects", std::move(effects));
    return entry;
}

base::Value VXImageLayer::stateDictionary() const
{
    base::Value state = base::Value::Dictionary();
    state.set("Role", m_role == Role::Filter ? "Filter" : "Layer");
    state.set("Identifier", m_identifier);
    state.set("Name", m_name);
    state.set("UUID", m_uuid);
    state.set("PresetUUID", m_presetUUID);
    state.set("Enabled", m_enabled);
    state.set("Amount", m_amount);
    state.set("BlendModeIdentifier", m_blendMode ? m_blendMode->identifier() : std::string("Normal"));
    state.set("BlendModeModified", m_blendModeModified);
    state.set("IsAdjustment", m_isAdjustment);
    state.set("MaskEnabled", m_maskEnabled);
    state.set("TextureScaleMode", static_cast<int64_t>(m_textureScaleMode));
    state.set("HistoryTextureName", m_historyTextureName);
    const auto& t = m_transform;
    state.set("Transform", base::Value::Array { t.a, t.b, t.c, t.d, t.tx, t.ty });
    state.set("TransformSet", m_transformSet);
    if (m_pixels)
        state.set("Pixels", base::Value(std::static_pointer_cast<base::Object>(m_pixels)));
    base::Value effects = base::Value::Array();
    for (const auto& e : m_effects)
        effects.append(std::static_pointer_cast<VXImageEffect>(e)->stateDictionary(false));
    state.set("Effects", std::move(effects));
    base::Value filters = base::Value::Array();
    for (const auto& f : m_subLayers)
        filters.append(std::static_pointer_cast<VXImageLayer>(f)->stateDictionary());
    state.set("AdjustmentLayers", std::move(filters));
    if (m_mask && (!m_mask->isMaskEmpty() || m_mask->density() != 100 || m_mask->feather() != 0))
        state.set("Mask", m_mask->stateDictionary());
    return state;
}

namespace {

// A layer's state with the values of its parameters (and its filters') left out.
base::Value withoutParameterValues(const base::Value& layerState)
{
    if (!layerState.isDictionary())
        return layerState;
    base::Value state = layerState;
    if (state["Effects"].isArray()) {
        base::Value effects = state["Effects"];
        for (auto& effect : effects.mutableArray()) {
            if (!effect.isDictionary() || !effect["Parameters"].isDictionary())
                continue;
            base::Value parameters = effect["Parameters"];
            for (auto& [key, item] : parameters.mutableDictionary())
                if (item.isDictionary())
                    item.remove("Value");
            effect.set("Parameters", std::move(parameters));
        }
        state.set("Effects", std::move(effects));
    }
    if (state["AdjustmentLayers"].isArray()) {
        base::Value filters = state["AdjustmentLayers"];
        for (auto& filter : filters.mutableArray())
            filter = withoutParameterValues(filter);
        state.set("AdjustmentLayers", std::move(filters));
    }
    return state;
}

} // namespace

bool VXImageLayer::differsOnlyInParameterValues(const base::Value& state) const
{
    return withoutParameterValues(stateDictionary()) == withoutParameterValues(state);
}

void VXImageLayer::takeParameterValues(const base::Value& state)
{
    const auto& effects = state["Effects"].asArray();
    for (size_t i = 0; i < effects.size() && i < m_effects.size(); ++i)
        std::static_pointer_cast<VXImageEffect>(m_effects[i])->takeParameterValues(effects[i]);
    const auto& filters = state["AdjustmentLayers"].asArray();
    for (size_t i = 0; i < filters.size() && i < m_subLayers.size(); ++i)
        std::static_pointer_cast<VXImageLayer>(m_subLayers[i])->takeParameterValues(filters[i]);
}

std::shared_ptr<VXImageLayer> VXImageLayer::fromState(const base::Value& state, std::string* error)
{
    // A layer and its filters.
    size_t budget = 1 + VXKavoProcessor::kMaximumFilters;
    return fromStateAtDepth(state, 0, error, budget);
}

std::shared_ptr<VXImageLayer> VXImageLayer::fromState(const base::Value& state, std::string* error, size_t& budget)
{
    return fromStateAtDepth(state, 0, error, budget);
}

std::shared_ptr<VXImageLayer> VXImageLayer::fromStateAtDepth(const base::Value& state, int depth, std::string* error,
                                                             size_t& budget)
{
    auto fail = [&](const std::string& why) -> std::shared_ptr<VXImageLayer> {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!state.isDictionary())
        return fail("a layer entry is not a dictionary");
    if (depth > kMaximumNesting)
        return fail("filters are nested more than " + std::to_string(kMaximumNesting) + " levels deep");
    if (budget == 0)
        return fail("the entry holds more filters than a layer can");
    --budget;
    if (state["AdjustmentLayers"].count() > VXKavoProcessor::kMaximumFilters)
        return fail("a layer holds more than " + std::to_string(VXKavoProcessor::kMaximumFilters) + " filters");
    auto layer = std::shared_ptr<VXImageLayer>(new VXImageLayer());
    layer->m_role = state["Role"].asString() == "Filter" ? Role::Filter : Role::Layer;
    layer->m_identifier = state["Identifier"].asString();
    layer->m_name = state["Name"].asString();
    layer->m_uuid = state["UUID"].asString();
    if (layer->m_uuid.empty())
        layer->m_uuid = base::makeUUIDString();
    layer->m_presetUUID = state["PresetUUID"].asString();
    layer->m_enabled = state["Enabled"].asBool(true);
    const double amount = state["Amount"].asDouble(1.0);
    layer->m_amount = std::isfinite(amount) ? std::clamp(amount, 0.0, 1.0) : 1.0;
    layer->m_blendMode = VXBlendMode::blendModeWithIdentifier(state["BlendModeIdentifier"].asString("Normal"));
    if (!layer->m_blendMode)
        layer->m_blendMode = VXBlendMode::defaultBlendMode();
    layer->m_blendModeModified = state["BlendModeModified"].asBool();
    layer->m_isAdjustment = state["IsAdjustment"].asBool(true);
    layer->m_maskEnabled = state["MaskEnabled"].asBool(true);
    layer->m_textureScaleMode = static_cast<int>(std::clamp<int64_t>(state["TextureScaleMode"].asInt(1), 1, 3));
    layer->m_historyTextureName = state["HistoryTextureName"].asString();
    const auto& t = state["Transform"];
    bool finiteTransform = t.count() == 6;
    for (size_t i = 0; finiteTransform && i < 6; ++i)
        finiteTransform = std::isfinite(t.at(i).asDouble(std::nan("")));
    if (t.count() == 6 && !finiteTransform)
        return fail("a layer transform holds a value that is not a finite number");
    if (finiteTransform)
        layer->m_transform = gfx::AffineTransform(t.at(0).asDouble(), t.at(1).asDouble(), t.at(2).asDouble(),
                                                  t.at(3).asDouble(), t.at(4).asDouble(), t.at(5).asDouble());
    layer->m_transformSet = state["TransformSet"].asBool();
    if (state.contains("Pixels")) {
        layer->m_pixels = state["Pixels"].asObject<VXLayerPixels>();
        if (!layer->m_pixels)
            return fail("a layer's pixels are missing");
    }
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    for (const auto& entry : state["Effects"].asArray()) {
        const std::string id = entry["EffectIdentifier"].asString(entry["Identifier"].asString());
        auto effect = std::dynamic_pointer_cast<VXImageEffect>(provider->effectWithIdentifier(id));
        if (!effect)
            return fail("unknown effect \"" + id + "\"");
        effect->restoreState(entry);
        effect->setLayer(layer);
        layer->m_effects.push_back(effect);
    }
    for (const auto& entry : state["AdjustmentLayers"].asArray()) {
        auto filter = fromStateAtDepth(entry, depth + 1, error, budget);
        if (!filter)
            return nullptr;
        filter->m_parent = layer;
        layer->m_subLayers.push_back(filter);
    }
    if (state.contains("Mask")) {
        layer->m_mask = VXLayerMask::createForLayer(layer);
        layer->m_mask->restoreState(state["Mask"]);
    }
    return layer;
}

void VXImageLayer::setHistoryTextureName(const std::string& name)
{
    // A name of a file in the history's resources: the layer takes that texture.
    auto p = processor();
    auto history = p ? p->historyManager() : nullptr;
    if (!history || !base::FileManager::isSafeFileName(name)) {
        m_historyTextureName = name;
        return;
    }
    std::string error;
    auto pixels = VXLayerPixels::fromFile(history->resourcesPath() + "/" + name, &error);
    if (!pixels) {
        VXLogError("setHistoryTextureName: cannot read ", name, ": ", error);
        m_historyTextureName = name;
        return;
    }
    pixels->setResourceName(name);
    installTexture(pixels, name);
}

std::shared_ptr<VXLayerMask> VXImageLayer::liveMask() const
{
    std::lock_guard lock(m_maskLock);
    return m_mask;
}

std::shared_ptr<VXImageLayer> VXImageLayer::clone(bool newIdentity) const
{
    auto copy = std::shared_ptr<VXImageLayer>(new VXImageLayer());
    copy->m_role = m_role;
    copy->m_name = m_name;
    copy->m_identifier = m_identifier;
    copy->m_uuid = newIdentity ? base::makeUUIDString() : m_uuid;
    copy->m_presetUUID = m_presetUUID;
    copy->m_enabled = m_enabled;
    copy->m_amount = m_amount;
    copy->m_blendMode = m_blendMode;
    copy->m_blendModeModified = m_blendModeModified;
    copy->m_isAdjustment = m_isAdjustment;
    copy->m_maskEnabled = m_maskEnabled;
    copy->m_textureScaleMode = m_textureScaleMode;
    copy->m_transform = m_transform;
    copy->m_historyTextureName = m_historyTextureName;
    copy->m_pixels = m_pixels; // immutable: shared
    copy->m_transformSet = m_transformSet;
    if (m_mask) {
        copy->m_mask = VXLayerMask::createForLayer(copy);
        copy->m_mask->assign(*m_mask);
    }
    for (const auto& e : m_effects) {
        auto ec = std::static_pointer_cast<VXImageEffect>(e)->clone();
        ec->setLayer(copy);
        copy->m_effects.push_back(ec);
    }
    for (const auto& f : m_subLayers) {
        auto fc = std::static_pointer_cast<VXImageLayer>(f)->clone(newIdentity);
        fc->m_parent = copy;
        copy->m_subLayers.push_back(fc);
    }
    return copy;
}
