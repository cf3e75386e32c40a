#include "VXBatchError.h"

#include "VXSLocalization.h"

const std::string kVXBatchErrorDomain = "com.veltrix.batchprocessing";
const std::string kVXBatchFileSystemErrorDomain = "file system";

VXBatchError VXBatchError::withCode(VXBatchErrorCode code)
{
    const char* text = code == VXBatchErrorCodeCannotSave ? "Image can't be saved to the chosen path"
                                                          : "Can't open image at selected path";
    return { kVXBatchErrorDomain, code, VXSLocalization::localizedStringForKey(text) };
}

VXBatchError VXBatchError::damagedImage(const std::string& detail)
{
    return { kVXBatchErrorDomain, VXBatchErrorCodeCannotOpen,
             VXSLocalization::stringWithFormat(
                 VXSLocalization::localizedStringForKey("The image is damaged or incomplete (%@)."), { detail }) };
}

VXBatchError VXBatchError::fileSystem(const std::string& message)
{
    return { kVXBatchFileSystemErrorDomain, 0, message };
}
