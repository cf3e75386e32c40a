#include "Application/UserStories/Crop/VXCropTransformNumberFormatter.h"

#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// The whole text as a decimal integer (optional sign, digits), if it is one.
std::optional<long long> wholeInteger(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return std::nullopt;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k])))
            return std::nullopt;
    errno = 0;
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE)
        return std::nullopt;
    return value;
}

// The whole text as a finite decimal number ("." as separator), if it is one.
std::optional<double> wholeDecimal(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '+' && c != 'e' && c != 'E')
            return std::nullopt;
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

VXCropTransformNumberFormatter::VXCropTransformNumberFormatter()
{
    setMaximumFractionDigits(0);
    setMinimum(1);
    setMaximum(99999);
}

std::string VXCropTransformNumberFormatter::stringForObjectValue(const base::Value& value) const
{
    if (value.isString())
        return value.asString(); // text the formatter refused stays as typed
    if (!value.isNumber())
        return {};
    double v = value.asDouble();
    if (!std::isfinite(v))
        return {};
    return std::to_string(static_cast<long long>(std::floor(v + 0.5)));
}

bool VXCropTransformNumberFormatter::getObjectValue(base::Value& result, const std::string& text, std::string* error) const
{
    size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start])))
        ++start;
    const std::string trimmed = text.substr(start);
    const double low = minimumValue();
    const double high = maximumValue();
    if (trimmed.empty()) {
        result = base::Value(static_cast<int64_t>(low));
        return false;
    }
    if (auto v = wholeInteger(trimmed)) {
        double clamped = std::clamp(static_cast<double>(*v), low, high);
        result = base::Value(static_cast<int64_t>(clamped));
        return clamped == static_cast<double>(*v);
    }
    if (auto f = wholeDecimal(trimmed)) {
        double clamped = std::clamp(*f, low, high);
        result = base::Value(static_cast<int64_t>(std::trunc(clamped)));
        return false;
    }
    if (error)
        *error = VXSLocalization::localizedStringForKey("Couldn’t convert to float", "Error converting");
    return false;
}

bool VXCropTransformNumberFormatter::isPartialStringValid(const std::string& partial, std::string*) const
{
    if (partial.empty())
        return true;
    auto v = wholeInteger(partial);
    return v && *v >= 0 && partial[0] != '+';
}
