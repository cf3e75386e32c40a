#pragma once

#include "TouchBarItem.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class TouchBar;
using TouchBarPtr = std::shared_ptr<TouchBar>;

// Makes the items a bar asks for. Optional.
class TouchBarDelegate {
public:
    virtual ~TouchBarDelegate() = default;
    // A new item for the identifier, or null when it names none.
    virtual TouchBarItemPtr touchBarMakeItemForIdentifier(TouchBar&, const std::string&) { return nullptr; }
};

// The items shown above the keyboard for a window: an ordered list of identifiers, the
// items behind them (given up front as template items or made by the delegate on first
// request, then kept), a principal item and what the user may customize.
class TouchBar : public base::Object {
public:
    TouchBar() = default;

    std::shared_ptr<TouchBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<TouchBarDelegate>& delegate) { m_delegate = delegate; }

    const std::vector<std::string>& defaultItemIdentifiers() const { return m_defaultIdentifiers; }
    void setDefaultItemIdentifiers(const std::vector<std::string>& identifiers) { m_defaultIdentifiers = identifiers; }
    const std::string& principalItemIdentifier() const { return m_principal; }
    void setPrincipalItemIdentifier(const std::string& identifier) { m_principal = identifier; }

    const std::string& customizationIdentifier() const { return m_customizationIdentifier; }
    void setCustomizationIdentifier(const std::string& identifier) { m_customizationIdentifier = identifier; }
    const std::vector<std::string>& customizationAllowedItemIdentifiers() const { return m_allowed; }
    void setCustomizationAllowedItemIdentifiers(const std::vector<std::string>& identifiers) { m_allowed = identifiers; }
    const std::vector<std::string>& customizationRequiredItemIdentifiers() const { return m_required; }
    void setCustomizationRequiredItemIdentifiers(const std::vector<std::string>& identifiers) { m_required = identifiers; }

    void addTemplateItem(const TouchBarItemPtr& item);
    const std::vector<TouchBarItemPtr>& templateItems() const { return m_templateItems; }

    // The item for an identifier: a template item, one made earlier, or a new one from the
    // delegate. Null for spaces, the other-items proxy and unknown identifiers.
    TouchBarItemPtr itemForIdentifier(const std::string& identifier);
    // The items of the default identifiers, in order, without spaces and unknown ones.
    std::vector<TouchBarItemPtr> items();

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }

    // Whether the application offers "Customize Touch Bar…" (application-wide).
    static bool isAutomaticCustomizeTouchBarMenuItemEnabled();
    static void setAutomaticCustomizeTouchBarMenuItemEnabled(bool enabled);

private:
    std::weak_ptr<TouchBarDelegate> m_delegate;
    std::vector<std::string> m_defaultIdentifiers;
    std::string m_principal;
    std::string m_customizationIdentifier;
    std::vector<std::string> m_allowed;
    std::vector<std::string> m_required;
    std::vector<TouchBarItemPtr> m_templateItems;
    std::map<std::string, TouchBarItemPtr> m_madeItems;
    bool m_visible = true;
};

// Something that has a touch bar: made by makeTouchBar() on first request and kept until
// set again (setting null makes the next request ask makeTouchBar() again).
class TouchBarProvider {
public:
    virtual ~TouchBarProvider() = default;
    virtual TouchBarPtr makeTouchBar() { return nullptr; }
    TouchBarPtr touchBar();
    void setTouchBar(const TouchBarPtr& bar);

private:
    TouchBarPtr m_touchBar;
    bool m_made = false;
};

} // namespace ui
