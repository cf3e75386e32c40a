#pragma once

#include "Modal/MenuItem.h"

#include <memory>
#include <string>

// The services component's menu item: made with an English title key, it shows the key's
// localized text and keeps the key, so a later change of language can retitle it.
class VXAbstractMenuItem : public ui::MenuItem {
public:
    explicit VXAbstractMenuItem(std::string titleKey = {}, std::string action = {}, std::string keyEquivalent = {});
    static std::shared_ptr<VXAbstractMenuItem> create(std::string titleKey, std::string action = {},
                                                      std::string keyEquivalent = {});

    const std::string& titleKey() const { return m_titleKey; }
    // Stores the key and shows its localized text.
    void setTitleKey(const std::string& key);

private:
    std::string m_titleKey;
};
