// The loadable bundle's entry point; the host finds it through the bundle's Info.plist.
#include "VXApertureEditPlugin.h"

// Keeps the entry exported from the module.
extern "C" __attribute__((visibility("default"))) void* SolvaneApertureEditPrincipalClass()
{
    return reinterpret_cast<void*>(&SolvaneApertureEditCreatePlugIn);
}
