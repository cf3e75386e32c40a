#include "Service/Services/VXAppModes.h"

#include <filesystem>

base::Value::Array modeArray(std::size_t count, const std::int32_t* values)
{
    base::Value::Array modes;
    if (values == nullptr)
        return modes;
    modes.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        modes.emplace_back(values[i]);
    return modes;
}

base::Value::Array modeArray(std::initializer_list<std::int32_t> values)
{
    return modeArray(values.size(), values.begin());
}

std::string VXTransitTag(const char* file, const char* function, int line)
{
    std::string name = file ? std::filesystem::path(file).filename().string() : std::string();
    return "[" + name + " " + (function ? function : "") + "]:" + std::to_string(line);
}
