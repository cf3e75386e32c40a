#include "VXKavoProcessor.h"

#include "Log.h"
#include "Pipeline/VXEffectKernels.h"
#include "Pipeline/VXRenderer.h"
#include "Pipeline/VXWorkerPool.h"
#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXCoreSupport.h"
#include "VXEffectParameter.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffect.h"
#include "VXImageLayer.h"
#include "VXLayerPixels.h"
#include "VXLayerMask.h"

#include <algorithm>
#include <cmath>
#include <numbers>

std::shared_ptr<VXKavoProcessor> VXKavoProcessor::create()
{
    auto p = std::shared_ptr<VXKavoProcessor>(new VXKavoProcessor());
    return p;
}

VXKavoProcessor::~VXKavoProcessor() = default;

void VXKavoProcessor::announce(const std::string& name, const base::Value& userInfo)
{
    if (m_notify)
        vxcore::postNotification(name, self(), userInfo);
}

void VXKavoProcessor::stateDidChange(const std::string& changeType, const std::string& coalescingKey,
                                     const std::string& actionName)
{
    m_version.fetch_add(1);
    if (m_historyManager)
        m_historyManager->processorStateDidChange(*this, changeType, coalescingKey, actionName);
    base::Value info = base::Value::Dictionary();
    info.set(kVXChangeTypeStateInfoKey, changeType);
    announce(kVXImageProcessorStateDidChange, info);
}

void VXKavoProcessor::renderStateDidChange()
{
    m_version.fetch_add(1);
}

void VXKavoProcessor::attach(const std::shared_ptr<VXImageLayer>& layer)
{
    layer->setProcessor(self<VXImageProcessorProtocol>());
    layer->setParentLayer(nullptr);
}

// --- Picture

gfx::Size VXKavoProcessor::canvasSize() const
{
    if (!m_source)
        return {};
    return vxcore::canvasSizeFor(m_source->width(), m_source->height(), m_orientation);
}

gfx::Size VXKavoProcessor::imageSize() const
{
    if (m_crop && !m_crop->cropRect().isEmpty())
        return m_crop->cropRect().size;
    return canvasSize();
}

VXImageProcessorProtocol::ImageRef VXKavoProcessor::originalImage() const
{
    return m_original;
}

vxcore::FrameGeometry VXKavoProcessor::frameGeometry() const
{
    vxcore::FrameGeometry frame;
    frame.orientation = m_orientation;
    if (m_crop && !m_crop->isIdentity()) {
        frame.cropRect = m_crop->cropRect();
        frame.rotation = m_crop->rotation();
    }
    return frame;
}

gfx::Point VXKavoProcessor::canvasPixelToStoredPixel(const gfx::Point& c) const
{
    const gfx::Size canvas = canvasSize();
    const gfx::Size stored = pictureSize();
    if (canvas.isEmpty())
        return c;
    const gfx::Point s = vxcore::canvasToStoredRelative(c.x / canvas.width, 1.0 - c.y / canvas.height, m_orientation);
    return { s.x * stored.width, (1.0 - s.y) * stored.height };
}

gfx::Point VXKavoProcessor::croppedRelativeToStoredPixel(const gfx::Point& relative) const
{
    const gfx::Size canvas = canvasSize();
    const vxcore::FrameGeometry frame = frameGeometry();
    const gfx::Rect crop = frame.cropRect.isEmpty() ? gfx::Rect(0, 0, canvas.width, canvas.height) : frame.cropRect;
    const double fx = (relative.x - 0.5) * crop.width(), fy = (relative.y - 0.5) * crop.height();
    const double c = std::cos(frame.rotation), s = std::sin(frame.rotation);
    return canvasPixelToStoredPixel({ crop.midX() + fx * c - fy * s, crop.midY() + fx * s + fy * c });
}

gfx::Point VXKavoProcessor::CroppedFrame::toCanvas(const gfx::Point& p) const
{
    const double fx = p.x - crop.width() / 2, fy = p.y - crop.height() / 2;
    return { crop.midX() + fx * cosR - fy * sinR, crop.midY() + fx * sinR + fy * cosR };
}

gfx::Point VXKavoProcessor::CroppedFrame::fromCanvas(const gfx::Point& p) const
{
    const double dx = p.x - crop.midX(), dy = p.y - crop.midY();
    return { dx * cosR + dy * sinR + crop.width() / 2, -dx * sinR + dy * cosR + crop.height() / 2 };
}

gfx::Rect VXKavoProcessor::CroppedFrame::canvasBoxToCropped(const gfx::Rect& box) const
{
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const gfx::Point corner : { gfx::Point { box.x(), box.y() }, gfx::Point { box.maxX(), box.y() },
                                     gfx::Point { box.x(), box.maxY() }, gfx::Point { box.maxX(), box.maxY() } }) {
        const gfx::Point p = fromCanvas(corner);
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return gfx::Rect(std::floor(x0), std::floor(y0), std::ceil(x1) - std::floor(x0), std::ceil(y1) - std::floor(y0));
}

VXKavoProcessor::CroppedFrame VXKavoProcessor::croppedFrame() const
{
    const gfx::Size canvas = canvasSize();
    const vxcore::FrameGeometry geometry = frameGeometry();
    CroppedFrame frame;
    frame.crop = geometry.cropRect.isEmpty() ? gfx::Rect(0, 0, canvas.width, canvas.height) : geometry.cropRect;
    frame.cosR = std::cos(geometry.rotation);
    frame.sinR = std::sin(geometry.rotation);
    return frame;
}

std::shared_ptr<VXNCropDescription> VXKavoProcessor::checkedCrop(const VXNCropDescription& description,
                                                                 std::string* error, int orientation) const
{
    auto fail = [&](const std::string& why) -> std::shared_ptr<VXNCropDescription> {
        if (error)
            *error = why;
        return nullptr;
    };
    const gfx::Rect r = description.cropRect();
    const double values[] = { r.x(), r.y(), r.width(), r.height(), description.rotation(),
                              description.aspectRatio().width, description.aspectRatio().height,
                              description.imageSize().width, description.imageSize().height };
    for (double v : values)
        if (!std::isfinite(v))
            return fail("the crop holds a value that is not a finite number");
    if (r.width() < 0 || r.height() < 0)
        return fail("the crop rectangle has a negative size");
    auto crop = description.copy();
    // A turn and more is the same crop; keep the angle in (-pi, pi].
    double rotation = std::remainder(description.rotation(), 2 * std::numbers::pi);
    crop->setRotation(rotation);
    const gfx::Size canvas = !m_source ? gfx::Size()
        : vxcore::canvasSizeFor(m_source->width(), m_source->height(), orientation > 0 ? orientation : m_orientation);
    if (canvas.isEmpty())
        return crop;
    if (r.isEmpty()) {
        crop->setCropRect({ 0, 0, canvas.width, canvas.height });
    } else {
        const double x0 = std::clamp(r.x(), 0.0, canvas.width), y0 = std::clamp(r.y(), 0.0, canvas.height);
        const double x1 = std::clamp(r.x() + r.width(), 0.0, canvas.width);
        const double y1 = std::clamp(r.y() + r.height(), 0.0, canvas.height);
        if (x1 - x0 < 1 || y1 - y0 < 1)
            return fail("the crop rectangle lies outside the picture");
        crop->setCropRect({ x0, y0, x1 - x0, y1 - y0 });
    }
    crop->setImageSize(canvas);
    return crop;
}

namespace {

// Orientations as 2x2 matrices acting on centred, y-down coordinates (stored -> shown).
struct Matrix2 {
    int a, b, c, d;
    bool operator==(const Matrix2&) const = default;
    Matrix2 operator*(const Matrix2& m) const
    {
        return { a * m.a + b * m.c, a * m.b + b * m.d, c * m.a + d * m.c, c * m.b + d * m.d };
    }
};

const Matrix2 kOrientations[9] = {
    { 1, 0, 0, 1 }, { 1, 0, 0, 1 }, { -1, 0, 0, 1 }, { -1, 0, 0, -1 }, { 1, 0, 0, -1 },
    { 0, 1, 1, 0 }, { 0, -1, 1, 0 }, { 0, -1, -1, 0 }, { 0, 1, -1, 0 },
};

const Matrix2 kOperations[4] = {
    { 0, 1, -1, 0 }, // turn left
    { 0, -1, 1, 0 }, // turn right
    { -1, 0, 0, 1 }, // flip horizontally
    { 1, 0, 0, -1 }, // flip vertically
};

} // namespace

void VXKavoProcessor::rotateFlip(int operation)
{
    if (operation < 0 || operation > 3) {
        VXLogError("rotateFlip: unknown operation ", operation);
        return;
    }
    const Matrix2 op = kOperations[operation];
    const Matrix2 next = op * kOrientations[m_orientation];
    int code = 1;
    for (int i = 1; i <= 8; ++i)
        if (kOrientations[i] == next)
            code = i;
    const gfx::Size oldCanvas = canvasSize();
    m_orientation = code;
    {
        // Image layers placed by a transform turn with the picture: old canvas pixels to
        // new ones (y up), through the turn about the centres.
        const gfx::Size n = canvasSize();
        const double W = oldCanvas.width, H = oldCanvas.height;
        const gfx::AffineTransform turn(op.a, -op.c, -op.b, op.d, -op.a * W / 2 + op.b * H / 2 + n.width / 2,
                                        n.height / 2 + op.c * W / 2 - op.d * H / 2);
        for (const auto& layer : m_layers)
            std::static_pointer_cast<VXImageLayer>(layer)->turnWithCanvas(turn);
    }
    // The crop follows the picture: its centre moves with it, its sides swap on a quarter
    // turn and a flip mirrors its rotation.
    if (m_crop && !m_crop->isIdentity()) {
        auto crop = m_crop->copy();
        const gfx::Size newCanvas = canvasSize();
        gfx::Point c = crop->cropRect().center();
        double x = c.x - oldCanvas.width / 2, y = oldCanvas.height / 2 - c.y; // y down
        double nx = op.a * x + op.b * y, ny = op.c * x + op.d * y;
        gfx::Point nc { nx + newCanvas.width / 2, newCanvas.height / 2 - ny };
        gfx::Size size = crop->cropRect().size;
        if (operation <= 1)
            size = { size.height, size.width };
        else
            crop->setRotation(-crop->rotation());
        crop->setCropRect({ nc.x - size.width / 2, nc.y - size.height / 2, size.width, size.height });
        crop->setImageSize(newCanvas);
        m_crop = crop;
    } else {
        m_crop = nullptr;
    }
    announce(kVXImageProcessorImageOrientationDidChange);
    stateDidChange(kVXImageProcessorImageOrientationDidChange);
}

void VXKavoProcessor::setCropDescription(const std::shared_ptr<VXNCropDescription>& description)
{
    std::shared_ptr<VXNCropDescription> crop;
    if (description) {
        std::string why;
        crop = checkedCrop(*description, &why);
        if (!crop) {
            VXLogError("setCropDescription: ", why);
            return;
        }
    }
    if ((!crop && !m_crop) || (crop && m_crop && crop->isEqual(*m_crop)))
        return;
    announce(kVXImageProcessorCropDescriptionWillChange);
    m_crop = crop;
    announce(kVXImageProcessorCropDescriptionDidChange);
    stateDidChange(kVXImageProcessorCropDescriptionDidChange);
}

bool VXKavoProcessor::getPixelFromOriginalImageX(int x, int y, int& red, int& green, int& blue) const
{
    if (!m_original)
        return false;
    const gfx::Image image = m_original->CGImage();
    if (x < 0 || y < 0 || x >= image.pixelWidth() || y >= image.pixelHeight())
        return false;
    const gfx::Color c = image.pixel(x, image.pixelHeight() - 1 - y);
    red = static_cast<int>(std::lround(std::clamp(c.red(), 0.0, 1.0) * 255));
    green = static_cast<int>(std::lround(std::clamp(c.green(), 0.0, 1.0) * 255));
    blue = static_cast<int>(std::lround(std::clamp(c.blue(), 0.0, 1.0) * 255));
    return true;
}

void VXKavoProcessor::getTemperature(float& temperature, float& tint, const gfx::Point& point) const
{
    temperature = 6500;
    tint = 0;
    if (!m_source)
        return;
    const auto& level = m_source->level(0);
    int x = std::clamp(static_cast<int>(point.x), 0, level.width - 1);
    int y = std::clamp(level.height - 1 - static_cast<int>(point.y), 0, level.height - 1);
    // Average a small neighbourhood so noise does not decide.
    double rgb[3] = { 0, 0, 0 };
    int n = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int sx = std::clamp(x + dx, 0, level.width - 1), sy = std::clamp(y + dy, 0, level.height - 1);
            float px[4];
            level.linearPixel(sx, sy, px);
            for (int c = 0; c < 3; ++c)
                rgb[c] += px[c];
            ++n;
        }
    for (auto& v : rgb)
        v /= n;
    if (rgb[0] <= 0 || rgb[2] <= 0)
        return;
    // The light whose correction makes red and blue equal.
    double lo = 2000, hi = 25000;
    for (int i = 0; i < 60; ++i) {
        double mid = std::sqrt(lo * hi);
        float m[3];
        vxcore::whiteBalanceMultipliers(mid, 0, m);
        double balance = m[0] * rgb[0] - m[2] * rgb[2];
        // A warmer light (lower kelvin) cuts red more: balance grows with kelvin.
        if (balance > 0)
            hi = mid;
        else
            lo = mid;
    }
    temperature = static_cast<float>(std::sqrt(lo * hi));
    float m[3];
    vxcore::whiteBalanceMultipliers(temperature, 0, m);
    double r = m[0] * rgb[0], g = m[1] * rgb[1], b = m[2] * rgb[2];
    if (g > 0 && r + b > 0)
        tint = static_cast<float>(std::clamp(200.0 * std::log2(g / ((r + b) / 2)), -100.0, 100.0));
}

// --- Layers

void VXKavoProcessor::setActiveLayer(const LayerRef& layer)
{
    if (layer && std::find(m_layers.begin(), m_layers.end(), layer) == m_layers.end())
        return;
    if (activeLayer() == layer)
        return;
    m_activeLayer = layer;
    announce(kVXImageProcessorActiveLayerDidChange);
    stateDidChange(kVXImageProcessorActiveLayerDidChange);
}

void VXKavoProcessor::setEditedLayer(const LayerRef& layer)
{
    if (editedLayer() == layer)
        return;
    m_editedLayer = layer;
    announce(kVXImageProcessorEditedLayerDidChange);
}

VXImageProcessorProtocol::LayerRef VXKavoProcessor::createLayerAtIndex(size_t index)
{
    if (!canAddNewLayers()) {
        VXLogWarning("createLayerAtIndex: the stack already holds ", m_layers.size(), " layers");
        return nullptr;
    }
    auto layer = VXImageLayer::createLayer("Layer " + std::to_string(m_layers.size() + 1), true);
    attach(layer);
    index = std::min(index, m_layers.size());
    m_layers.insert(m_layers.begin() + index, layer);
    announce(kVXImageProcessorLayersListDidChange);
    if (index == 0)
        announce(kVXImageProcessorBottomLayersDidChange);
    stateDidChange(kVXImageProcessorLayersListDidChange);
    return layer;
}

VXImageProcessorProtocol::LayerRef VXKavoProcessor::createLayer()
{
    return createLayerAtIndex(m_layers.size());
}

void VXKavoProcessor::removeLayer(const LayerRef& layerArgument)
{
    // A copy: the argument may be a reference into the list that is about to change.
    const LayerRef layer = layerArgument;
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (it == m_layers.end())
        return;
    size_t index = static_cast<size_t>(it - m_layers.begin());
    m_layers.erase(it);
    if (auto l = std::dynamic_pointer_cast<VXImageLayer>(layer))
        l->setProcessor(nullptr);
    if (activeLayer() == nullptr || activeLayer() == layer) {
        m_activeLayer = m_layers.empty() ? LayerRef() : m_layers[std::min(index, m_layers.size()) == 0 ? 0 : std::min(index, m_layers.size()) - 1];
        announce(kVXImageProcessorActiveLayerDidChange);
    }
    if (editedLayer() == layer) {
        m_editedLayer = m_activeLayer;
        announce(kVXImageProcessorEditedLayerDidChange);
    }
    announce(kVXImageProcessorLayersListDidChange);
    if (index == 0)
        announce(kVXImageProcessorBottomLayersDidChange);
    stateDidChange(kVXImageProcessorLayersListDidChange);
}

VXImageProcessorProtocol::LayerRef VXKavoProcessor::duplicateLayer(const LayerRef& layer)
{
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (it == m_layers.end() || !canAddNewLayers())
        return nullptr;
    // A duplicate is a layer of its own: new identities, so its edits never join the
    // original's history steps.
    auto copy = std::static_pointer_cast<VXImageLayer>(layer)->clone(true);
    copy->setName(layer->name() + " copy");
    attach(copy);
    m_layers.insert(it + 1, copy);
    announce(kVXImageProcessorLayersListDidChange);
    stateDidChange(kVXImageProcessorLayersListDidChange);
    return copy;
}

void VXKavoProcessor::moveLayer(const LayerRef& layerArgument, size_t toIndex)
{
    const LayerRef layer = layerArgument; // may refer into the list
    auto it = std::find(m_layers.begin(), m_layers.end(), layer);
    if (it == m_layers.end())
        return;
    size_t from = static_cast<size_t>(it - m_layers.begin());
    toIndex = std::min(toIndex, m_layers.size() - 1);
    if (from == toIndex)
        return;
    m_layers.erase(it);
    m_layers.insert(m_layers.begin() + toIndex, layer);
    announce(kVXImageProcessorLayersArrangementDidChange);
    if (from == 0 || toIndex == 0)
        announce(kVXImageProcessorBottomLayersDidChange);
    // A new order is a change of the layer stack too: lists of the layers show it.
    announce(kVXImageProcessorLayersListDidChange);
    stateDidChange(kVXImageProcessorLayersArrangementDidChange);
    // Last, once the step is in the history: the moved layer tells its own observers that
    // its place in the stack changed.
    if (m_notify)
        vxcore::postNotification(kVXImageLayerPositionDidChange, layer);
}

void VXKavoProcessor::mergeLayersWithIndexes(const std::vector<size_t>& indexes, bool leaveState, Completion completion)
{
    // The merged pixels are the render of the stack up to the topmost merged layer (the
    // canvas, upright and uncropped, at full size): an image layer of them in that
    // layer's place shows what the stack showed there. Merged layers go (or, to stamp,
    // stay and the new layer goes above them); hidden ones take no part and stay.
    // Rendered on the pool; the stack changes on the main thread, as one change, unless
    // the state moved on meanwhile. The completion runs once, on the main thread.
    auto fail = [completion](const std::string& why) {
        VXLogError("mergeLayersWithIndexes: ", why);
        if (completion)
            vxcore::runOnMain(completion);
    };
    if (!m_source)
        return fail("no picture");
    std::vector<size_t> merged;
    for (size_t index : indexes) {
        if (index >= m_layers.size())
            return fail("index " + std::to_string(index) + " is past the stack");
        if (m_layers[index]->isEnabled())
            merged.push_back(index);
    }
    std::sort(merged.begin(), merged.end());
    merged.erase(std::unique(merged.begin(), merged.end()), merged.end());
    if (merged.empty())
        return fail("no visible layer to merge");
    if (leaveState && !canAddNewLayers())
        return fail("the stack is full");
    const size_t top = merged.back();
    auto source = m_source;
    auto recipe = std::make_shared<vxcore::RenderRecipe>(*makeRecipe(top + 1));
    recipe->overlayMask = nullptr;
    recipe->showHotPixels = recipe->showColdPixels = false;
    const vxcore::FrameGeometry frame = frameGeometry();
    const gfx::Size canvas = canvasSize();
    const uint64_t version = stateVersion();
    std::vector<LayerRef> mergedLayers;
    for (size_t index : merged)
        mergedLayers.push_back(m_layers[index]);
    std::weak_ptr<VXKavoProcessor> weak = self<VXKavoProcessor>();
    beginProcessing();
    vxcore::WorkerPool::shared().async([weak, source, recipe, frame, canvas, version, mergedLayers, leaveState, completion] {
        vxcore::OutputOptions options;
        options.format = gfx::PixelFormat::RGBA16;
        gfx::Image rendered = vxcore::render(*source, frame, recipe.get(), { 0, 0, canvas.width, canvas.height },
                                             std::max(1, static_cast<int>(std::lround(canvas.width))),
                                             std::max(1, static_cast<int>(std::lround(canvas.height))), options, true);
        auto pixels = VXLayerPixels::withImage(rendered);
        base::RunLoop::main().post([weak, pixels, version, mergedLayers, leaveState, completion] {
            auto me = weak.lock();
            if (me && pixels && me->stateVersion() == version)
                me->installMerge(pixels, mergedLayers, leaveState);
            else
                VXLogError("mergeLayersWithIndexes: ", pixels ? "the layers changed while merging" : "the render failed");
            if (me)
                me->endProcessing();
            if (completion)
                completion();
        });
    });
}

void VXKavoProcessor::installMerge(const std::shared_ptr<VXLayerPixels>& pixels, const std::vector<LayerRef>& merged,
                                   bool leaveState)
{
    const LayerRef topLayer = merged.back();
    auto layer = VXImageLayer::createLayer(leaveState ? std::string("Stamped Layer") : topLayer->name(), false);
    // The pixels are the canvas itself: they lie on it one to one.
    layer->setPixels(pixels, gfx::AffineTransform());
    attach(layer);
    size_t at = static_cast<size_t>(std::find(m_layers.begin(), m_layers.end(), topLayer) - m_layers.begin()) + 1;
    const bool bottomChanged = !leaveState && merged.front() == m_layers.front();
    // The merged layer takes the place of an edited layer merged into it; a merge never makes
    // a layer edited that was not (outside the mask tools none is).
    bool editedMerged = false;
    const LayerRef edited = editedLayer();
    if (!leaveState) {
        for (const auto& old : merged) {
            auto it = std::find(m_layers.begin(), m_layers.end(), old);
            if (it == m_layers.end())
                continue;
            if (static_cast<size_t>(it - m_layers.begin()) < at)
                --at;
            if (edited && old == edited)
                editedMerged = true;
            else if (edited)
                for (const auto& filter : old->subLayers())
                    editedMerged = editedMerged || filter == edited;
            m_layers.erase(it);
            if (auto l = std::dynamic_pointer_cast<VXImageLayer>(old))
                l->setProcessor(nullptr);
        }
    }
    m_layers.insert(m_layers.begin() + static_cast<std::ptrdiff_t>(std::min(at, m_layers.size())), layer);
    m_activeLayer = layer;
    if (editedMerged)
        m_editedLayer = layer;
    announce(kVXImageProcessorLayersListDidChange);
    if (bottomChanged)
        announce(kVXImageProcessorBottomLayersDidChange);
    announce(kVXImageProcessorActiveLayerDidChange);
    if (editedMerged)
        announce(kVXImageProcessorEditedLayerDidChange);
    stateDidChange(kVXImageProcessorLayersListDidChange, {}, leaveState ? "New Stamped Layer" : "Merge Layers");
}

bool VXKavoProcessor::canAddNewLayers() const
{
    return m_layers.size() < kMaximumLayers;
}

bool VXKavoProcessor::canAddNewFilters() const
{
    auto layer = activeLayer();
    return layer && layer->subLayers().size() < kMaximumFilters;
}

std::shared_ptr<VXIPEffectsProvider> VXKavoProcessor::effectsProvider() const
{
    return VXIPEffectsProvider::sharedEffectsProvider();
}

// --- Display flags

void VXKavoProcessor::setShowMask(bool show)
{
    if (show == m_showMask)
        return;
    m_showMask = show;
    // Renders show the mask or not: copies made before no longer render as this processor.
    renderStateDidChange();
    announce(kVXImageProcessorMaskVisibilityDidChange);
}

void VXKavoProcessor::setShowHotPixels(bool show)
{
    if (show == m_showHotPixels)
        return;
    m_showHotPixels = show;
    announce(kVXImageProcessorShowClippingDidChange);
}

void VXKavoProcessor::setShowColdPixels(bool show)
{
    if (show == m_showColdPixels)
        return;
    m_showColdPixels = show;
    announce(kVXImageProcessorShowClippingDidChange);
}


void VXKavoProcessor::clearMemory()
{
    // The shared picture stays for the copies; what renders keep between requests goes.
    vxcore::clearTextureCache();
    for (const auto& layer : m_layers) {
        auto l = std::static_pointer_cast<VXImageLayer>(layer);
        if (auto mask = l->liveMask())
            mask->dropCaches();
        for (const auto& filter : l->subLayers())
            if (auto mask = std::static_pointer_cast<VXImageLayer>(filter)->liveMask())
                mask->dropCaches();
    }
}

// --- Render snapshot

std::shared_ptr<const vxcore::RenderRecipe> VXKavoProcessor::makeRecipe() const
{
    return makeRecipe(m_layers.size());
}

std::shared_ptr<const vxcore::RenderRecipe> VXKavoProcessor::makeRecipe(size_t layerCount) const
{
    auto recipe = std::make_shared<vxcore::RenderRecipe>();
    recipe->isRaw = m_exif && m_exif->isRaw;
    recipe->showHotPixels = m_showHotPixels;
    recipe->showColdPixels = m_showColdPixels;
    auto settingsOf = [](const VXImageEffectProtocol& effect) {
        vxcore::EffectSettings s;
        s.identifier = effect.identifier();
        for (const auto& p : effect.parameters()) {
            s.values[p->identifier()] = p->value();
            s.ordered.push_back(p->value());
            const base::Value& data = p->optionalData();
            if (p->optionalDataType() == kVXParameterOptionalDataCurve && data.isArray()) {
                std::vector<double> list;
                for (const auto& v : data.asArray())
                    list.push_back(v.asDouble());
                s.lists[p->identifier()] = std::move(list);
            } else if ((p->optionalDataType() == kVXParameterOptionalDataColor
                        || p->optionalDataType() == kVXParameterOptionalDataDenoise) && data.isArray()) {
                std::vector<double> list;
                for (const auto& v : data.asArray())
                    list.push_back(v.asDouble());
                s.lists[p->identifier()] = std::move(list);
            } else if (data.isString()) {
                s.strings[p->identifier()] = data.asString();
            }
        }
        return s;
    };
    auto filterOf = [&](const VXImageLayerProtocol& layer) {
        vxcore::FilterRecipe f;
        f.mask = static_cast<const VXImageLayer&>(layer).renderMask();
        f.amount = layer.amount();
        f.blendMode = layer.blendMode() ? layer.blendMode()->identifier() : "Normal";
        for (const auto& e : layer.effects())
            f.effects.push_back(settingsOf(*e));
        return f;
    };
    const gfx::Size canvas = canvasSize();
    for (size_t index = 0; index < std::min(layerCount, m_layers.size()); ++index) {
        const LayerRef& layer = m_layers[index];
        if (!layer->isEnabled())
            continue;
        vxcore::LayerRecipe l;
        l.mask = std::static_pointer_cast<VXImageLayer>(layer)->renderMask();
        l.pixels = std::static_pointer_cast<VXImageLayer>(layer)->renderPixels(canvas);
        l.isAdjustment = layer->isAdjustmentLayer();
        l.amount = layer->amount();
        l.blendMode = layer->blendMode() ? layer->blendMode()->identifier() : "Normal";
        if (!layer->effects().empty()) {
            // A layer's own effects work on it directly; its amount and mode apply below.
            vxcore::FilterRecipe own = filterOf(*layer);
            own.mask = nullptr;
            own.amount = 1.0;
            own.blendMode = "Normal";
            l.filters.push_back(std::move(own));
        }
        for (const auto& filter : layer->subLayers())
            if (filter->isEnabled())
                l.filters.push_back(filterOf(*filter));
        recipe->layers.push_back(std::move(l));
    }
    if (m_showMask) {
        // The mask being edited is shown over the picture: the edited filter's, else the
        // active layer's.
        auto shown = editedLayer() ? editedLayer() : activeLayer();
        if (auto layer = std::dynamic_pointer_cast<VXImageLayer>(shown); layer && layer->liveMask())
            recipe->overlayMask = layer->liveMask()->effectiveBuffer();
    }
    return recipe;
}
