// The plug-in host program: runs one sibling plug-in in a process of its own (see
// VXPSPluginLauncher.h).

#include "VXPSPluginLauncher.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return VXPSPluginLauncher::hostProgramMain(std::vector<std::string>(argv + 1, argv + argc));
}
