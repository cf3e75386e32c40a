#pragma once

#include "VXFilterRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The plug-in's own blocks, kept by the host in handles between calls.
struct VXFilterParameters {
    uint32_t version;
};

struct VXFilterData {
    char statePath[256]; // UTF-8, NUL-terminated; empty until a start step stores a path
};

namespace vxfilter {

constexpr VXFourCC kStateKey = VXMakeFourCC("vxpr");
constexpr VXFourCC kHostSignature = VXMakeFourCC("8BIM");
constexpr VXFourCC kPropertyPlaying = VXMakeFourCC("plip");
constexpr VXFourCC kPropertyTitle = VXMakeFourCC("titl");
constexpr VXFourCC kPropertyExif = VXMakeFourCC("EXIF");
constexpr VXFourCC kAliasType = VXMakeFourCC("alis");

// What the host's descriptor gives for this run.
struct ScriptPreset {
    std::optional<std::vector<uint8_t>> blob;
    bool showDialog = true;
};
ScriptPreset ReadScriptPreset(VXFilterRecord& record);
void WriteScriptPreset(VXFilterRecord& record, const std::vector<uint8_t>& blob);

// A new state-file path "<private folder>/<UUID>.mtp"; the folder is made here, readable
// only by this user. Empty when no folder can be made or the path does not fit the data block.
std::string GetTempPresetPath();
// Removes a state file made by GetTempPresetPath and its folder.
void RemoveStateFile(const std::string& path);

// Whether the state file must be written before the hand-over: only with a blob, and then
// when an action is playing or the dialog is not to be shown.
bool ShouldWriteStateFile(bool haveBlob, bool playingCallSucceeded, bool playing, bool showDialog);

// Mac OS Roman bytes as UTF-8 (NUL bytes dropped).
std::string decodeMacRoman(const char* bytes, size_t size);

} // namespace vxfilter
