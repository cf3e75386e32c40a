#pragma once

#include <string>
#include <vector>

// The output types a batch run or an export can write, in the order they are offered.
class VXBatchProcessing {
public:
    // Type identifiers ("public.jpeg", ...) the image writer supports.
    static std::vector<std::string> saveTypes();
    // The readable name of each type, in the same order; an unknown type reads as itself.
    static std::vector<std::string> readableSaveTypesForSaveTypes(const std::vector<std::string>& types);
    // "jpg", "tif", ...; empty for an unknown type.
    static std::string preferredFileNameExtensionForType(const std::string& type);
};
