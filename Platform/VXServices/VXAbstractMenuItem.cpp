#include "VXAbstractMenuItem.h"

#include "VXSLocalization.h"

VXAbstractMenuItem::VXAbstractMenuItem(std::string titleKey, std::string action, std::string keyEquivalent)
    : ui::MenuItem({}, std::move(action), std::move(keyEquivalent))
{
    setTitleKey(titleKey);
}

std::shared_ptr<VXAbstractMenuItem> VXAbstractMenuItem::create(std::string titleKey, std::string action,
                                                               std::string keyEquivalent)
{
    return std::make_shared<VXAbstractMenuItem>(std::move(titleKey), std::move(action), std::move(keyEquivalent));
}

void VXAbstractMenuItem::setTitleKey(const std::string& key)
{
    m_titleKey = key;
    setTitle(key.empty() ? key : VXSLocalization::localizedStringForKey(key));
}
