#include "VXWorkspaceService.h"
#include "VXFolderOpener.h"
#include "VXKavoProcessor.h"

#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "UUID.h"
#include "VXCoreStorage.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayer.h"
#include "VXImageProcessorProtocol.h"

#include <algorithm>
#include <cctype>

namespace {

const char* const kWorkspaceExtension = ".plist";
const char* const kDefaultsFile = "Defaults.plist";
constexpr int64_t kFormatVersion = 1;

struct BundledWorkspace {
    const char* identifier;
    const char* name;
    std::vector<const char*> filters;
};

const std::vector<BundledWorkspace>& bundled(bool isRaw)
{
    static const std::vector<BundledWorkspace> plain = {
        { "essentials", "Essentials",
          { "KAVOExposureEffect", "KAVOContrastEffect", "KAVOHighlightsEffect", "KAVOShadowsEffect", "KAVOVibranceEffect" } },
        { "portrait", "Portrait", { "KAVOExposureEffect", "KAVOWhiteBalanceEffect", "KAVOHighlightsEffect", "KAVOSharpenEffect" } },
        { "landscape", "Landscape",
          { "KAVOExposureEffect", "KAVOToolGraduatedNaturalDensityEffect", "KAVOContrastEffect", "KAVOVibranceEffect" } },
    };
    static const std::vector<BundledWorkspace> raw = {
        { "raw-essentials", "RAW Essentials",
          { "KAVOWhiteBalanceEffect", "KAVOExposureEffect", "KAVOHighlightsEffect", "KAVOShadowsEffect", "KAVOWhitesEffect",
            "KAVOBlacksEffect", "KAVOVibranceEffect" } },
        { "raw-detail", "RAW Detail", { "KAVOWhiteBalanceEffect", "KAVOExposureEffect", "KAVOSharpenEffect", "KAVOQuietusEffect" } },
    };
    return isRaw ? raw : plain;
}

std::string fileFor(const std::string& identifier)
{
    return VXCoreStorage::workspacesDirectory() + "/" + identifier + kWorkspaceExtension;
}

bool isBundledIdentifier(const std::string& identifier)
{
    for (bool raw : { false, true })
        for (const auto& w : bundled(raw))
            if (identifier == w.identifier)
                return true;
    return identifier == VXWorkspaceService::kEmptyWorkspaceIdentifier;
}

std::string storedDefault()
{
    auto defaults = base::PropertyList::fromFile(VXCoreStorage::workspacesDirectory() + "/" + kDefaultsFile);
    return defaults ? (*defaults)["DefaultWorkspaceIdentifier"].asString() : std::string();
}

} // namespace

std::vector<std::string> VXWorkspace::filterIdentifiers() const
{
    std::vector<std::string> ids;
    for (const auto& f : filters)
        if (f)
            ids.push_back(f->identifier());
    return ids;
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::loadEmptyWorkspace()
{
    auto w = std::make_shared<VXWorkspace>();
    w->identifier = kEmptyWorkspaceIdentifier;
    w->name = "Empty";
    w->isBuiltIn = true;
    return w;
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::createWithName(const std::string& name,
                                                                    const std::vector<LayerRef>& layers)
{
    auto w = std::make_shared<VXWorkspace>();
    w->identifier = base::makeUUIDString();
    w->name = name;
    for (const auto& layer : layers)
        if (auto l = std::dynamic_pointer_cast<VXImageLayer>(layer))
            w->filters.push_back(l->clone());
    return w;
}

std::vector<VXWorkspaceService::WorkspaceRef> VXWorkspaceService::loadFromBundleForRaw(bool isRaw, const ProcessorRef& processor)
{
    std::vector<WorkspaceRef> out;
    auto provider = VXIPEffectsProvider::sharedEffectsProvider();
    for (const auto& b : bundled(isRaw)) {
        auto w = std::make_shared<VXWorkspace>();
        w->identifier = b.identifier;
        w->name = b.name;
        w->isBuiltIn = true;
        for (const char* id : b.filters)
            if (auto f = provider->makeAdjustmentLayerWithIdentifier(id, isRaw, processor))
                w->filters.push_back(f);
        out.push_back(w);
    }
    return out;
}

std::vector<VXWorkspaceService::WorkspaceRef> VXWorkspaceService::loadFromLocaleForRaw(bool, const ProcessorRef&)
{
    std::vector<WorkspaceRef> out;
    const std::string folder = VXCoreStorage::workspacesDirectory();
    for (const auto& file : base::FileManager::contentsOfDirectory(folder)) {
        if (file == kDefaultsFile || file.size() <= 6 || file.compare(file.size() - 6, 6, kWorkspaceExtension) != 0)
            continue;
        std::string error;
        auto dict = base::PropertyList::fromFile(folder + "/" + file, &error);
        const std::string identifier = dict ? (*dict)["Identifier"].asString() : std::string();
        if (!dict || (*dict)["FormatVersion"].asInt() != kFormatVersion || identifier + kWorkspaceExtension != file
            || !(*dict)["Filters"].isArray()) {
            VXLogWarning("skipping the workspace ", file, ": ", error.empty() ? "malformed" : error);
            continue;
        }
        auto w = std::make_shared<VXWorkspace>();
        w->identifier = identifier;
        w->name = (*dict)["Name"].asString();
        bool ok = true;
        // All the workspace's filters, nested ones included, count against one layer's limit.
        size_t budget = VXKavoProcessor::kMaximumFilters;
        for (const auto& entry : (*dict)["Filters"].asArray()) {
            auto filter = VXImageLayer::fromState(entry, &error, budget);
            if (!filter) {
                ok = false;
                break;
            }
            w->filters.push_back(filter);
        }
        if (!ok) {
            VXLogWarning("skipping the workspace ", file, ": ", error);
            continue;
        }
        out.push_back(w);
    }
    std::sort(out.begin(), out.end(), [](const WorkspaceRef& a, const WorkspaceRef& b) {
        std::string la = a->name, lb = b->name;
        std::transform(la.begin(), la.end(), la.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        std::transform(lb.begin(), lb.end(), lb.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return la != lb ? la < lb : a->identifier < b->identifier;
    });
    return out;
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::loadDefaultWorkspaceForRaw(bool isRaw, const ProcessorRef& processor)
{
    const std::string id = storedDefault();
    if (id.empty())
        return nullptr;
    if (id == kEmptyWorkspaceIdentifier)
        return loadEmptyWorkspace();
    for (const auto& w : loadFromBundleForRaw(isRaw, processor))
        if (w->identifier == id)
            return w;
    for (const auto& w : loadFromLocaleForRaw(isRaw, processor))
        if (w->identifier == id)
            return w;
    return nullptr;
}

bool VXWorkspaceService::save(const WorkspaceRef& workspace)
{
    if (!workspace || workspace->isBuiltIn || isBundledIdentifier(workspace->identifier))
        return false;
    // The identifier becomes the file name: only the plain ones the service makes pass.
    std::string error;
    if (!VXCoreStorage::isAcceptableName(workspace->identifier, &error) || workspace->identifier == "Defaults") {
        VXLogError("save: the workspace identifier is refused: ", error);
        return false;
    }
    if (workspace->name.empty()) {
        VXLogError("save: a workspace needs a name");
        return false;
    }
    base::Value filters = base::Value::Array();
    for (const auto& f : workspace->filters) {
        auto filter = std::dynamic_pointer_cast<VXImageLayer>(f);
        if (!filter)
            continue;
        base::Value state = filter->stateDictionary();
        state.remove("Mask"); // a workspace holds settings, not painted pixels
        filters.append(std::move(state));
    }
    base::Value dict = base::Value::Dictionary();
    dict.set("FormatVersion", kFormatVersion);
    dict.set("Identifier", workspace->identifier);
    dict.set("Name", workspace->name);
    dict.set("Filters", std::move(filters));
    if (!base::FileManager::createDirectory(VXCoreStorage::workspacesDirectory(), true, &error)
        || !base::PropertyList::writeFile(dict, fileFor(workspace->identifier), base::PropertyList::Format::XML, &error)) {
        VXLogError("save: ", error);
        return false;
    }
    return true;
}

bool VXWorkspaceService::deleteWorkspace(const WorkspaceRef& workspace)
{
    if (!workspace || workspace->isBuiltIn || isBundledIdentifier(workspace->identifier)
        || !VXCoreStorage::isAcceptableName(workspace->identifier) || workspace->identifier == "Defaults")
        return false;
    std::string error;
    if (!base::FileManager::removeItem(fileFor(workspace->identifier), &error)) {
        VXLogError("delete: ", error);
        return false;
    }
    if (storedDefault() == workspace->identifier)
        saveDefaultWorkspaceByIdentifier({});
    return true;
}

bool VXWorkspaceService::rename(const WorkspaceRef& workspace, const std::string& newName)
{
    if (!workspace || workspace->isBuiltIn || newName.empty())
        return false;
    const std::string old = workspace->name;
    workspace->name = newName;
    if (!save(workspace)) {
        workspace->name = old;
        return false;
    }
    return true;
}

bool VXWorkspaceService::saveDefaultWorkspaceByIdentifier(const std::string& identifier)
{
    base::Value dict = base::Value::Dictionary();
    dict.set("FormatVersion", kFormatVersion);
    dict.set("DefaultWorkspaceIdentifier", identifier);
    std::string error;
    if (!base::FileManager::createDirectory(VXCoreStorage::workspacesDirectory(), true, &error)
        || !base::PropertyList::writeFile(dict, VXCoreStorage::workspacesDirectory() + "/" + kDefaultsFile,
                                          base::PropertyList::Format::XML, &error)) {
        VXLogError("saveDefaultWorkspaceByIdentifier: ", error);
        return false;
    }
    return true;
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::workspaceMatchingLayer(const LayerRef& layer, bool isRaw,
                                                                            const ProcessorRef& processor)
{
    if (!layer)
        return nullptr;
    std::vector<std::string> ids;
    for (const auto& f : layer->subLayers())
        ids.push_back(f->identifier());
    for (const auto& w : loadFromBundleForRaw(isRaw, processor))
        if (w->filterIdentifiers() == ids)
            return w;
    for (const auto& w : loadFromLocaleForRaw(isRaw, processor))
        if (w->filterIdentifiers() == ids)
            return w;
    if (ids.empty())
        return loadEmptyWorkspace();
    return nullptr;
}

bool VXWorkspaceService::showFolder()
{
    return VXFolderOpener::showFolder(VXCoreStorage::workspacesDirectory());
}
