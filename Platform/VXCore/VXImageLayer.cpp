#include "VXImageLayer.h"

#include "Log.h"
#include "UUID.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXImageEffect.h"
#include "VXKavoProcessor.h"
#include "VXWorkspaceService.h"

#include <algorithm>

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

void VXImageLayer::contentDidChange(const std::string& changeType)
{
    if (auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor()))
        p->stateDidChange(changeType);
}

void VXImageLayer::announce(const std::string& name, const std::string& changeType)
{
    auto p = std::dynamic_pointer_cast<VXKavoProcessor>(processor());
    if (!p || p->notify())
        vxcore::postNotification(name, self());
    if (p)
        p->stateDidChange(changeType);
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
    announce(kVXImageLayerAmountDidChange, kVXImageLayerAmountDidChange);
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
    auto p = processor();
    return p && p->activeLayer().get() == this;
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

void VXImageLayer::removeLayer(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    auto it = std::find(m_subLayers.begin(), m_subLayers.end(), filter);
    if (it == m_subLayers.end())
        return;
    m_subLayers.erase(it);
    if (auto f = std::dynamic_pointer_cast<VXImageLayer>(filter))
        f->m_parent.reset();
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::moveLayer(const std::shared_ptr<VXImageLayerProtocol>& filter, size_t toIndex)
{
    auto it = std::find(m_subLayers.begin(), m_subLayers.end(), filter);
    if (it == m_subLayers.end())
        return;
    size_t from = static_cast<size_t>(it - m_subLayers.begin());
    toIndex = std::min(toIndex, m_subLayers.size() - 1);
    if (from == toIndex)
        return;
    m_subLayers.erase(it);
    m_subLayers.insert(m_subLayers.begin() + toIndex, filter);
    announce(VXLayerDidChangeSublayersNotification, VXLayerDidChangeSublayersNotification);
}

void VXImageLayer::resetAdjustmentLayers()
{
    for (const auto& f : m_subLayers)
        f->resetEffects();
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

void VXImageLayer::applyMask(const std::shared_ptr<VXMaskProtocol>&, std::function<void()> callback)
{
    vxcore::unavailable("Layer masks");
    if (callback)
        vxcore::runOnMain(callback);
}

void VXImageLayer::setTextureFromURL(const std::string& path, std::function<void(bool, int)> completion)
{
    setTextureFromURL(path, false, std::move(completion));
}

void VXImageLayer::setTextureFromURL(const std::string&, bool, std::function<void(bool, int)> completion)
{
    vxcore::unavailable("Image layer textures");
    if (completion)
        vxcore::runOnMain([completion] { completion(false, -1); });
}

void VXImageLayer::deleteTexture()
{
    vxcore::unavailable("Image layer textures");
}

void VXImageLayer::setTextureScaleMode(int mode)
{
    if (mode == m_textureScaleMode)
        return;
    m_textureScaleMode = mode;
    announce(kVXLayerDidChangeScaleTextureNotification, kVXLayerDidChangeScaleTextureNotification);
}

gfx::Size VXImageLayer::imageSize() const
{
    if (auto p = processor())
        return p->canvasSize();
    return {};
}

void VXImageLayer::setAffineTransform(const gfx::AffineTransform& transform)
{
    if (transform == m_transform)
        return;
    m_transform = transform;
    announce(kVXLayerDidChangeTransformNotification, kVXLayerDidChangeTransformNotification);
}

void VXImageLayer::imageLayerPreviewFitToSize(const gfx::Size&, std::function<void(std::shared_ptr<VXImageProtocol>)> completionBlock)
{
    vxcore::unavailable("Image layer previews");
    if (completionBlock)
        vxcore::runOnMain([completionBlock] { completionBlock(nullptr); });
}

void VXImageLayer::setWorkspace(const std::shared_ptr<VXWorkspace>& workspace)
{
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
    vxcore::unavailable("Layer serialization");
    return {};
}

void VXImageLayer::setHistoryTextureName(const std::string&)
{
    vxcore::unavailable("History textures");
}

std::shared_ptr<VXImageLayer> VXImageLayer::clone() const
{
    auto copy = std::shared_ptr<VXImageLayer>(new VXImageLayer());
    copy->m_role = m_role;
    copy->m_name = m_name;
    copy->m_identifier = m_identifier;
    copy->m_uuid = m_uuid;
    copy->m_presetUUID = m_presetUUID;
    copy->m_enabled = m_enabled;
    copy->m_amount = m_amount;
    copy->m_blendMode = m_blendMode;
    copy->m_blendModeModified = m_blendModeModified;
    copy->m_isAdjustment = m_isAdjustment;
    copy->m_maskEnabled = m_maskEnabled;
    copy->m_textureScaleMode = m_textureScaleMode;
    copy->m_transform = m_transform;
    for (const auto& e : m_effects) {
        auto ec = std::static_pointer_cast<VXImageEffect>(e)->clone();
        ec->setLayer(copy);
        copy->m_effects.push_back(ec);
    }
    for (const auto& f : m_subLayers) {
        auto fc = std::static_pointer_cast<VXImageLayer>(f)->clone();
        fc->m_parent = copy;
        copy->m_subLayers.push_back(fc);
    }
    return copy;
}
