#pragma once

#include "Object.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Window;
}

// The host's edit plug-in interface, declared here as far as this plug-in calls and answers
// it. The host owns the manager objects; the plug-in reaches the edit manager through the
// API manager it is created with.

// The protocol name under which the API manager answers the edit manager.
inline const std::string kApertureEditManagerProtocol = "ApertureEditManager";
// Keys of an editable version's entry.
inline const std::string kExportKeyUniqueID = "kExportKeyUniqueID";
inline const std::string kExportKeyReferencedMasterPath = "kExportKeyReferencedMasterPath";

// The host's edit manager: the versions the user selected, their editable copies, and the
// end of the edit session.
class ApertureEditManager : public base::Object {
public:
    using VersionEntry = std::map<std::string, std::string>;

    virtual std::vector<std::string> selectedVersionIds() = 0;
    virtual std::vector<VersionEntry> editableVersionsOfVersions(const std::vector<std::string>& versionIds,
                                                                 bool stackWithOriginal) = 0;
    virtual std::string pathOfEditableFileForVersion(const std::string& versionUniqueID) = 0;
    virtual void endEditSession() = 0;
    virtual void cancelEditSession() = 0;
};

// The host's API manager: hands out the host's interfaces by protocol name.
class ApertureAPIManager : public base::Object {
public:
    virtual std::shared_ptr<base::Object> apiForProtocol(const std::string& protocolName) = 0;
};

// What the host calls on an edit plug-in.
class ApertureEditPlugIn : public base::Object {
public:
    virtual void beginEditSession() = 0;
    virtual std::shared_ptr<ui::Window> editWindow() = 0;
    virtual void editManagerDidImportImageAtPath(ApertureEditManager& editManager, const std::string& path,
                                                 const std::string& versionUniqueID) = 0;
    virtual void editManagerDidNotImportImageAtPath(ApertureEditManager& editManager, const std::string& path,
                                                    const std::string& error) = 0;
};
