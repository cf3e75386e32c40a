#pragma once

#include "Image.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Hands the host's picture to a new instance of Solvane and takes the edited picture back.
// The picture is written as a TIFF (with the host's EXIF block) into a private temporary
// folder, Solvane is started on it in plug-in mode, and the host's thread waits for that
// instance to end. A file left alone (not written again, same bytes) means the user
// cancelled; a file written again holds the edited picture, even with the same bytes. The folder and its files are removed before the hand-over
// returns.
//
// Where a display can be opened, the wait is a small modal window with a status line and a
// Cancel button; Solvane is started inside that modal run, and the run ends when that
// instance ends or the user cancels. Without a display the host's thread simply waits for
// the instance. However the wait ends, an instance still running is asked to end, and one
// whose host ends (even killed outright) is asked to end too. The host's own handling of
// termination signals stays in force while the waiting window is up.
namespace ui {
class Control;
class Window;
}

class VXFilterController {
public:
    struct Request {
        gfx::Image image;
        std::vector<uint8_t> iccProfile;
        double dpi = 72;
        std::string statePath;
        bool showDialog = true;
        std::optional<std::string> title;
        std::vector<uint8_t> exif;
        std::string hostProcessName;
    };

    enum class Outcome { Edited, Cancelled, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        gfx::Image image;
        std::vector<uint8_t> iccProfile;
    };

    // "SOLVANE": the window title and the name in messages.
    static std::string appName();
    // "com.veltrix.solvaneQE".
    static std::string applicationIdentifier();

    // "-VXElementsPluginOwner" when the host's name contains "Elements", else "-VXPhotoshopPluginOwner".
    static std::string pluginOwnerArg(const std::string& hostProcessName);
    // The arguments Solvane is started with, after the image path.
    static std::vector<std::string> launchArguments(const std::string& imagePath, const Request& request);

    // Writes a one-image TIFF (16 bits per sample for deeper pictures) through a temporary
    // file in the same folder.
    static bool saveImage(const gfx::Image& image, const std::string& path, double dpi,
                          const std::vector<uint8_t>& iccProfile);
    // Puts the EXIF block (TIFF structured) into the file, without its orientation entries.
    // A metadata failure is logged and answers false; the file stays as it was written.
    static bool addExifFromData(const std::vector<uint8_t>& exif, const std::string& path);

    // "Plugin started..." with Solvane's dialog, "Plugin started in automatic mode..." without.
    static std::string statusLine(bool showDialog);
    // The waiting window, titled appName(): the status line (a text field with tag 1) and a
    // Cancel button (identifier "cancel") that calls onCancel.
    static std::shared_ptr<ui::Window> makeWaitingWindow(bool showDialog, std::function<void()> onCancel);
    // The first control with the tag among the descendants of the window's content view,
    // depth first, a view before its subviews (the content view itself is not looked at).
    static std::shared_ptr<ui::Control> controlWithTag(const ui::Window& window, int64_t tag);

    // Ends the waiting window's modal run with code once Solvane has ended or the user
    // cancelled. Modal windows opened above it (an alert of the host) end first, without an
    // answer: otherwise only the top one would end and the wait would go on.
    static void endWaitingRun(const std::shared_ptr<ui::Window>& waiting, int code);

    static Result newFilteredImage(const Request& request);
};
