#include "Application/Document/VXDocument.h"

#include "VXIPEffectsProvider.h"
#include "VXImageEffect.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXPresetModelProtocol.h"

namespace {

VXDocument::PresetInstaller& installer()
{
    static VXDocument::PresetInstaller f;
    return f;
}

} // namespace

void VXDocument::setPresetInstaller(PresetInstaller f)
{
    installer() = std::move(f);
}

// Until the presets panel's helpers take over, a preset's filters are added to the active
// layer with their stored parameter values.
void VXDocument::installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (installer()) {
        installer()(preset, processor);
        return;
    }
    if (!preset || !processor || !processor->activeLayer())
        return;
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    const base::Value& entries = preset->layersInfo()["AdjustmentLayers"];
    if (!entries.isArray())
        return;
    for (const auto& entry : entries.asArray()) {
        auto filter = provider->makeAdjustmentLayerWithIdentifier(entry["Identifier"].asString(), false);
        if (!filter)
            continue;
        const base::Value& effects = entry["Effects"];
        for (size_t i = 0; i < filter->effects().size() && effects.isArray() && i < effects.count(); ++i)
            if (auto effect = std::dynamic_pointer_cast<VXImageEffect>(filter->effects()[i]))
                effect->restoreState(effects.at(i));
        filter->setPresetUUID(preset->uuid());
        processor->activeLayer()->addLayer(filter);
    }
}
