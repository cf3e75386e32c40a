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
    // The filters' catalogue identifiers, in order.
    std::vector<std::string> filterIdentifiers() const;
};

// Workspaces (class operations): bundled ones for raw and other pictures, the user's own
// (files in the container folder's Workspaces folder, see FORMATS.md), the empty one
// (identifier "empty") and the default, recorded by identifier.
class VXWorkspaceService {
public:
    using WorkspaceRef = std::shared_ptr<VXWorkspace>;
    using ProcessorRef = std::shared_ptr<VXImageProcessorProtocol>;
    using LayerRef = std::shared_ptr<VXImageLayerProtocol>;

    static constexpr const char* kEmptyWorkspaceIdentifier = "empty";

    static WorkspaceRef loadEmptyWorkspace();
    // A new user workspace (not stored until save) holding copies of the filters.
    static WorkspaceRef createWithName(const std::string& name, const std::vector<LayerRef>& layers);
    static std::vector<WorkspaceRef> loadFromBundleForRaw(bool isRaw, const ProcessorRef& processor);
    // The user's workspaces, read afresh at each call, by name.
    static std::vector<WorkspaceRef> loadFromLocaleForRaw(bool isRaw, const ProcessorRef& processor);
    // The workspace recorded as default (built-in, user's or "empty"); nullptr when none
    // is recorded or it no longer exists.
    static WorkspaceRef loadDefaultWorkspaceForRaw(bool isRaw, const ProcessorRef& processor);
    // Stores a user workspace (new or changed); built-in ones are refused.
    static bool save(const WorkspaceRef& workspace);
    // Named "delete" by its callers; a C++ keyword, so it carries the class's word.
    static bool deleteWorkspace(const WorkspaceRef& workspace);
    // Shows the user's workspaces folder in the desktop's file manager.
    static bool showFolder();
    static bool rename(const WorkspaceRef& workspace, const std::string& newName);
    // Records the default; an empty identifier records none.
    static bool saveDefaultWorkspaceByIdentifier(const std::string& identifier);
    // The first workspace (bundled, then the user's, then the empty one) whose filters
    // have the layer's filter identifiers in the same order; nullptr when none has.
    static WorkspaceRef workspaceMatchingLayer(const LayerRef& layer, bool isRaw, const ProcessorRef& processor);
};
