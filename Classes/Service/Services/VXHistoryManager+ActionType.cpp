#include "Service/Services/VXHistoryManager+ActionType.h"

#include "VXHistoryManager.h"

const std::string kVXHistoryEventNameKey = "kVXHistoryEventNameKey";
const std::string kVXHistoryLayerNameKey = "kVXHistoryLayerNameKey";

namespace {

// What formatting an absent string object into a name gives.
const char* const kAbsentValueText = "(null)";

std::optional<std::string> stringForKey(const base::Value& info, const std::string& key)
{
    if (!info.isDictionary() || !info.contains(key))
        return std::nullopt;
    const base::Value& value = info[key];
    if (!value.isString())
        return std::nullopt;
    return value.asString();
}

} // namespace

std::optional<std::string> historyNameForActionType(unsigned type, const base::Value& info)
{
    switch (type) {
    case kVXHistoryActionPresetActivated: {
        auto name = stringForKey(info, kVXHistoryEventNameKey);
        if (!name)
            return std::nullopt;
        return "Preset " + *name + ": Activated";
    }
    case kVXHistoryActionPolygonalMask:
        return stringForKey(info, kVXHistoryLayerNameKey).value_or(kAbsentValueText) + ": Polygonal Mask";
    default:
        return std::nullopt;
    }
}

bool registerHistoryWithActionType(const std::shared_ptr<VXHistoryManager>& manager, unsigned type,
                                   const base::Value& info)
{
    auto name = historyNameForActionType(type, info);
    if (!name || !manager)
        return false;
    return manager->registerHistoryWithActionName(*name);
}
