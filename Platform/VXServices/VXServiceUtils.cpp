#include "VXServiceUtils.h"

#include "Bundle.h"

const std::string kVXApplicationWillTerminateNotification = "kVXApplicationWillTerminateNotification";

std::string VXServiceUtils::containerIdentifier()
{
    return "group";
}

std::string VXServiceUtils::applicationName()
{
    std::string name = base::Bundle::main().objectForInfoDictionaryKey("CFBundleName").asString();
    return name.empty() ? std::string("Solvane") : name;
}
