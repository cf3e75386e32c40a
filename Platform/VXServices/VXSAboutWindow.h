#pragma once

#include "VXAbstractOverlayWindow.h"

#include <optional>
#include <string>
#include <vector>

// The services component's About panel: an overlay that knows the application's name and
// version and the names of the people credited. Subclasses lay the texts out.
class VXSAboutWindow : public VXAbstractOverlayWindow {
public:
    explicit VXSAboutWindow(ui::Rect contentRect = { 0, 0, 480, 360 });

    // The resource (a property list holding an array of strings) the names come from.
    static constexpr const char* kNamesResource = "AboutNames";

    // The credited names, in the order the resource lists them: read from the main bundle's
    // resource on first use; anything but strings is skipped, a missing or malformed
    // resource gives none.
    const std::vector<std::string>& names();
    void setNames(std::vector<std::string> names) { m_names = std::move(names); }

    // "<CFBundleName> <CFBundleShortVersionString>" of the main bundle (each when present).
    static std::string applicationNameAndVersion();

private:
    std::optional<std::vector<std::string>> m_names;
};
