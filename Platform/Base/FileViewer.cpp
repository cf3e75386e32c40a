#include "FileViewer.h"

#include "Log.h"
#include "Task.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace base {

namespace {

std::atomic<bool> synchronous { false };

// How long the bus may take to start and answer a file manager.
constexpr double kBusTimeoutSeconds = 10.0;

std::string folderOf(const std::string& path)
{
    std::filesystem::path p(path);
    std::error_code code;
    if (std::filesystem::is_directory(p, code)) return p.string();
    auto parent = p.parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

// ['uri', 'uri'] in the bus tool's value syntax; the URIs hold no quote or backslash.
std::string uriList(const std::vector<std::string>& paths)
{
    std::string list = "[";
    for (const auto& path : paths) {
        if (list.size() > 1) list += ", ";
        list += "'" + FileViewer::fileURI(path) + "'";
    }
    return list + "]";
}

bool askFileManager(const std::string& method, const std::vector<std::string>& paths)
{
    auto result = Task::capture({ "gdbus", "call", "--session", "--timeout", "10",
                                  "--dest", "org.freedesktop.FileManager1",
                                  "--object-path", "/org/freedesktop/FileManager1",
                                  "--method", "org.freedesktop.FileManager1." + method, uriList(paths), "" },
                                {}, kBusTimeoutSeconds);
    return result.succeeded();
}

void openWithDesktop(const std::string& folder)
{
    auto task = std::make_shared<Task>(std::vector<std::string> { "xdg-open", folder });
    task->setStandardInput(Task::Stream::Null);
    task->setStandardOutput(Task::Stream::Null);
    task->setStandardError(Task::Stream::Null);
    std::string error;
    if (!task->launch(&error)) {
        VXLogWarning("cannot show ", folder, " in the file manager: ", error);
        return;
    }
    if (synchronous) task->waitUntilExit(kBusTimeoutSeconds);
    else task->detach();
}

void reveal(const std::string& method, std::vector<std::string> paths)
{
    if (paths.empty()) return;
    for (auto& path : paths) path = std::filesystem::absolute(path).lexically_normal().string();
    auto work = [method, paths] {
        if (askFileManager(method, paths)) return;
        std::vector<std::string> opened;
        for (const auto& path : paths) {
            std::string folder = method == "ShowFolders" ? path : folderOf(path);
            if (std::find(opened.begin(), opened.end(), folder) != opened.end()) continue;
            opened.push_back(folder);
            openWithDesktop(folder);
        }
    };
    if (synchronous) work();
    else std::thread(work).detach();
}

} // namespace

void FileViewer::selectItems(const std::vector<std::string>& paths) { reveal("ShowItems", paths); }

void FileViewer::showFolders(const std::vector<std::string>& folders) { reveal("ShowFolders", folders); }

std::string FileViewer::fileURI(const std::string& path)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xF];
        }
    }
    return uri;
}

void FileViewer::setSynchronousForTesting(bool value) { synchronous = value; }

} // namespace base
