#include "Application/UserStories/Crop/VXCropRatioFormatter.h"

#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

// The whole text as a finite decimal number (digits, one ".", an optional leading sign).
std::optional<double> decimal(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    bool digits = false, point = false;
    for (size_t k = i; k < text.size(); ++k) {
        char c = text[k];
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            return std::nullopt;
    }
    if (!digits)
        return std::nullopt;
    double value = std::strtod(text.c_str(), nullptr);
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

VXCropRatioFormatter::VXCropRatioFormatter()
{
    setMaximumFractionDigits(3);
    setMinimum(kMinimum);
    setMaximum(kMaximum);
}

std::string VXCropRatioFormatter::stringForNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3f", std::round(value * 1000) / 1000);
    std::string s = text;
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0')
            s.pop_back();
        if (!s.empty() && s.back() == '.')
            s.pop_back();
    }
    return s;
}

std::string VXCropRatioFormatter::stringForObjectValue(const base::Value& value) const
{
    if (value.isString())
        return value.asString();
    if (!value.isNumber())
        return {};
    return stringForNumber(value.asDouble());
}

bool VXCropRatioFormatter::getObjectValue(base::Value& result, const std::string& input, std::string* error) const
{
    std::string text;
    std::copy_if(input.begin(), input.end(), std::back_inserter(text), [](char c) { return c != ','; });
    if (text.empty()) {
        result = base::Value(kMinimum);
        return false;
    }
    auto value = decimal(text);
    if (!value) {
        if (error)
            *error = VXSLocalization::localizedStringForKey("Couldn’t convert to float", "Error converting");
        return false;
    }
    // Within the range the typed number stays as it is (no single-precision noise in what
    // is stored); outside it the nearest bound takes its place.
    double clamped = std::clamp(*value, kMinimum, kMaximum);
    result = base::Value(clamped);
    return clamped == *value;
}

bool VXCropRatioFormatter::isPartialStringValid(const std::string& partial, std::string*) const
{
    if (partial.empty())
        return true;
    if (partial == "-")
        return false;
    auto value = decimal(partial);
    if (!value && partial.back() == '.')
        value = decimal(partial + "0");
    return value && *value >= 0;
}
