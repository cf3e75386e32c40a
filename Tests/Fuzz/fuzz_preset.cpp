// Reads arbitrary bytes as a preset file (or a bare serialized preset), checks it as the
// preset service does, and builds the filters it describes as applying it would.
#include "Log.h"
#include "PropertyList.h"
#include "VXLayerManager.h"
#include "VXPresetModel.h"
#include "VXPresetService.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = [] {
        base::Log::setSink([](base::LogLevel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    auto file = base::PropertyList::fromData(data, size);
    if (!file || !file->isDictionary()) return 0;
    const base::Value preset = file->contains("Preset") ? (*file)["Preset"] : *file;
    if (!VXPresetService::validateSerializedPreset(preset)) return 0;
    auto model = std::make_shared<VXPresetModel>("fuzz", "Fuzz", VXPresetService::kCustomGroupIdentifier, preset,
                                                 1.0f, std::string(), false);
    for (const auto& layer : VXLayerManager::createLayersWithPreset(model, nullptr))
        if (!layer) std::abort(); // a list of filters never holds nothing
    return 0;
}
