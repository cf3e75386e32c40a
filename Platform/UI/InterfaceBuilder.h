#pragma once

#include "Object.h"

#include <functional>
#include <string>

namespace ui {

// Interfaces built in code, found by name. A builder makes the top-level object (a view
// for a view controller, a window for a window controller), wires the owner's outlets and
// returns it.
class InterfaceBuilder {
public:
    using Builder = std::function<base::ObjectPtr(base::Object& owner)>;

    // Replaces any builder of the same name.
    static void registerBuilder(const std::string& name, Builder builder);
    static void unregisterBuilder(const std::string& name);
    static bool hasBuilder(const std::string& name);
    // The built object, or null when no builder has the name.
    static base::ObjectPtr instantiate(const std::string& name, base::Object& owner);
};

} // namespace ui
