#pragma once

#include "Application.h"
#include "Document/DocumentController.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// The application's shared document controller and its delegate: launch, the default
// settings, how files reach documents, the open panel with its remembered folder, the
// quit question and the File menu's validation.
class VXDocumentController : public ui::DocumentController, public ui::ApplicationDelegate {
public:
    static constexpr const char* kLastSavedFileDirectoryKey = "VXLastSavedFileDirectory";
    static constexpr const char* kOpenDocumentDirURLKey = "VXOpenDocumentDirURL";

    VXDocumentController();
    ~VXDocumentController() override;

    // The shared controller when it is this class, else null.
    static std::shared_ptr<VXDocumentController> sharedController();

    // Folder of the last save or export (user default "VXLastSavedFileDirectory").
    std::string lastSavedFileDirectoryURL();
    void setLastSavedFileDirectoryURL(const std::string& folder);

private:
    std::string m_lastSavedFileDirectoryURL;
};
