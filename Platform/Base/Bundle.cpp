#include "Bundle.h"

#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"

#include <cstdlib>
#include <filesystem>
#include <iterator>

namespace fs = std::filesystem;

namespace base {

namespace {

std::string runningExecutable()
{
    std::error_code code;
    auto path = fs::read_symlink("/proc/self/exe", code);
    return code ? std::string() : path.string();
}

std::string mainBundlePath()
{
    if (auto path = Bundle::bundlePathForExecutable(runningExecutable()); !path.empty()) return path;
    if (const char* path = std::getenv("SOLVANE_APP_BUNDLE"); path != nullptr && path[0] != '\0') return path;
    return SOLVANE_APP_BUNDLE;
}

bool isPlainName(const std::string& name)
{
    return FileManager::isSafeFileName(name);
}

} // namespace

Bundle::Bundle(std::string path)
    : m_path(std::move(path))
{
    std::string infoPath = (fs::path(m_path) / "Contents" / "Info.plist").string();
    if (!FileManager::fileExists(infoPath)) {
        m_info = Value::Dictionary{};
        return;
    }
    std::string error;
    auto info = PropertyList::fromFile(infoPath, &error);
    if (info && info->isDictionary()) {
        m_info = std::move(*info);
    } else {
        VXLogWarning("cannot read bundle info ", infoPath, ": ", info ? "not a dictionary" : error);
        m_info = Value::Dictionary{};
    }
}

const Bundle& Bundle::main()
{
    static const Bundle bundle = [] {
        Bundle b(mainBundlePath());
        b.m_isMain = true;
        return b;
    }();
    return bundle;
}

std::string Bundle::bundlePathForExecutable(const std::string& executablePath)
{
    if (executablePath.empty()) return {};
    fs::path macOS = fs::path(executablePath).parent_path();
    fs::path contents = macOS.parent_path();
    fs::path bundle = contents.parent_path();
    if (macOS.filename() == "MacOS" && contents.filename() == "Contents" && bundle.extension() == ".app")
        return bundle.string();
    return {};
}

std::string Bundle::resourcePath() const { return (fs::path(m_path) / "Contents" / "Resources").string(); }

std::string Bundle::executablePath() const
{
    std::string name = m_info["CFBundleExecutable"].asString();
    if (isPlainName(name)) return (fs::path(m_path) / "Contents" / "MacOS" / name).string();
    return m_isMain ? runningExecutable() : std::string();
}

std::string Bundle::bundleIdentifier() const { return m_info["CFBundleIdentifier"].asString(); }

Value Bundle::objectForInfoDictionaryKey(const std::string& key) const { return m_info[key]; }

std::string Bundle::pathForResource(const std::string& name, const std::string& extension) const
{
    std::string type = extension.starts_with('.') ? extension.substr(1) : extension;
    if (!isPlainName(name) || (!type.empty() && !isPlainName(type))) return {};
    std::string fileName = type.empty() ? name : name + "." + type;
    if (!isPlainName(fileName)) return {};

    fs::path resources = resourcePath();
    std::error_code code;
    if (fs::exists(resources / fileName, code)) return (resources / fileName).string();
    // Subfolders: the shallowest match wins; among equals, the first in name order.
    std::string best;
    std::ptrdiff_t bestDepth = 0;
    for (const auto& relative : FileManager::contentsOfDirectory(resources.string(), false, true)) {
        fs::path candidate(relative);
        if (candidate.filename() != fileName) continue;
        auto depth = std::distance(candidate.begin(), candidate.end());
        if (best.empty() || depth < bestDepth) {
            best = (resources / candidate).string();
            bestDepth = depth;
        }
    }
    return best;
}

} // namespace base
