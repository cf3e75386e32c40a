#pragma once

#include "Object.h"

#include <memory>
#include <string>

// The engine's factory: a new engine object for an interface name.
class VXCoreInjectorService {
public:
    // "VXImageProcessorProtocol" gives a new processor; "VXImageProtocol" an empty image
    // is not made (nullptr); "VXHistoryManager" a new history manager; anything else nullptr.
    static base::ObjectPtr makeInstanceByProtocol(const std::string& protocolName);
};
