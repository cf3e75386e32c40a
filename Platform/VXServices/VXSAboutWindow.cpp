#include "VXSAboutWindow.h"

#include "Bundle.h"
#include "PropertyList.h"

namespace {

// A names list larger than this is not a credits list.
constexpr size_t kMaxNames = 10000;

std::vector<std::string> readNames()
{
    std::vector<std::string> names;
    const std::string path = base::Bundle::main().pathForResource(VXSAboutWindow::kNamesResource, "plist");
    if (path.empty())
        return names;
    auto plist = base::PropertyList::fromFile(path);
    if (!plist || !plist->isArray())
        return names;
    for (const auto& value : plist->asArray()) {
        if (names.size() >= kMaxNames)
            break;
        if (value.isString() && !value.asString().empty())
            names.push_back(value.asString());
    }
    return names;
}

} // namespace

VXSAboutWindow::VXSAboutWindow(ui::Rect contentRect)
    : VXAbstractOverlayWindow(contentRect)
{
}

const std::vector<std::string>& VXSAboutWindow::names()
{
    if (!m_names)
        m_names = readNames();
    return *m_names;
}

std::string VXSAboutWindow::applicationNameAndVersion()
{
    const auto& bundle = base::Bundle::main();
    auto text = [&](const char* key) {
        base::Value value = bundle.objectForInfoDictionaryKey(key);
        return value.isString() ? value.asString() : std::string();
    };
    std::string name = text("CFBundleName");
    const std::string version = text("CFBundleShortVersionString");
    if (!version.empty())
        name += (name.empty() ? "" : " ") + version;
    return name;
}
