#include "Application/DocumentController/VXDocumentController.h"

#include "UserDefaults.h"

VXDocumentController::VXDocumentController() = default;
VXDocumentController::~VXDocumentController() = default;

std::shared_ptr<VXDocumentController> VXDocumentController::sharedController()
{
    return std::dynamic_pointer_cast<VXDocumentController>(ui::DocumentController::shared());
}

std::string VXDocumentController::lastSavedFileDirectoryURL()
{
    if (m_lastSavedFileDirectoryURL.empty())
        m_lastSavedFileDirectoryURL = base::UserDefaults::standard().stringForKey(kLastSavedFileDirectoryKey);
    return m_lastSavedFileDirectoryURL;
}

void VXDocumentController::setLastSavedFileDirectoryURL(const std::string& folder)
{
    if (folder == m_lastSavedFileDirectoryURL)
        return;
    m_lastSavedFileDirectoryURL = folder;
    auto& defaults = base::UserDefaults::standard();
    if (folder.empty())
        defaults.removeObjectForKey(kLastSavedFileDirectoryKey);
    else
        defaults.setString(folder, kLastSavedFileDirectoryKey);
}
