#include "VXMaskClipboard.h"

#include <mutex>

namespace {

struct ClipboardState {
    std::mutex mutex;
    VXMaskClipboard::Hooks hooks;
    std::optional<std::vector<uint8_t>> bytes;
};

ClipboardState& state()
{
    static ClipboardState s;
    return s;
}

} // namespace

const std::string& VXMaskClipboard::maskPasteboardType()
{
    static const std::string type = "com.solvane.vxcore.mask";
    return type;
}

void VXMaskClipboard::setHooks(Hooks hooks)
{
    std::lock_guard lock(state().mutex);
    state().hooks = std::move(hooks);
}

bool VXMaskClipboard::writeMaskBytes(const std::vector<uint8_t>& bytes)
{
    std::lock_guard lock(state().mutex);
    if (state().hooks.write)
        return state().hooks.write(maskPasteboardType(), bytes);
    state().bytes = bytes;
    return true;
}

std::optional<std::vector<uint8_t>> VXMaskClipboard::readMaskBytes()
{
    std::lock_guard lock(state().mutex);
    if (state().hooks.read)
        return state().hooks.read(maskPasteboardType());
    return state().bytes;
}

void VXMaskClipboard::clear()
{
    std::lock_guard lock(state().mutex);
    state().bytes.reset();
}
