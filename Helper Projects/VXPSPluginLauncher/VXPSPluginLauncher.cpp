#include "VXPSPluginLauncher.h"

#include "Common/QWCommon.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Task.h"
#include "VXSLocalization.h"
#include "VXSPluginsInstaller.h"
#include "Workspace.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {

struct Product {
    unsigned long tag;
    const char* displayName;
    const char* folderNamePart;
    const char* bundleIdentifier;
    const char* page;
};

constexpr Product kProducts[] = {
    { 1301, "Halcyon HDR", "Halcyon2017", "com.veltrix.halcyonhdr2017na", "https://veltrix.com/halcyon-hdr/" },
    { 1302, "Vividor", "Vividor", "com.veltrix.vividorPro", "https://veltrix.com/vividor/" },
    { 1303, "Prismatica", "Prismatica", "com.veltrix.prismaticamacpro", "https://veltrix.com/prismatica/" },
    { 1304, "Clarion Pro", "Clarion", "com.veltrix.clarionPro", "https://veltrix.com/clarion/" },
    { 1305, "Quietus", "Quietus", "com.veltrix.quietusPro", "https://veltrix.com/quietus/" },
    { 1306, "Chromis", "Chromis", "com.veltrix.chromisPro", "https://veltrix.com/chromis/" },
    { 1307, "Mendix", "Mendix", "com.veltrix.mendixpro", "https://veltrix.com/mendix/" },
};

const Product* productForTag(unsigned long tag)
{
    for (const auto& product : kProducts)
        if (product.tag == tag)
            return &product;
    return nullptr;
}


std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

std::string fillFormat(std::string format, const std::string& argument)
{
    if (auto at = format.find("%@"); at != std::string::npos)
        format.replace(at, 2, argument);
    return format;
}

// The first "*.plugin" in <productFolder>/Plug-Ins whose name does not contain "32".
std::optional<std::string> pluginInProductFolder(const std::string& productFolder)
{
    const std::string plugIns = productFolder + "/Plug-Ins";
    std::string error;
    const auto entries = base::FileManager::contentsOfDirectory(plugIns, false, false, &error);
    if (!error.empty()) {
        VXLogWarning("[defaultManager contentsOfDirectoryAtPath:", plugIns, " error:", error, "]");
        return std::nullopt;
    }
    for (const auto& entry : entries) {
        const std::filesystem::path name(entry);
        if (lower(name.extension().string()) == ".plugin" && entry.find("32") == std::string::npos)
            return plugIns + "/" + entry;
    }
    return std::nullopt;
}

std::optional<std::string> findInstalledPlugin(const Product& product)
{
    const std::string part = lower(product.folderNamePart);
    for (const auto& root : VXPSPluginLauncher::pluginSearchFolders()) {
        if (!base::FileManager::isDirectory(root))
            continue;
        std::string error;
        const auto entries = base::FileManager::contentsOfDirectory(root, false, false, &error);
        if (!error.empty()) {
            VXLogWarning("[defaultManager contentsOfDirectoryAtPath:", root, " error:", error, "]");
            continue;
        }
        for (const auto& entry : entries) {
            const std::string folder = root + "/" + entry;
            if (lower(entry).find(part) == std::string::npos || !base::FileManager::isDirectory(folder))
                continue;
            if (auto plugin = pluginInProductFolder(folder))
                return plugin;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> VXPSPluginLauncher::appNameForUIWhenMenuItem(unsigned long tag)
{
    if (auto product = productForTag(tag))
        return std::string(product->displayName);
    VXLogWarning("There is no application name that's associated with QWMenuItem = ", tag);
    return std::nullopt;
}

std::string VXPSPluginLauncher::newTextureLayerNameForMenuItem(unsigned long tag)
{
    auto product = productForTag(tag);
    return std::string(product ? product->displayName : "") + " layer";
}

std::optional<std::string> VXPSPluginLauncher::bundleIdForMenuItem(unsigned long tag)
{
    if (auto product = productForTag(tag))
        return std::string(product->bundleIdentifier);
    VXLogWarning("There is no bundleId that's associated with QWMenuItem = ", tag);
    return std::nullopt;
}

std::string VXPSPluginLauncher::folderNamePartForMenuItem(unsigned long tag)
{
    auto product = productForTag(tag);
    return product ? product->folderNamePart : "";
}

std::string VXPSPluginLauncher::linkForMenuItem(unsigned long tag)
{
    auto product = productForTag(tag);
    return product ? std::string(product->page) + kLinkQuery : std::string();
}

bool VXPSPluginLauncher::canRunAppForMenuItem(unsigned long tag)
{
    auto identifier = bundleIdForMenuItem(tag);
    return identifier && !ui::Workspace::shared().URLForApplicationWithBundleIdentifier(*identifier).empty();
}

std::vector<std::string> VXPSPluginLauncher::pluginSearchFolders()
{
    std::vector<std::string> folders { VXSPluginsInstaller::VXApplicationSupportFolderPath() };
    const std::string resources = base::Bundle::main().resourcePath();
    if (!resources.empty())
        folders.push_back(resources + "/Veltrix");
    return folders;
}

std::optional<std::string> VXPSPluginLauncher::pluginPathForMenuItem(unsigned long tag)
{
    const Product* product = productForTag(tag);
    if (!product) {
        VXLogWarning("There is no application that's associated with QWMenuItem = ", tag);
        return std::nullopt;
    }
    std::optional<std::string> result = findInstalledPlugin(*product);
    const std::string name = product->displayName;
    if (!result || !canRunAppForMenuItem(tag)) {
        result.reset();
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(fillFormat(localized("It doesn't look like you have %@, so you can't use it as the plug-in."), name));
        alert->addButtonWithTitle(localized("OK"));
        alert->addButtonWithTitle(fillFormat(localized("Discover %@"), name));
        if (alert->runModal() == ui::AlertFirstButtonReturn + 1)
            QWCommon::openLink(linkForMenuItem(tag));
    }
    QWCommon::sendEditImageGAEventWithCategory(std::string("Tools Panel"), std::string("Plugin Used"), name);
    return result;
}

std::string VXPSPluginLauncher::hostProgramPath()
{
    const std::string bundle = base::Bundle::main().bundlePath();
    return bundle.empty() ? std::string() : bundle + "/Contents/MacOS/" + kHostProgramName;
}

bool VXPSPluginLauncher::run(const std::string& pluginPath, const std::string& imagePath,
                             std::function<void(int16_t)> completion, std::string* error)
{
    if (m_task) {
        if (error)
            *error = "a plug-in already runs";
        return false;
    }
    const std::string program = hostProgramPath();
    if (program.empty() || ::access(program.c_str(), X_OK) != 0) {
        if (error)
            *error = "no plug-in host program at " + program;
        return false;
    }
    auto task = std::make_shared<base::Task>(
        std::vector<std::string> { program, pluginPath, imagePath, m_title, std::to_string(pluginDataWord()) });
    task->setStandardInput(base::Task::Stream::Null);
    task->setStandardOutput(base::Task::Stream::Pipe);
    task->setTerminationGracePeriod(0);
    // A plug-in may start processes of its own; ending the run ends them with it.
    task->setStartsProcessGroup(true);
    std::weak_ptr<VXPSPluginLauncher> weak = self<VXPSPluginLauncher>();
    task->setTerminationHandler([weak](const base::Task::Termination&) {
        if (auto launcher = weak.lock())
            launcher->taskEnded();
    });
    if (!task->launch(error))
        return false;
    m_task = std::move(task);
    m_completion = std::move(completion);
    return true;
}

bool VXPSPluginLauncher::isRunning() const { return m_task != nullptr; }

void VXPSPluginLauncher::cancel()
{
    auto task = std::move(m_task);
    m_completion = nullptr;
    if (task)
        task->kill();
}

void VXPSPluginLauncher::taskEnded()
{
    auto task = std::move(m_task);
    auto completion = std::move(m_completion);
    if (!task || !completion)
        return;
    // The program has ended: what it wrote is all there is, and nothing may keep the read waiting.
    std::string answer;
    if (int fd = task->standardOutput(); fd >= 0) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        char buffer[256];
        ssize_t n = 0;
        while (answer.size() < 4096 && (n = ::read(fd, buffer, sizeof buffer)) > 0)
            answer.append(buffer, size_t(n));
    }
    const auto termination = task->termination();
    int16_t result = kResultHostError;
    if (termination.reason != base::Task::TerminationReason::Exit || termination.status != 0) {
        VXLogWarning("the plug-in host ended ", termination.reason == base::Task::TerminationReason::Exit ? "with status " : "by signal ",
                     termination.status);
    } else {
        // Two lines, "result <n>" and "data <word>", and nothing else is taken.
        long long value = 0;
        unsigned long long word = 0;
        char tail = 0;
        if (std::sscanf(answer.c_str(), "result %lld\ndata %llu\n%c", &value, &word, &tail) == 2
            && value >= std::numeric_limits<int16_t>::min() && value <= std::numeric_limits<int16_t>::max()) {
            result = int16_t(value);
            setPluginDataWord(word);
        } else {
            VXLogWarning("the plug-in host answered no result: ", answer);
        }
    }
    completion(result);
}
