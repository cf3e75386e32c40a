#pragma once

#include <string>

// Posted by the application just before it terminates.
extern const std::string kVXApplicationWillTerminateNotification;

// Identity of the application and of the container it shares with its extension.
class VXServiceUtils {
public:
    // The prefix of the shared container's identifier; the application and its Photos
    // extension join it with the application's bundle identifier.
    static std::string containerIdentifier();
    // The application's name as users see it: the main bundle's CFBundleName, else "Solvane".
    static std::string applicationName();
};
