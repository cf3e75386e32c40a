#include "OpenPanel.h"

#include "ContentType.h"
#include "FileBrowserView.h"
#include "FileManager.h"

#include <algorithm>
#include <filesystem>

namespace ui {

namespace {

std::function<std::vector<std::string>(const OpenPanel&)>& responderSlot()
{
    static std::function<std::vector<std::string>(const OpenPanel&)> responder;
    return responder;
}

} // namespace

OpenPanel::OpenPanel()
{
    setPrompt("Open");
    setCanCreateDirectories(false);
}

std::shared_ptr<OpenPanel> OpenPanel::openPanel()
{
    return std::make_shared<OpenPanel>();
}

void OpenPanel::setTestResponder(std::function<std::vector<std::string>(const OpenPanel&)> responder)
{
    responderSlot() = std::move(responder);
}

bool OpenPanel::hasOwnTestResponder() const
{
    return static_cast<bool>(responderSlot());
}

std::vector<std::string> OpenPanel::askOwnTestResponder() const
{
    auto responder = responderSlot();
    return responder ? responder(*this) : std::vector<std::string> {};
}

bool OpenPanel::acceptPaths(const std::vector<std::string>& paths)
{
    m_urls.clear();
    for (auto& chosen : paths) {
        std::string path = absolutePath(chosen);
        if (m_resolvesAliases) {
            std::error_code ec;
            auto resolved = std::filesystem::canonical(path, ec);
            if (!ec)
                path = resolved.string();
        }
        if (!base::FileManager::fileExists(path))
            continue;
        // A document package is chosen as a file.
        bool isDirectory = base::FileManager::isDirectory(path) && !ContentType::isPackage(path);
        bool allowed = isDirectory ? m_canChooseDirectories
                                   : m_canChooseFiles && ContentType::fileConforms(path, allowedContentTypes());
        if (!allowed || std::find(m_urls.begin(), m_urls.end(), path) != m_urls.end())
            continue;
        m_urls.push_back(path);
        if (!m_allowsMultiple)
            break;
    }
    setChosenURL(m_urls.empty() ? std::string() : m_urls.front());
    return !m_urls.empty();
}

std::vector<std::string> OpenPanel::pathsFromControls() const
{
    auto selected = browser() ? browser()->selectedPaths() : std::vector<std::string> {};
    if (selected.empty() && m_canChooseDirectories)
        return { directory() };
    return selected;
}

} // namespace ui
