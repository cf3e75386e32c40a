#pragma once

#include "Object.h"
#include "VXSPluginLaunchArguments.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Distributed notifications that end an Aperture edit session.
extern const std::string kVXSAppTerminationOKNotification;     // "app_termination_ok"
extern const std::string kVXSAppTerminationCancelNotification; // "app_termination_cancel"

// Whether the editor runs as a plug-in of a host application, and the hand-over with it.
class VXSPluginModeManager : public base::Object {
public:
    // The process-wide manager, made from the launch arguments on first use: those given to
    // setLaunchArguments, else the process's own command line.
    static std::shared_ptr<VXSPluginModeManager> sharedManager();
    // The arguments after the program name; call before the first sharedManager().
    static void setLaunchArguments(std::vector<std::string> arguments);

    explicit VXSPluginModeManager(const std::vector<std::string>& arguments);

    bool isPluginMode() const { return m_arguments.pluginMode; }
    bool isProcessAutomatically() const { return m_arguments.processAutomatically; }
    int32_t pluginOwner() const { return m_arguments.owner; }
    const std::string& imagePath() const { return m_arguments.imagePath; }
    const std::string& originalImageName() const { return m_arguments.originalImageName; }
    const std::string& exportPresetsPath() const { return m_arguments.exportPresetsPath; }
    const std::string& presetPath() const { return m_arguments.presetPath; }
    // The host session's token from the launch arguments; empty when none was given.
    const std::string& sessionToken() const { return m_arguments.sessionToken; }
    // Why the plug-in arguments were refused; empty when they were not.
    const std::string& argumentsError() const { return m_arguments.error; }
    // Why a launch with plug-in flags cannot be honoured: its arguments were refused (a
    // picture that is missing or cannot be read among them), or it is a plug-in launch that
    // names no picture and exports no presets. Empty for a standalone launch, a preset
    // export and a plug-in launch with its picture.
    std::string refusalReason() const;
    // Ends a launch that cannot be honoured as a cancelled edit, as far as its host can hear
    // it: the edit plug-in's host through the cancel notification (with the session token
    // when the arguments carry a well-formed one). Ends nothing else; the caller ends.
    void cancelRefusedLaunch();

    // The file to overwrite with the result: the hand-over image.
    const std::string& savePath() const { return m_arguments.imagePath; }
    // No launch form carries extra Lightroom resources, so this is always absent.
    std::optional<std::string> lightroomExtrasResPath() const { return std::nullopt; }
    // A preset chosen by the host; no launch form carries one, so both stay empty.
    const std::string& presetName() const { return m_presetName; }
    const std::string& presetID() const { return m_presetID; }

    // The host keeps the editing state between runs (a state file path was handed over).
    bool isValidConditionsForPSSmartObject() const;
    // The host handed over a non-empty state file.
    bool psSmartObjectDataExists() const;
    // The state file's bytes as the host handed them over, or the state stored since.
    std::vector<uint8_t> smartPressetData() const;
    // Keeps the serialized document package for the host: written (atomically) to the state
    // file path. Returns false when there is no state file path or the write failed.
    bool storeSmartPressetData(const std::vector<uint8_t>& data);

    // End the hand-over, as applied or cancelled; only the first of the two calls counts.
    // For the Aperture owner the host learns the outcome through a distributed notification.
    // Cancelling also ends the application through the termination handler.
    void applyPluginMode();
    void cancelEditImage();
    bool isEditEnded() const;

    // How the notifications reach the host side: (name) posted distributedly. Set by default
    // to the distributed notification centre, with the session token as the object.
    using DistributedPoster = std::function<void(const std::string& name)>;
    void setDistributedPoster(DistributedPoster poster);
    // Ends the application after a cancel; set by the application at launch.
    void setTerminationHandler(std::function<void()> handler);

private:
    void postToHost(const std::string& name);

    VXSPluginLaunchArguments m_arguments;
    std::string m_presetName;
    std::string m_presetID;
    mutable std::mutex m_mutex;
    mutable std::optional<std::vector<uint8_t>> m_stateData; // read on first use
    bool m_editEnded = false;
    DistributedPoster m_poster;
    std::function<void()> m_terminationHandler;
};
