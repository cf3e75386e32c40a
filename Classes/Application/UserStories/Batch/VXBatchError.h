#pragma once

#include <cstdint>
#include <string>

// Domain of the batch run's own failures (codes below); failures the file system reports
// carry kVXBatchFileSystemErrorDomain and the system's text.
extern const std::string kVXBatchErrorDomain;           // "com.veltrix.batchprocessing"
extern const std::string kVXBatchFileSystemErrorDomain;

enum VXBatchErrorCode : int64_t {
    VXBatchErrorCodeCannotSave = 1, // "Image can't be saved to the chosen path"
    VXBatchErrorCodeCannotOpen = 2, // "Can't open image at selected path"
};

// Why one image of a batch run failed.
struct VXBatchError {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;

    // A batch error of code with its localized description.
    static VXBatchError withCode(VXBatchErrorCode code);
    static VXBatchError fileSystem(const std::string& message);
    // The image could be read only in part (its file is damaged or cut short): a failure
    // to open it, saying what the decoder found.
    static VXBatchError damagedImage(const std::string& detail);
};
