#pragma once

#include <functional>
#include <string>
#include <vector>

// The desktop's own ways to share a file: a mail message with the file attached, composed
// by the user's mail program through xdg-email (started with an argument vector, never a
// shell), and the desktop portal's e-mail composer where a portal answers on the session
// bus. Main thread only.
class VXSharingService {
public:
    // The mail compose service (its files are JPEG).
    static const std::string NameComposeEmail;
    // The desktop portal's composer; offered only where the portal answers.
    static const std::string NamePortalComposeEmail;

    // The services this desktop offers, Mail first.
    static std::vector<std::string> availableServiceNames();
    static std::string titleForServiceName(const std::string& name);
    static bool isMailAvailable();
    static bool isPortalAvailable();

    // xdg-email's arguments: the subject and each file as an attachment.
    static std::vector<std::string> mailArguments(const std::string& subject, const std::vector<std::string>& files);

    // Hands the files to the service. completion(succeeded, error) runs once on the main
    // loop when the share has ended (the mail program took the files, or the portal
    // answered); the files may be removed then.
    using Completion = std::function<void(bool succeeded, const std::string& error)>;
    static void perform(const std::string& name, const std::string& subject, const std::vector<std::string>& files,
                        Completion completion);

    // Replaces the portal probe (tests); an empty function restores the session-bus probe.
    static void setPortalProbe(std::function<bool()> probe);
};
