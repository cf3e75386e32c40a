#pragma once

// Which of the two builds of the editor this process is: the application, or the editing
// extension that runs for the system's photo library. The shared classes take some
// decisions by it; the extension's controller sets it before any window opens.
class VXSharedBuild {
public:
    static bool isExtensionBuild();
    static void setExtensionBuild(bool extension);
};
