#pragma once

#include "Object.h"

#include <functional>
#include <memory>
#include <string>

class VXAbstractButton;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetCreationWindow;
class VXPresetGroupModelProtocol;
class VXPresetModelProtocol;

// Posted on the main thread once a preset's filters are on a layer; object: the layer,
// userInfo {"preset": the preset}.
extern const std::string VXLayerPresetDidSet;
extern const std::string kVXLayerPresetDidSetPresetKey; // "preset"

// The one way to put a preset's filters on a layer, and to make a user preset from a
// layer's filters through the name sheet (class operations).
class VXPresetHelpers {
public:
    // Judges the trimmed name the sheet was given; true accepts it and closes the sheet.
    using NameCompletion = std::function<bool(const std::string& name)>;

    // Replaces the filters of the processor's active layer with the preset's filters.
    static void installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // Replaces the layer's filters with the preset's filters built for processor, marks the
    // layer with the preset's identifier and announces VXLayerPresetDidSet. Registers no
    // history step: a caller that wants one registers it first.
    static void installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                               const std::shared_ptr<VXImageLayerProtocol>& layer,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor);

    // Asks for a name and makes a user preset from the layer's filters; the sheet stays open
    // with its error line while the preset service refuses the name. The processor is not
    // used. Returns the sheet shown (null when there is no window to show it on).
    static std::shared_ptr<VXPresetCreationWindow> create(const base::ObjectPtr& sender,
                                                          const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                          const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // Runs the name sheet on the sender button's window (a sender counts only when it is a
    // VXAbstractButton), else on the main window. The sheet un-pushes the button when it
    // answers. Null when there is no window.
    static std::shared_ptr<VXPresetCreationWindow> showPresetCreationWindowFromView(const base::ObjectPtr& sender,
                                                                                    NameCompletion completion);
    // The preset made from the layer under name; the new identifier, empty on failure (error
    // says why).
    static std::string createPresetNamed(const std::string& name, const std::shared_ptr<VXImageLayerProtocol>& layer,
                                         std::string* error = nullptr);

    // Gives the button a group's icons: the application images named by defaultFormat (one
    // "%@") filled with the group's identifier lower-cased with spaces as "_", and that name
    // with "_on" for the pushed state; when there is no such image, the pack's own files
    // "<customFormat>@2x.png" and "<customFormat>_on@2x.png" in the group's folder.
    static void setImagesForGroup(const std::shared_ptr<VXPresetGroupModelProtocol>& group,
                                  const std::shared_ptr<VXAbstractButton>& button, const std::string& defaultFormat,
                                  const std::string& customFormat);
    // The image name for a group's identifier under format (see setImagesForGroup).
    static std::string imageNameForGroupIdentifier(const std::string& identifier, const std::string& format);
};
