#include "Formatter.h"

namespace ui {

std::string Formatter::stringForObjectValue(const base::Value& value) const
{
    return value.isString() ? value.asString() : value.description();
}

bool Formatter::getObjectValue(base::Value& result, const std::string& text, std::string*) const
{
    result = text;
    return true;
}

bool Formatter::isPartialStringValid(const std::string&, std::string*) const
{
    return true;
}

} // namespace ui
