#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"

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

// A preset reaches the document's layers only through the preset helpers: the active layer's
// filters are replaced by the preset's, marked with its identifier, and announced.
void VXDocument::installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (installer()) {
        installer()(preset, processor);
        return;
    }
    VXPresetHelpers::installLayersCreatedWithPreset(preset, processor);
}
