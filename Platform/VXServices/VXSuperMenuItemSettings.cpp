#include "VXSuperMenuItemSettings.h"

std::shared_ptr<VXSuperMenuItemSettings> VXSuperMenuItemSettings::defaultSettings()
{
    return std::make_shared<VXSuperMenuItemSettings>();
}
