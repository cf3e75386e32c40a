#include "VXSharedBuild.h"

namespace {

bool& extensionBuildFlag()
{
    static bool extension = false;
    return extension;
}

} // namespace

bool VXSharedBuild::isExtensionBuild() { return extensionBuildFlag(); }

void VXSharedBuild::setExtensionBuild(bool extension) { extensionBuildFlag() = extension; }
