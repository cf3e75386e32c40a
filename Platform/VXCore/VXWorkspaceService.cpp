#include "VXWorkspaceService.h"

#include "UUID.h"
#include "VXCoreSupport.h"
#include "VXImageLayer.h"

VXWorkspaceService::WorkspaceRef VXWorkspaceService::loadEmptyWorkspace()
{
    auto w = std::make_shared<VXWorkspace>();
    w->identifier = "empty";
    w->name = "Empty";
    w->isBuiltIn = true;
    return w;
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::createWithName(
    const std::string& name, const std::vector<std::shared_ptr<VXImageLayerProtocol>>& layers)
{
    auto w = std::make_shared<VXWorkspace>();
    w->identifier = base::makeUUIDString();
    w->name = name;
    for (const auto& layer : layers)
        if (auto l = std::dynamic_pointer_cast<VXImageLayer>(layer))
            w->filters.push_back(l->clone());
    return w;
}

std::vector<VXWorkspaceService::WorkspaceRef> VXWorkspaceService::loadFromBundleForRaw(bool, const ProcessorRef&)
{
    vxcore::unavailable("Stored workspaces");
    return {};
}

std::vector<VXWorkspaceService::WorkspaceRef> VXWorkspaceService::loadFromLocaleForRaw(bool, const ProcessorRef&)
{
    vxcore::unavailable("Stored workspaces");
    return {};
}

VXWorkspaceService::WorkspaceRef VXWorkspaceService::loadDefaultWorkspaceForRaw(bool, const ProcessorRef&)
{
    vxcore::unavailable("Stored workspaces");
    return nullptr;
}

bool VXWorkspaceService::save(const WorkspaceRef&) { return vxcore::unavailable("Stored workspaces"); }
bool VXWorkspaceService::deleteWorkspace(const WorkspaceRef&) { return vxcore::unavailable("Stored workspaces"); }
bool VXWorkspaceService::saveDefaultWorkspaceByIdentifier(const std::string&) { return vxcore::unavailable("Stored workspaces"); }
