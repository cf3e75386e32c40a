#include "Application/UserStories/Topbar/Share/VXShareTemporaryFiles.h"

#include "FileManager.h"
#include "Log.h"

#include <chrono>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// How long a folder kept for a later reader outlives its share.
constexpr auto kKeptFolderLifetime = std::chrono::hours(24);

struct Folders {
    std::set<std::string> held;
    std::map<std::string, std::chrono::steady_clock::time_point> kept;
    ~Folders()
    {
        for (const auto& folder : held) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
};

Folders& folders()
{
    static Folders f;
    return f;
}

std::string baseFolder()
{
    for (const char* variable : { "XDG_RUNTIME_DIR", "TMPDIR" }) {
        const char* value = std::getenv(variable);
        if (value && *value == '/') {
            struct stat info {};
            if (::stat(value, &info) == 0 && S_ISDIR(info.st_mode) && ::access(value, W_OK) == 0)
                return value;
        }
    }
    return "/tmp";
}

std::string plainName(const std::string& name)
{
    std::string out;
    for (char c : name)
        out += (c == '/' || c == '\0' || static_cast<unsigned char>(c) < 0x20) ? '_' : c;
    if (out.empty() || out == "." || out == "..")
        out = "image";
    if (out.size() > 200)
        out.resize(200);
    return out;
}

} // namespace

namespace {

void removeFoldersKeptTooLong()
{
    const auto now = std::chrono::steady_clock::now();
    for (auto it = folders().kept.begin(); it != folders().kept.end();) {
        if (now - it->second < kKeptFolderLifetime) {
            ++it;
            continue;
        }
        std::error_code ec;
        std::filesystem::remove_all(it->first, ec);
        folders().held.erase(it->first);
        it = folders().kept.erase(it);
    }
}

} // namespace

std::string VXShareTemporaryFiles::makePath(const std::string& imageName, const std::string& extension)
{
    removeFoldersKeptTooLong();
    std::string pattern = baseFolder() + "/solvane-share-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700 under a name no one can guess beforehand.
    if (!::mkdtemp(buffer.data())) {
        VXLogError("no private folder for a shared image could be made in ", baseFolder());
        return {};
    }
    std::string folder(buffer.data());
    folders().held.insert(folder);
    return folder + "/" + plainName(imageName) + "_edit." + plainName(extension);
}

void VXShareTemporaryFiles::remove(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    auto it = folders().held.find(folder);
    if (it == folders().held.end() || folders().kept.count(folder))
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    if (ec)
        VXLogWarning("a shared image's private folder could not be removed: ", ec.message());
    folders().held.erase(it);
}

void VXShareTemporaryFiles::keepForLaterReaders(const std::string& path)
{
    const std::string folder = std::filesystem::path(path).parent_path().string();
    if (folders().held.count(folder))
        folders().kept[folder] = std::chrono::steady_clock::now();
}

void VXShareTemporaryFiles::removeAll()
{
    for (const auto& folder : folders().held) {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    folders().held.clear();
    folders().kept.clear();
}

size_t VXShareTemporaryFiles::count() { return folders().held.size(); }
