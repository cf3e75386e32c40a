#include "VXAngleFieldText.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

bool VXAngleFieldText::parseAngle(const std::string& text, double& degrees)
{
    std::string t = text;
    auto trim = [&t] {
        while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
            t.pop_back();
        size_t first = 0;
        while (first < t.size() && std::isspace(static_cast<unsigned char>(t[first])))
            ++first;
        t.erase(0, first);
    };
    trim();
    static const std::string degree = "°";
    if (t.size() >= degree.size() && t.compare(t.size() - degree.size(), degree.size(), degree) == 0) {
        t.erase(t.size() - degree.size());
        trim();
    }
    std::replace(t.begin(), t.end(), ',', '.');
    if (!t.empty() && t.front() == '+')
        t.erase(0, 1);
    if (t.empty())
        return false;
    double value = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end != t.data() + t.size() || !std::isfinite(value))
        return false;
    degrees = value;
    return true;
}

void VXAngleFieldText::fieldAction(const std::string& text, const std::string& shown, const std::function<void(double)>& apply,
                                   const std::function<void()>& showSlider)
{
    if (text == shown) {
        if (showSlider)
            showSlider();
        return;
    }
    double degrees = 0;
    if (parseAngle(text, degrees) && apply)
        apply(degrees);
}
