#include "VXBoolToButtonStateTransformer.h"

base::Value VXBoolToButtonStateTransformer::transformedValue(const base::Value& value) const
{
    return int64_t(boolReading(value) ? 1 : 0);
}

base::Value VXBoolToButtonStateTransformer::reverseTransformedValue(const base::Value& value) const
{
    bool isOn = value.isNumber() && value.asDouble() == 1;
    return isOn;
}

bool VXBoolToButtonStateTransformer::boolReading(const base::Value& value)
{
    if (value.isBool() || value.isNumber())
        return value.asDouble() != 0;
    if (!value.isString())
        return false;
    const std::string text = value.asString();
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n'))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i == text.size())
        return false;
    char c = text[i];
    return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}
