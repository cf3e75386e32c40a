#include "VXFilterTestHost.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

struct VXHostHandleData {
    std::vector<char> bytes;
    int locks = 0;
};

namespace {

VXFilterTestHost* gHost = nullptr;
int gLiveHandles = 0;
constexpr VXFourCC kStateKey = VXMakeFourCC("vxpr");

VXHandle newHandle(int32_t size)
{
    if (size < 0) return nullptr;
    auto* handle = new VXHostHandleData;
    handle->bytes.assign(size_t(size), 0);
    ++gLiveHandles;
    return handle;
}

void disposeHandleProc(VXHandle handle)
{
    if (!handle) return;
    --gLiveHandles;
    delete handle;
}

int32_t handleSize(VXHandle handle) { return handle ? int32_t(handle->bytes.size()) : 0; }

char* lockHandle(VXHandle handle, uint8_t)
{
    if (!handle) return nullptr;
    ++handle->locks;
    // A zero-sized handle still locks: the pointer is never read through.
    static char empty = 0;
    return handle->bytes.empty() ? &empty : handle->bytes.data();
}

void unlockHandle(VXHandle handle)
{
    if (handle && handle->locks > 0) --handle->locks;
}

VXHandleProcs gHandleProcs { newHandle, disposeHandleProc, handleSize, lockHandle, unlockHandle };

struct ReadToken {
    std::vector<std::pair<VXFourCC, std::vector<uint8_t>>> entries;
    size_t next = 0;
};

struct WriteToken {
    std::optional<std::vector<uint8_t>> blob;
};

// A descriptor handle holds "vxpr" and the blob, or nothing.
VXReadToken openRead(VXHandle descriptor, const VXFourCC*)
{
    if (!descriptor) return nullptr;
    auto* token = new ReadToken;
    const auto& bytes = descriptor->bytes;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "vxpr", 4) == 0)
        token->entries.push_back({ kStateKey, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()) });
    return reinterpret_cast<VXReadToken>(token);
}

VXResult closeRead(VXReadToken token)
{
    delete reinterpret_cast<ReadToken*>(token);
    return 0;
}

uint8_t getKey(VXReadToken handle, VXFourCC* key, VXFourCC* type, int32_t* flags)
{
    auto* token = reinterpret_cast<ReadToken*>(handle);
    if (token->next >= token->entries.size()) return 0;
    *key = token->entries[token->next].first;
    *type = VXMakeFourCC("alis");
    *flags = 0;
    return 1;
}

VXResult getAlias(VXReadToken handle, VXHandle* value)
{
    auto* token = reinterpret_cast<ReadToken*>(handle);
    if (token->next >= token->entries.size()) return -1;
    *value = VXFilterTestHost::makeHandle(token->entries[token->next++].second);
    return 0;
}

VXWriteToken openWrite() { return reinterpret_cast<VXWriteToken>(new WriteToken); }

VXResult putAlias(VXWriteToken handle, VXFourCC key, VXHandle value)
{
    auto* token = reinterpret_cast<WriteToken*>(handle);
    if (key == kStateKey) token->blob = VXFilterTestHost::handleBytes(value);
    return 0;
}

VXResult closeWrite(VXWriteToken handle, VXHandle* descriptor)
{
    auto* token = reinterpret_cast<WriteToken*>(handle);
    std::vector<uint8_t> bytes;
    if (token->blob) {
        bytes = { 'v', 'x', 'p', 'r' };
        bytes.insert(bytes.end(), token->blob->begin(), token->blob->end());
        if (gHost) gHost->recordedBlob = token->blob;
    }
    *descriptor = VXFilterTestHost::makeHandle(bytes);
    delete token;
    return 0;
}

VXReadDescriptorProcs gReadProcs { openRead, closeRead, getKey, getAlias };
VXWriteDescriptorProcs gWriteProcs { openWrite, closeWrite, putAlias };

VXResult getProperty(VXFourCC, VXFourCC key, int32_t, intptr_t* simple, VXHandle* complex)
{
    if (!gHost) return -1;
    if (key == VXMakeFourCC("plip")) {
        if (!gHost->playing) return -1;
        if (simple) *simple = *gHost->playing ? 1 : 0;
        return 0;
    }
    if (key == VXMakeFourCC("titl")) {
        if (!gHost->title) return -1;
        if (complex) *complex = VXFilterTestHost::makeHandle(std::vector<uint8_t>(gHost->title->begin(), gHost->title->end()));
        return 0;
    }
    if (key == VXMakeFourCC("EXIF")) {
        if (gHost->exif.empty()) return -1;
        if (complex) *complex = VXFilterTestHost::makeHandle(gHost->exif);
        return 0;
    }
    return -1;
}

VXPropertyProcs gPropertyProcs { getProperty };

} // namespace

struct VXFilterTestHostCallbacks {
    static VXResult advanceState() { return gHost ? gHost->advanceState() : VXResult(-1); }
    static uint8_t abort() { return gHost && gHost->abortCheck() ? 1 : 0; }
    static void progress(int32_t, int32_t) { }
};

VXFilterTestHost::VXFilterTestHost(int width, int height, int planes, int depth)
    : m_width(width), m_height(height), m_planes(planes), m_depth(depth)
{
    m_samples.assign(size_t(width) * size_t(height) * size_t(planes), 0);
    m_results = m_samples;
    m_record.filterRect = { 0, 0, height, width };
    m_record.planes = int16_t(planes);
    m_record.depth = int16_t(depth);
    m_record.imageMode = depth == 16 ? kVXModeRGB48 : kVXModeRGB;
    m_record.outTileHeight = 64;
    m_record.outTileWidth = 64;
    m_record.maxSpace = 1 << 30;
    m_record.imageHRes = m_record.imageVRes = 72 << 16;
    m_record.handleProcs = &gHandleProcs;
    m_record.propertyProcs = &gPropertyProcs;
    m_record.bigDocumentData = &m_bigDocument;
    m_record.advanceState = &VXFilterTestHostCallbacks::advanceState;
    m_record.abortProc = &VXFilterTestHostCallbacks::abort;
    m_record.progressProc = &VXFilterTestHostCallbacks::progress;
    m_descriptor.readDescriptorProcs = &gReadProcs;
    m_descriptor.writeDescriptorProcs = &gWriteProcs;
    gHost = this;
}

VXFilterTestHost::~VXFilterTestHost()
{
    disposeHandle(m_record.parameters);
    disposeHandle(reinterpret_cast<VXHandle>(m_data));
    disposeHandle(m_record.iCCprofileData);
    disposeHandle(m_descriptor.descriptor);
    if (gHost == this) gHost = nullptr;
}

size_t VXFilterTestHost::index(int x, int y, int plane) const
{
    return (size_t(plane) * size_t(m_height) + size_t(y)) * size_t(m_width) + size_t(x);
}

uint16_t VXFilterTestHost::sample(int x, int y, int plane) const { return m_samples[index(x, y, plane)]; }

void VXFilterTestHost::setSample(int x, int y, int plane, uint16_t value)
{
    m_samples[index(x, y, plane)] = value;
    m_results[index(x, y, plane)] = value;
}

uint16_t VXFilterTestHost::result(int x, int y, int plane) const { return m_results[index(x, y, plane)]; }

void VXFilterTestHost::fillPattern()
{
    const int top = m_depth == 16 ? 32768 : 255;
    for (int p = 0; p < m_planes; ++p)
        for (int y = 0; y < m_height; ++y)
            for (int x = 0; x < m_width; ++x)
                setSample(x, y, p, uint16_t((x * 7 + y * 13 + p * 61) % (top / 2) + top / 8));
}

void VXFilterTestHost::setSelection(VXRect32 bounds, std::vector<uint8_t> mask)
{
    m_mask.assign(size_t(m_width) * size_t(m_height), 0);
    const int w = bounds.right - bounds.left;
    for (int y = bounds.top; y < bounds.bottom; ++y)
        for (int x = bounds.left; x < bounds.right; ++x)
            m_mask[size_t(y) * size_t(m_width) + size_t(x)] = mask[size_t(y - bounds.top) * size_t(w) + size_t(x - bounds.left)];
    m_record.filterRect = bounds;
    m_record.haveMask = 1;
}

void VXFilterTestHost::selectRect(VXRect32 bounds)
{
    setSelection(bounds, std::vector<uint8_t>(size_t(bounds.right - bounds.left) * size_t(bounds.bottom - bounds.top), 255));
}

bool VXFilterTestHost::isSelected(int x, int y) const
{
    const VXRect32& f = m_record.filterRect;
    if (x < f.left || x >= f.right || y < f.top || y >= f.bottom) return false;
    return m_mask.empty() || m_mask[size_t(y) * size_t(m_width) + size_t(x)] != 0;
}

void VXFilterTestHost::setTileSize(int height, int width)
{
    m_record.outTileHeight = height;
    m_record.outTileWidth = width;
}

void VXFilterTestHost::setResolution(double dpi) { m_record.imageHRes = m_record.imageVRes = int32_t(dpi * 65536); }

void VXFilterTestHost::setICCProfile(std::vector<uint8_t> profile)
{
    disposeHandle(m_record.iCCprofileData);
    m_record.canUseICCProfiles = 1;
    m_record.iCCprofileSize = int32_t(profile.size());
    m_record.iCCprofileData = makeHandle(profile);
}

void VXFilterTestHost::flush()
{
    if (m_outBufferPlane < 0) return;
    const VXRect32& r = m_outBufferRect;
    const size_t b = size_t(m_depth / 8);
    const size_t rowBytes = size_t(r.right - r.left) * b;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint8_t* source = m_outBuffer.data() + size_t(y - r.top) * rowBytes + size_t(x - r.left) * b;
            uint16_t value = 0;
            if (b == 2) std::memcpy(&value, source, 2);
            else value = *source;
            m_results[index(x, y, m_outBufferPlane)] = value;
        }
    m_outBufferPlane = -1;
}

VXResult VXFilterTestHost::advanceState()
{
    flush();
    ++m_advanceCalls;
    if (failAdvanceAfter > 0 && m_advanceCalls > failAdvanceAfter) return failAdvanceCode;
    const size_t b = size_t(m_depth / 8);
    auto inside = [&](const VXRect32& r) {
        return r.top >= 0 && r.left >= 0 && r.bottom <= m_height && r.right <= m_width && r.top <= r.bottom && r.left <= r.right;
    };
    auto fill = [&](std::vector<uint8_t>& buffer, const VXRect32& r, int plane, const std::vector<uint16_t>& from) {
        const size_t rowBytes = size_t(r.right - r.left) * b;
        buffer.assign(rowBytes * size_t(r.bottom - r.top), 0);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                uint8_t* target = buffer.data() + size_t(y - r.top) * rowBytes + size_t(x - r.left) * b;
                uint16_t value = from[index(x, y, plane)];
                if (b == 2) std::memcpy(target, &value, 2);
                else *target = uint8_t(value);
            }
        return int32_t(rowBytes);
    };
    const VXRect32 in = m_record.inRect;
    const VXRect32 out = m_record.outRect;
    if (!inside(in) || !inside(out) || m_record.inLoPlane < 0 || m_record.inLoPlane >= m_planes) return -1;
    m_requests.push_back({ in, m_record.inLoPlane });

    m_record.inRowBytes = fill(m_inBuffer, in, m_record.inLoPlane, m_samples);
    m_record.inData = m_inBuffer.empty() ? nullptr : m_inBuffer.data();
    const int outPlane = m_record.outLoPlane;
    if (out.right > out.left && out.bottom > out.top && outPlane >= 0 && outPlane < m_planes) {
        m_record.outRowBytes = fill(m_outBuffer, out, outPlane, m_results);
        m_record.outData = m_outBuffer.data();
        m_outBufferRect = out;
        m_outBufferPlane = outPlane;
    } else {
        m_record.outData = nullptr;
    }
    if (m_record.haveMask) {
        const VXRect32 r = m_record.maskRect;
        if (!inside(r)) return -1;
        m_maskBuffer.assign(size_t(r.right - r.left) * size_t(r.bottom - r.top), 0);
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                m_maskBuffer[size_t(y - r.top) * size_t(r.right - r.left) + size_t(x - r.left)]
                    = m_mask[size_t(y) * size_t(m_width) + size_t(x)];
        m_record.maskRowBytes = r.right - r.left;
        m_record.maskData = m_maskBuffer.empty() ? nullptr : m_maskBuffer.data();
    }
    return 0;
}

bool VXFilterTestHost::abortCheck()
{
    ++m_abortChecks;
    return abortAfterChecks >= 0 && m_abortChecks > abortAfterChecks;
}

VXResult VXFilterTestHost::call(VXPluginMainProc entry, int16_t selector)
{
    gHost = this;
    m_result = 0;
    m_record.descriptorParameters = hasDescriptorParameters ? &m_descriptor : nullptr;
    if (selector == kVXSelectorAbout) {
        VXAboutRecord about { nullptr, nullptr };
        entry(selector, &about, &m_data, &m_result);
    } else {
        entry(selector, &m_record, &m_data, &m_result);
    }
    flush();
    return m_result;
}

void VXFilterTestHost::setUpDescriptor()
{
    disposeHandle(m_descriptor.descriptor);
    m_descriptor.descriptor = nullptr;
    if (descriptorBlob) {
        std::vector<uint8_t> bytes { 'v', 'x', 'p', 'r' };
        bytes.insert(bytes.end(), descriptorBlob->begin(), descriptorBlob->end());
        m_descriptor.descriptor = makeHandle(bytes);
    }
    m_descriptor.playInfo = playInfo;
    m_record.descriptorParameters = hasDescriptorParameters ? &m_descriptor : nullptr;
}

VXResult VXFilterTestHost::run(VXPluginMainProc entry)
{
    setUpDescriptor();
    if (playInfo == kVXPlayDisplayDialog) {
        if (VXResult r = call(entry, kVXSelectorParameters)) return r;
    }
    for (int16_t selector : { kVXSelectorPrepare, kVXSelectorStart, kVXSelectorContinue, kVXSelectorFinish }) {
        if (VXResult r = call(entry, selector)) return r;
    }
    return 0;
}

VXPluginMainProc VXFilterTestHost::loadPlugin(const std::string& path, std::string* error)
{
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        if (error) *error = ::dlerror();
        return nullptr;
    }
    auto entry = reinterpret_cast<VXPluginMainProc>(::dlsym(library, "PluginMain"));
    if (!entry && error) *error = "no PluginMain in " + path;
    return entry;
}

VXHandle VXFilterTestHost::makeHandle(const std::vector<uint8_t>& bytes)
{
    VXHandle handle = newHandle(int32_t(bytes.size()));
    if (!bytes.empty()) std::memcpy(handle->bytes.data(), bytes.data(), bytes.size());
    return handle;
}

std::vector<uint8_t> VXFilterTestHost::handleBytes(VXHandle handle)
{
    if (!handle) return {};
    return std::vector<uint8_t>(handle->bytes.begin(), handle->bytes.end());
}

void VXFilterTestHost::disposeHandle(VXHandle handle) { disposeHandleProc(handle); }

int VXFilterTestHost::liveHandles() { return gLiveHandles; }
