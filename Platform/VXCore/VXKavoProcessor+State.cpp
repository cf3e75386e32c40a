#include "VXKavoProcessor.h"

#include "Log.h"
#include "Pipeline/VXMaskBuffer.h"
#include "Pipeline/VXRenderer.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXHistoryManager.h"
#include "VXImageLayer.h"
#include "VXLayerMask.h"
#include "VXMaskClipboard.h"

#include <algorithm>
#include <cmath>

// The processor's whole editable state as a value (history steps), the mask clipboard and
// mask images.

gfx::Size VXKavoProcessor::pictureSize() const
{
    if (!m_source)
        return {};
    return { double(m_source->width()), double(m_source->height()) };
}

void VXKavoProcessor::setHistoryManager(const std::shared_ptr<VXHistoryManager>& manager)
{
    m_historyManager = manager;
    if (manager)
        manager->attachProcessor(std::static_pointer_cast<VXKavoProcessor>(shared_from_this()));
}

base::Value VXKavoProcessor::stateDictionary() const
{
    base::Value state = base::Value::Dictionary();
    state.set("Version", int64_t(1));
    state.set("Orientation", int64_t(m_orientation));
    if (m_crop) {
        const gfx::Rect r = m_crop->cropRect();
        base::Value crop = base::Value::Dictionary();
        crop.set("Rect", base::Value::Array { r.x(), r.y(), r.width(), r.height() });
        crop.set("Rotation", m_crop->rotation());
        crop.set("AspectRatio", base::Value::Array { m_crop->aspectRatio().width, m_crop->aspectRatio().height });
        crop.set("GuidesType", int64_t(m_crop->guidesType()));
        crop.set("ImageSize", base::Value::Array { m_crop->imageSize().width, m_crop->imageSize().height });
        state.set("Crop", std::move(crop));
    }
    base::Value layers = base::Value::Array();
    int64_t active = -1, edited = -1;
    auto activeRef = activeLayer(), editedRef = editedLayer();
    for (size_t i = 0; i < m_layers.size(); ++i) {
        layers.append(std::static_pointer_cast<VXImageLayer>(m_layers[i])->stateDictionary());
        if (m_layers[i] == activeRef)
            active = static_cast<int64_t>(i);
        if (m_layers[i] == editedRef)
            edited = static_cast<int64_t>(i);
    }
    state.set("Layers", std::move(layers));
    if (m_editedPicture)
        state.set("Picture", base::Value(std::static_pointer_cast<base::Object>(m_editedPicture)));
    state.set("ActiveLayerIndex", active);
    state.set("EditedLayerIndex", edited);
    if (m_clone) {
        // Clone and stamp: where the source and the target were, so undo puts the markers back.
        state.set("ClonePoint", base::Value::Array { m_clonePoint.x, m_clonePoint.y });
        state.set("StampPoint", base::Value::Array { m_stampPoint.x, m_stampPoint.y });
    }
    return state;
}

bool VXKavoProcessor::restoreState(const base::Value& state, std::string* error)
{
    return restoreState(state, error, std::string());
}

bool VXKavoProcessor::restoreState(const base::Value& state, std::string* error, const std::string& activeLayerUUID)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        VXLogError("restoreState: ", why);
        return false;
    };
    if (!state.isDictionary() || !state["Layers"].isArray())
        return fail("the state has no layer list");
    const int orientation = static_cast<int>(state["Orientation"].asInt(1));
    if (orientation < 1 || orientation > 8)
        return fail("orientation out of range");
    if (state["Layers"].count() > kMaximumLayers)
        return fail("too many layers");
    // A state whose layers differ from the ones shown only in parameter values (undo and
    // redo of slider changes) keeps the layers, filters and parameters and takes the values
    // in place, so the controls bound to them stay bound; any other difference builds the
    // layers anew.
    const auto& entries = state["Layers"].asArray();
    bool inPlace = entries.size() == m_layers.size();
    for (size_t i = 0; inPlace && i < entries.size(); ++i)
        inPlace = std::static_pointer_cast<VXImageLayer>(m_layers[i])->differsOnlyInParameterValues(entries[i]);
    std::vector<std::shared_ptr<VXImageLayer>> layers;
    for (size_t i = 0; !inPlace && i < entries.size(); ++i) {
        std::string why;
        auto layer = VXImageLayer::fromState(entries[i], &why);
        if (!layer)
            return fail(why);
        layers.push_back(layer);
    }
    if (layers.size() > kMaximumLayers)
        return fail("too many layers");
    std::shared_ptr<VXNCropDescription> crop;
    if (state.contains("Crop")) {
        const auto& c = state["Crop"];
        if (c["Rect"].count() != 4)
            return fail("malformed crop");
        crop = std::make_shared<VXNCropDescription>();
        crop->setCropRect({ c["Rect"].at(0).asDouble(), c["Rect"].at(1).asDouble(), c["Rect"].at(2).asDouble(),
                            c["Rect"].at(3).asDouble() });
        crop->setRotation(c["Rotation"].asDouble());
        crop->setAspectRatio({ c["AspectRatio"].at(0).asDouble(), c["AspectRatio"].at(1).asDouble() });
        crop->setGuidesType(static_cast<unsigned>(c["GuidesType"].asInt()));
        crop->setImageSize({ c["ImageSize"].at(0).asDouble(), c["ImageSize"].at(1).asDouble() });
        std::string why;
        crop = checkedCrop(*crop, &why, orientation);
        if (!crop)
            return fail(why);
    }

    // The layer or filter whose mask is being edited, found again after the restore.
    const std::vector<std::string> editedPath = identityPathOf(editedLayer());
    const bool orientationChanged = orientation != m_orientation;
    const bool cropChanged = (crop == nullptr) != (m_crop == nullptr) || (crop && !crop->isEqual(*m_crop));
    // One start per restore (the document shows its progress sheet for it); a restore that
    // changes the crop says so.
    announce(cropChanged ? kVXImageProcessorWillRestoreFromCropState : kVXImageProcessorHardStateStartChangeNotification);
    if (inPlace) {
        for (size_t i = 0; i < entries.size(); ++i)
            std::static_pointer_cast<VXImageLayer>(m_layers[i])->takeParameterValues(entries[i]);
    } else {
        for (const auto& old : m_layers)
            if (auto l = std::dynamic_pointer_cast<VXImageLayer>(old))
                l->setProcessor(nullptr);
        m_layers.clear();
        for (const auto& layer : layers) {
            attach(layer);
            m_layers.push_back(layer);
        }
    }
    m_orientation = orientation;
    // A tool's pixels as they were in that state.
    auto picture = state["Picture"].asObject<EditedPicture>();
    if (picture != m_editedPicture) {
        auto shown = picture ? picture : m_loadedPicture;
        if (shown && shown->source && shown->original) {
            m_source = shown->source;
            m_original = shown->original;
            m_editedPicture = picture;
            cloneCanvasDidRestore();
        }
    }
    if (m_clone) {
        // A state from before the target (or the source) was set has none: the marker goes.
        auto point = [&](const char* key) {
            const auto& v = state[key];
            const double x = v.count() == 2 ? v.at(0).asDouble() : 0, y = v.count() == 2 ? v.at(1).asDouble() : 0;
            return std::isfinite(x) && std::isfinite(y) ? gfx::Point { x, y } : gfx::Point {};
        };
        restoreClonePoints(point("ClonePoint"), point("StampPoint"));
    }
    if (cropChanged)
        announce(kVXImageProcessorCropDescriptionWillChange);
    m_crop = crop;
    const int64_t active = state["ActiveLayerIndex"].asInt(-1), edited = state["EditedLayerIndex"].asInt(-1);
    auto pick = [&](int64_t index) -> LayerRef {
        if (m_layers.empty())
            return nullptr;
        if (index < 0 || index >= static_cast<int64_t>(m_layers.size()))
            return m_layers.back();
        return m_layers[static_cast<size_t>(index)];
    };
    // Choosing a layer is not a step, so a step does not record the choice made after it:
    // an undo names the layer its step was made on, which stays active where it is still
    // there (an undo of a change to its filters must not show another layer's).
    LayerRef kept = activeLayerUUID.empty() ? nullptr : layerAtIdentityPath({ activeLayerUUID });
    m_activeLayer = kept ? kept : pick(active);
    m_editedLayer = pick(edited >= 0 ? edited : active);
    // Choosing the mask to paint is no step either: the layer or filter edited before the
    // restore stays edited where it is still there on the active layer (an undo inside the
    // brush must not move it from the chosen filter's mask to the whole layer's).
    if (LayerRef kept = layerAtIdentityPath(editedPath), active = activeLayer(); kept && active) {
        const auto& filters = active->subLayers();
        if (kept == active || std::find(filters.begin(), filters.end(), kept) != filters.end())
            m_editedLayer = kept;
    }
    announce(kVXImageProcessorLayersListDidChange);
    announce(kVXImageProcessorBottomLayersDidChange);
    announce(kVXImageProcessorActiveLayerDidChange);
    announce(kVXImageProcessorEditedLayerDidChange);
    if (orientationChanged)
        announce(kVXImageProcessorImageOrientationDidChange);
    if (cropChanged)
        announce(kVXImageProcessorCropDescriptionDidChange);
    stateDidChange(VXHistoryStateDidRestoreNotification);
    announce(kVXImageProcessorHardStateFinishChangeNotification);
    return true;
}

VXImageProcessorProtocol::LayerRef VXKavoProcessor::layerAtIdentityPath(const std::vector<std::string>& path) const
{
    if (path.empty())
        return nullptr;
    LayerRef found;
    const std::vector<LayerRef>* level = &m_layers;
    for (const auto& uuid : path) {
        found = nullptr;
        for (const auto& layer : *level)
            if (layer && layer->uuid() == uuid) {
                found = layer;
                break;
            }
        if (!found)
            return nullptr;
        level = &found->subLayers();
    }
    return found;
}

std::vector<std::string> VXKavoProcessor::identityPathOf(const LayerRef& layer) const
{
    if (!layer)
        return {};
    for (const auto& top : m_layers) {
        if (!top)
            continue;
        if (top == layer)
            return { top->uuid() };
        for (const auto& filter : top->subLayers())
            if (filter == layer)
                return { top->uuid(), filter->uuid() };
    }
    return {};
}

void VXKavoProcessor::pictureWillChange()
{
    if (m_loadedPicture || m_editedPicture)
        return;
    m_loadedPicture = std::make_shared<EditedPicture>();
    m_loadedPicture->source = m_source;
    m_loadedPicture->original = m_original;
}

void VXKavoProcessor::pictureDidChange()
{
    m_editedPicture = std::make_shared<EditedPicture>();
    m_editedPicture->source = m_source;
    m_editedPicture->original = m_original;
}

// --- Masks

namespace {

std::shared_ptr<VXLayerMask> maskOf(const VXImageProcessorProtocol::LayerRef& layer)
{
    if (!layer)
        return nullptr;
    return std::static_pointer_cast<VXLayerMask>(layer->mask());
}

} // namespace

bool VXKavoProcessor::copyMaskFromLayer(const LayerRef& layer)
{
    auto mask = maskOf(layer);
    if (!mask)
        return false;
    return VXMaskClipboard::writeMaskBytes(mask->serializedBytes());
}

bool VXKavoProcessor::pasteMaskToLayer(const LayerRef& layer)
{
    if (!layer)
        return false;
    auto bytes = VXMaskClipboard::readMaskBytes();
    if (!bytes)
        return false;
    // Any program may have put these bytes on the clipboard: a damaged mask, or one claiming
    // more pixels than any picture has, is refused and the layer keeps its mask.
    auto pasted = VXLayerMask::fromSerializedBytes(*bytes);
    if (!pasted) {
        VXLogError("pasteMaskToLayer: the clipboard holds no readable mask");
        return false;
    }
    // A mask of another picture is scaled to this one.
    const gfx::Size size = pictureSize();
    auto buffer = pasted->buffer();
    if (buffer && size.width > 0 && (buffer->width() != size.width || buffer->height() != size.height)) {
        auto scaled = std::make_shared<vxcore::MaskBuffer>(static_cast<int>(size.width), static_cast<int>(size.height));
        std::vector<float> row(static_cast<size_t>(scaled->width()));
        for (int y = 0; y < scaled->height(); ++y) {
            for (int x = 0; x < scaled->width(); ++x)
                row[static_cast<size_t>(x)] = buffer->sample((x + 0.5) / scaled->width(), (y + 0.5) / scaled->height());
            scaled->writeRow(y, 0, scaled->width(), row.data());
        }
        scaled->compact();
        base::Value state = pasted->stateDictionary();
        state.set("Buffer", base::Value(std::static_pointer_cast<base::Object>(scaled)));
        pasted->restoreState(state);
    }
    layer->applyMask(pasted, nullptr);
    return true;
}

bool VXKavoProcessor::copyMask()
{
    return copyMaskFromLayer(editedLayer() ? editedLayer() : activeLayer());
}

bool VXKavoProcessor::pasteMask()
{
    return pasteMaskToLayer(editedLayer() ? editedLayer() : activeLayer());
}

bool VXKavoProcessor::canReadMaskFromPasteboard() const
{
    // Menus and the mask functions bar ask this often: the header answers it (a mask in a
    // form read here, of a size a picture can have, naming no earlier mask the clipboard
    // cannot bring along); the pixels are read, and checked, only on paste.
    if (!editedLayer() && !activeLayer())
        return false;
    auto bytes = VXMaskClipboard::readMaskBytes();
    if (!bytes)
        return false;
    auto header = VXLayerMask::serializedHeader(*bytes);
    return header && header->baseName.empty();
}

void VXKavoProcessor::obtainLuminosityMask(std::function<void(std::shared_ptr<VXLayerMaskProtocol>)> completion)
{
    std::shared_ptr<VXLayerMaskProtocol> mask = VXLayerMask::luminosityMask(*this);
    if (completion)
        vxcore::runOnMain([completion, mask] { completion(mask); });
}

void VXKavoProcessor::obtainMaskPreviewAtRoi(const gfx::Rect& roi, const gfx::Size& size,
                                             std::function<void(ImageRef)> completionHandler)
{
    ImageRef image = maskPreviewOfLayer(editedLayer() ? editedLayer() : activeLayer(), roi, size, false);
    if (completionHandler)
        vxcore::runOnMain([completionHandler, image] { completionHandler(image); });
}

VXImageProcessorProtocol::ImageRef VXKavoProcessor::maskPreviewOfLayer(const LayerRef& layer, const gfx::Rect& roi,
                                                                      const gfx::Size& size, bool coverageAsAlpha) const
{
    ImageRef image;
    auto mask = maskOf(layer);
    const int w = static_cast<int>(std::lround(size.width)), h = static_cast<int>(std::lround(size.height));
    if (m_source && mask && w > 0 && h > 0) {
        auto coverage = mask->effectiveBuffer();
        // Output pixel -> cropped frame -> canvas -> stored picture, as renders map it.
        const vxcore::FrameGeometry frame = frameGeometry();
        const gfx::Size canvas = canvasSize();
        const gfx::Rect crop = frame.cropRect.isEmpty() ? gfx::Rect(0, 0, canvas.width, canvas.height) : frame.cropRect;
        const gfx::Rect r = roi.isEmpty() ? gfx::Rect(0, 0, crop.width(), crop.height()) : roi;
        const double cosR = std::cos(frame.rotation), sinR = std::sin(frame.rotation);
        gfx::Image out(w, h, gfx::PixelFormat::RGBA8);
        for (int j = 0; j < h; ++j) {
            uint8_t* row = out.mutableRow(j);
            for (int i = 0; i < w; ++i) {
                const double fx = r.x() + (i + 0.5) * r.width() / w - crop.width() / 2;
                const double fy = r.y() + r.height() - (j + 0.5) * r.height() / h - crop.height() / 2;
                const double cx = crop.midX() + fx * cosR - fy * sinR;
                const double cy = canvas.height - (crop.midY() + fx * sinR + fy * cosR); // top-down
                const gfx::Point stored = vxcore::canvasToStoredRelative(cx / canvas.width, cy / canvas.height, m_orientation);
                const float c = coverage ? coverage->sample(stored.x, stored.y) : 1.0f;
                const uint8_t v = static_cast<uint8_t>(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
                row[i * 4 + 0] = row[i * 4 + 1] = row[i * 4 + 2] = coverageAsAlpha ? 255 : v;
                row[i * 4 + 3] = coverageAsAlpha ? v : 255;
            }
        }
        image = VXImage::create(std::move(out));
    }
    return image;
}
