#include "VXSuperMenuSettings.h"

#include "VXSuperMenuItemSettings.h"

std::shared_ptr<VXSuperMenuSettings> VXSuperMenuSettings::defaultSettings()
{
    auto settings = std::make_shared<VXSuperMenuSettings>();
    settings->menuItemSettings = VXSuperMenuItemSettings::defaultSettings();
    return settings;
}
