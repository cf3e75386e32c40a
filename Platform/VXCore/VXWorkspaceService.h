#pragma once

#include "Object.h"

#include <memory>
#include <string>
#include <vector>

class VXImageLayerProtocol;
class VXImageProcessorProtocol;

// A named set of filters a layer can take on at once.
class VXWorkspace : public base::Object {
public:
    std::string identifier;
    std::string name;
    bool isBuiltIn = false;
    // Filter templates: applying the workspace puts copies of these on the layer.
    std::vector<std::shared_ptr<VXImageLayerProtocol>> filters;
};

// Stored workspaces (class operations). The empty workspace and making a workspace from
// filters work; stored built-in and user workspaces are not available in this engine build
// yet (those operations log once and answer nothing or false).
class VXWorkspaceService {
public:
    using WorkspaceRef = std::shared_ptr<VXWorkspace>;
    using ProcessorRef = std::shared_ptr<VXImageProcessorProtocol>;

    static WorkspaceRef loadEmptyWorkspace();
    static WorkspaceRef createWithName(const std::string& name,
                                       const std::vector<std::shared_ptr<VXImageLayerProtocol>>& layers);
    static std::vector<WorkspaceRef> loadFromBundleForRaw(bool isRaw, const ProcessorRef& processor);
    static std::vector<WorkspaceRef> loadFromLocaleForRaw(bool isRaw, const ProcessorRef& processor);
    static WorkspaceRef loadDefaultWorkspaceForRaw(bool isRaw, const ProcessorRef& processor);
    static bool save(const WorkspaceRef& workspace);
    // Named "delete" by its callers; a C++ keyword, so it carries the class's word.
    static bool deleteWorkspace(const WorkspaceRef& workspace);
    static bool saveDefaultWorkspaceByIdentifier(const std::string& identifier);
};
