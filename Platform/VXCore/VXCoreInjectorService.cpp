#include "VXCoreInjectorService.h"

#include "VXHistoryManager.h"
#include "VXImageProtocol.h"
#include "VXKavoProcessor.h"

base::ObjectPtr VXCoreInjectorService::makeInstanceByProtocol(const std::string& protocolName)
{
    if (protocolName == "VXImageProcessorProtocol")
        return VXKavoProcessor::create();
    if (protocolName == "VXHistoryManager")
        return std::make_shared<VXHistoryManager>();
    return nullptr;
}

base::ObjectPtr VXCoreInjectorService::makeInstanceByProtocol(const std::string& protocolName, const base::Value& params)
{
    if (protocolName != "VXImageProtocol")
        return makeInstanceByProtocol(protocolName);
    const base::Value& bitmap = params["NSImageKey"];
    if (bitmap.isData())
        return VXImage::create(gfx::Image::fromPNGData(bitmap.asData()));
    if (auto object = bitmap.asObject<VXBitmapObject>())
        return VXImage::create(object->image());
    if (auto image = bitmap.asObject<VXImageProtocol>())
        return VXImage::create(image->CGImage());
    return nullptr;
}
