#pragma once

#include "Value.h"

#include <memory>
#include <optional>
#include <string>

class VXHistoryManager;

// userInfo keys of steps registered by action type.
extern const std::string kVXHistoryEventNameKey; // the preset's name
extern const std::string kVXHistoryLayerNameKey; // the layer's name

// Kinds of history step named from their action type instead of by their caller.
constexpr unsigned kVXHistoryActionPresetActivated = 0;
constexpr unsigned kVXHistoryActionPolygonalMask = 1;

// The step name for an action type and its dictionary of strings, or none when no step is
// to be made: "Preset <name>: Activated" (none without a name), "<layer>: Polygonal Mask"
// ("(null)" standing in for a missing layer name), none for any other type. Not localized.
std::optional<std::string> historyNameForActionType(unsigned type, const base::Value& info = {});

// Names the next step of the manager by action type (see historyNameForActionType); does
// nothing when there is no name or no manager. Answers whether a step was registered.
bool registerHistoryWithActionType(const std::shared_ptr<VXHistoryManager>& manager, unsigned type,
                                   const base::Value& info = {});
