#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The mask clipboard of the process: serialized mask bytes under a private type name. The
// engine does not know the application's pasteboard; the application connects it through
// setHooks (write the bytes under the type, read them back). Without hooks the bytes are
// kept in the process.
class VXMaskClipboard {
public:
    struct Hooks {
        std::function<bool(const std::string& type, const std::vector<uint8_t>& bytes)> write;
        std::function<std::optional<std::vector<uint8_t>>(const std::string& type)> read;
    };

    static const std::string& maskPasteboardType();
    static void setHooks(Hooks hooks);
    static bool writeMaskBytes(const std::vector<uint8_t>& bytes);
    static std::optional<std::vector<uint8_t>> readMaskBytes();
    // Forgets the bytes kept in the process.
    static void clear();
};
