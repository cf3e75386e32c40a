#include "VXPSPluginLauncher.h"

#include "Common/QWCommon.h"

#include "Bundle.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Task.h"
#include "UUID.h"
#include "VXSLocalization.h"
#include "VXSPluginsInstaller.h"
#include "Workspace.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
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

// The word every run shares; the plug-in may change it through its data file.
uint64_t& dataWord()
{
    static uint64_t word = 0;
    return word;
}

constexpr size_t kDataWordSize = sizeof(uint64_t);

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

// The picture's colour samples as opaque 8-bit RGBA.
gfx::Image opaqueRGBA8(const gfx::Image& image)
{
    gfx::Image result = image.converted(gfx::PixelFormat::RGBA8);
    for (int y = 0; y < result.pixelHeight(); ++y) {
        uint8_t* row = result.mutableRow(y);
        for (int x = 0; x < result.pixelWidth(); ++x)
            row[x * 4 + 3] = 255;
    }
    return result;
}

bool sameColourSamples(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return false;
    return a.byteCount() == b.byteCount() && std::memcmp(a.bytes(), b.bytes(), a.byteCount()) == 0;
}

gfx::Image readImage(const std::string& path, std::string* error)
{
    auto source = gfx::ImageSource::createWithFile(path);
    if (!source || source->status() == gfx::ImageSourceStatus::Invalid
        || source->status() == gfx::ImageSourceStatus::UnknownType) {
        if (error)
            *error = source ? source->errorMessage() : "no image source";
        return {};
    }
    return source->createImage({}, error);
}

// Writes the plug-in's word to the data file and reads it back after the run. The file is
// the plug-in's to rewrite, so only a file of exactly the word's size is taken.
bool writeDataWord(const std::string& path)
{
    uint8_t bytes[kDataWordSize];
    for (size_t i = 0; i < kDataWordSize; ++i)
        bytes[i] = uint8_t(dataWord() >> (8 * i));
    return base::FileManager::writeAtomically(path, bytes, kDataWordSize);
}

void readDataWord(const std::string& path)
{
    std::string error;
    auto bytes = base::FileManager::readFile(path, kDataWordSize, &error);
    if (!bytes || bytes->size() != kDataWordSize) {
        VXLogWarning("the plug-in's data word was not kept: ", bytes ? "its file holds " + std::to_string(bytes->size()) + " bytes" : error);
        return;
    }
    uint64_t word = 0;
    for (size_t i = 0; i < kDataWordSize; ++i)
        word |= uint64_t((*bytes)[i]) << (8 * i);
    dataWord() = word;
}

} // namespace

VXPSPluginLauncher::VXPSPluginLauncher() = default;

VXPSPluginLauncher::~VXPSPluginLauncher() = default;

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

int16_t VXPSPluginLauncher::launchPlugin(const char* pluginPath, const char* imagePath)
{
    if (!pluginPath || !imagePath)
        return kResultHostError;
    base::Bundle bundle(pluginPath);
    const std::string executable = bundle.executablePath();
    if (executable.empty() || ::access(executable.c_str(), X_OK) != 0) {
        VXLogWarning("the plug-in at ", pluginPath, " has no executable to run");
        return kResultHostError;
    }
    std::string error;
    const gfx::Image input = readImage(imagePath, &error);
    if (input.isEmpty()) {
        VXLogWarning("imageSource == NULL: ", imagePath, ": ", error);
        return kResultHostError;
    }

    // The run's own files live in a private folder with an unpredictable name.
    const std::string folder = base::FileManager::makeTemporaryDirectory("solvane-plugin-run-", &error);
    if (folder.empty()) {
        VXLogWarning("no private folder for the plug-in run: ", error);
        return kResultHostError;
    }
    struct RemoveFolder {
        std::string path;
        ~RemoveFolder() { base::FileManager::removeItem(path); }
    } removeFolder { folder };
    const std::string output = folder + "/" + base::makeUUIDString() + ".tiff";
    const std::string dataPath = folder + "/" + base::makeUUIDString() + ".data";
    if (!writeDataWord(dataPath)) {
        VXLogWarning("the plug-in's data file could not be written");
        return kResultHostError;
    }

    base::Task task({ executable, imagePath, output });
    auto environment = base::Task::currentEnvironment();
    environment[kTitleEnvironmentKey] = m_title;
    environment[kDataEnvironmentKey] = dataPath;
    task.setEnvironment(std::move(environment));
    task.setStandardInput(base::Task::Stream::Null);
    if (!task.launch(&error)) {
        VXLogWarning("the plug-in ", executable, " could not be started: ", error);
        return kResultHostError;
    }
    task.waitUntilExit();
    readDataWord(dataPath);

    const auto termination = task.termination();
    if (termination.reason != base::Task::TerminationReason::Exit) {
        VXLogWarning("the plug-in ", executable, " ended by signal ", termination.status);
        return kResultHostError;
    }
    if (termination.status != 0)
        return int16_t(termination.status);

    if (!base::FileManager::fileExists(output))
        return kResultNoChange;
    const gfx::Image result = readImage(output, &error);
    if (result.isEmpty()) {
        VXLogWarning("the plug-in's result cannot be read: ", error);
        return kResultHostError;
    }
    const gfx::Image opaqueResult = opaqueRGBA8(result);
    if (sameColourSamples(opaqueResult, opaqueRGBA8(input)))
        return kResultNoChange;

    auto destination = gfx::ImageDestination::createWithFile(imagePath, gfx::ImageType::TIFF);
    if (!destination) {
        VXLogWarning("Failed to create CGImageDestination for ", imagePath);
        return kResultHostError;
    }
    destination->addImage(opaqueResult);
    if (!destination->finalize()) {
        VXLogWarning("Failed to write image to ", imagePath, ": ", destination->errorMessage());
        return kResultHostError;
    }
    return kResultNoError;
}

uint64_t VXPSPluginLauncher::pluginDataWord() { return dataWord(); }

void VXPSPluginLauncher::resetPluginDataWordForTesting() { dataWord() = 0; }
