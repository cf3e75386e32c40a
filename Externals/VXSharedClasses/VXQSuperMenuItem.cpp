#include "VXQSuperMenuItem.h"

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

VXQSuperMenuItem::VXQSuperMenuItem(std::string title, std::string action, std::string keyEquivalent)
    : VXSuperMenuItem(std::move(title), std::move(action), std::move(keyEquivalent))
{
}

std::shared_ptr<VXQSuperMenuItem> VXQSuperMenuItem::create(const std::string& title, const std::string& action,
                                                           const std::shared_ptr<base::Object>& target)
{
    auto item = std::make_shared<VXQSuperMenuItem>(title, action);
    item->setTarget(target);
    return item;
}

std::string VXQSuperMenuItem::className() const
{
    const std::type_info& type = typeid(*this);
    if (type == typeid(VXQSuperMenuItem))
        return VXSuperMenuItem::kClassName;
    int status = 0;
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : type.name();
    std::free(demangled);
    return name;
}
