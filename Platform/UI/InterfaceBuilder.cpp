#include "InterfaceBuilder.h"

#include <map>

namespace ui {

namespace {

std::map<std::string, InterfaceBuilder::Builder>& builders()
{
    static std::map<std::string, InterfaceBuilder::Builder> map;
    return map;
}

} // namespace

void InterfaceBuilder::registerBuilder(const std::string& name, Builder builder)
{
    if (builder)
        builders()[name] = std::move(builder);
    else
        builders().erase(name);
}

void InterfaceBuilder::unregisterBuilder(const std::string& name)
{
    builders().erase(name);
}

bool InterfaceBuilder::hasBuilder(const std::string& name)
{
    return builders().count(name) != 0;
}

base::ObjectPtr InterfaceBuilder::instantiate(const std::string& name, base::Object& owner)
{
    auto it = builders().find(name);
    if (it == builders().end())
        return nullptr;
    auto builder = it->second; // the builder may register others
    return builder(owner);
}

} // namespace ui
