#pragma once

#include "Image.h"

#include <functional>
#include <string>
#include <vector>

// Sibling applications an image can be sent to, by their menu item tags.
enum VXExportToID : int {
    VXExportToHalcyon2017 = 1301,
    VXExportToVividor = 1302,
    VXExportToPrismatica = 1303,
    VXExportToClarion = 1304,
    VXExportToQuietus = 1305,
    VXExportToChromis = 1306,
    VXExportToMendix = 1307,
};

// Posted on the default centre when refreshMenus has run.
extern const std::string kVXShareManagerDidRefreshMenusNotification;

// The share targets and the menu icons of the export-to-application items.
class VXShareManager {
public:
    // Prepared items (file paths) handed to a target's handler.
    using CompletionHandler = std::function<void(const std::vector<std::string>& items)>;

    struct Sharing {
        std::string identifier;
        std::string title;
        std::string menuImageName;
        std::string shareViewImageName;
        CompletionHandler handler;
    };

    // The named image of an export-to-application item ("export_to_<product>"); empty for an
    // identifier outside 1301 to 1307.
    static std::string imageNameForExportToID(int exportToID);
    // That image at menu size (16 x 16 points); an empty image for an unknown identifier.
    static gfx::Image imageForExportToID(int exportToID, double backingScale = 1.0);

    // Offers a target in the share menus; registering an identifier again replaces it.
    static void addSharingWithIdentifier(const std::string& identifier, const std::string& title,
                                         const std::string& menuImageName, const std::string& shareViewImageName,
                                         CompletionHandler completionHandler);
    static std::vector<Sharing> sharings();
    // Calls the target's handler with the prepared items; false for an unknown identifier.
    static bool shareItems(const std::string& identifier, const std::vector<std::string>& items);
    // The title of a registered target, or an empty string.
    static std::string titleForSharingObject(const std::string& identifier);
    // No system mail application is integrated here.
    static bool isDefaultMailApp() { return false; }

    // Rebuilds the share menus from the registered targets and tells observers.
    static void refreshMenus();
    static void removeAllSharingsForTesting();
};
