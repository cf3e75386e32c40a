#include "VXCoreInjectorService.h"

#include "VXHistoryManager.h"
#include "VXKavoProcessor.h"

base::ObjectPtr VXCoreInjectorService::makeInstanceByProtocol(const std::string& protocolName)
{
    if (protocolName == "VXImageProcessorProtocol")
        return VXKavoProcessor::create();
    if (protocolName == "VXHistoryManager")
        return std::make_shared<VXHistoryManager>();
    return nullptr;
}
