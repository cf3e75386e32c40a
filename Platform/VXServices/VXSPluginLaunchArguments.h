#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Host applications that start the editor as their plug-in, as the launch arguments name them.
enum VXSPluginOwner : int32_t {
    VXSPluginOwnerNone = -1,
    VXSPluginOwnerLightroom = 0,
    VXSPluginOwnerPhotoshop = 1,
    VXSPluginOwnerAperture = 2,
    VXSPluginOwnerElements = 3,
};

// The launch arguments of a plug-in start, parsed.
//
// Accepted form (program name not included):
//   [image path] [-VXPresetPath path] [-VXPluginOriginalImageName name]
//   [-VXShouldProcessAutomatically] [-VXExportPresets path] [-VXPluginSessionToken token]
//   <owner flag> -VXPluginMode
// where the owner flag is one of -VXPhotoshopPluginOwner, -VXElementsPluginOwner,
// -VXLightroomPluginOwner, -VXAperturePluginOwner. A launch without -VXPluginMode and
// without any plug-in flag is a standalone launch. Anything else is malformed: plug-in mode
// stays off and `error` says why. The image must be a regular file of at most
// kMaximumImageFileSize bytes; the state file (-VXPresetPath), when it exists, a regular file
// of at most kMaximumStateFileSize bytes. A FIFO or a device (/dev/zero) is refused, so that
// reading them can neither block the launch nor fill memory. The session token (16 to 128
// letters and digits) names the host session that started this instance; the notifications
// that tell the host the outcome carry it, so the host can tell them from anyone else's.
struct VXSPluginLaunchArguments {
    static constexpr uint64_t kMaximumImageFileSize = uint64_t(2) << 30;
    static constexpr uint64_t kMaximumStateFileSize = uint64_t(64) << 20;

    bool pluginMode = false;
    VXSPluginOwner owner = VXSPluginOwnerNone;
    std::string imagePath;
    std::string presetPath;
    std::string originalImageName;
    std::string exportPresetsPath;
    bool processAutomatically = false;
    std::string sessionToken;
    // Empty for a standalone or a well-formed plug-in launch.
    std::string error;
    // A malformed plug-in launch (error set) is still the request of a host waiting for its
    // answer: the host its one owner flag names, and the session token when it is well
    // formed, so that the host can be told the edit was cancelled. None and empty otherwise.
    VXSPluginOwner refusedOwner = VXSPluginOwnerNone;
    std::string refusedSessionToken;

    static VXSPluginLaunchArguments parse(const std::vector<std::string>& arguments);

    bool operator==(const VXSPluginLaunchArguments&) const = default;
};

extern const std::string kVXSPluginModeArgument;
extern const std::string kVXSPresetPathArgument;
extern const std::string kVXSOriginalImageNameArgument;
extern const std::string kVXSProcessAutomaticallyArgument;
extern const std::string kVXSExportPresetsArgument;
extern const std::string kVXSSessionTokenArgument;
extern const std::string kVXSPhotoshopOwnerArgument;
extern const std::string kVXSElementsOwnerArgument;
extern const std::string kVXSLightroomOwnerArgument;
extern const std::string kVXSApertureOwnerArgument;
