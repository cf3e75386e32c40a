#pragma once

#include "Modal/Menu.h"
#include "Modal/MenuItem.h"
#include "VXSuperMenuItemSettings.h"
#include "VXSuperMenuSettings.h"
#include "View.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXSuperPopoverController;
class VXSuperMenu;
class VXSuperMenuItem;
class VXSingleSliderPopoverController;

// A tool setting's range: minimum, maximum and default.
struct VXValueRange {
    int64_t minimum = 0;
    int64_t maximum = 0;
    int64_t defaultValue = 0;
};

// The small decisions many panels make the same way: the shared alert's texts, popover and
// menu styles, the single-slider popover, resource paths, a linear mapping, analytics
// events, the raw-file test, the custom-texture chooser and menu and link helpers.
// No instances, no state.
class QWCommon {
public:
    QWCommon() = delete;

    // --- The shared alert. Type 0: image smaller than 50 pixels on a side. Any other type
    // has no text (empty).
    static constexpr unsigned kVXAlertTypeImageTooSmall = 0;
    static std::string messageTextForAlertType(unsigned type);
    static std::string informativeTextForAlertType(unsigned type);

    // --- Popover and menu styles. Each call makes a fresh settings object.
    static std::shared_ptr<VXSuperMenuSettings> popoverWithDarkStyleSettings();
    static void setupPopoverController(const std::shared_ptr<VXSuperPopoverController>& controller);
    static void setupMenuWithBrightStyle(const std::shared_ptr<VXSuperMenu>& menu);
    static void setupMenuItemWithBrightStyle(const std::shared_ptr<VXSuperMenuItem>& item);
    static std::shared_ptr<VXSuperMenuItemSettings> menuItemSettingsWithBrightStyle();
    // The dark popover is translucent exactly when the workspace's reduceTransparency()
    // (Common/VXAccessibility.h) allows translucent surfaces.

    // --- The single-slider popover under sender (below it, arrow up to the sender).
    // Returns the slider controller, through which the caller updates the value later.
    static constexpr double kSingleSliderPopoverWidth = 162;
    static std::shared_ptr<VXSingleSliderPopoverController> createAndPresentSingleSliderPopover(
        const ui::ViewPtr& sender, VXValueRange values, double initialValue, bool arrowCursorEnabled, double width,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);
    static std::shared_ptr<VXSingleSliderPopoverController> createAndPresentSingleSliderPopover(
        const ui::ViewPtr& sender, VXValueRange values, double initialValue, bool arrowCursorEnabled,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);
    // createAndPresentSingleSliderPopover:sliderValues:initialValue:width:... (joined with
    // the next keyword: the bool/double forms would otherwise collide through conversions).
    static std::shared_ptr<VXSingleSliderPopoverController> createAndPresentSingleSliderPopoverWidth(
        const ui::ViewPtr& sender, VXValueRange values, double initialValue, double width,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);
    static std::shared_ptr<VXSingleSliderPopoverController> createAndPresentSingleSliderPopover(
        const ui::ViewPtr& sender, VXValueRange values, double initialValue,
        std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock);

    // --- Plug-ins menu: offered unless the application runs as a host's plug-in.
    static bool pluginsMenuAvailable();

    // --- Paths beside the application.
    static std::string tiffHelperLaunchPath();
    static std::string sampleImageFolderPath();

    // --- Linear mapping. Equal old bounds are outside the domain.
    static double slopeWithOldMin(double oldMin, double oldMax, double newMin, double newMax);
    static double mapValue(double value, double slope, double oldMin, double newMin);
    static double mappedValue(double value, double oldMin, double oldMax, double newMin, double newMax);

    // --- Analytics: dictionaries of "screen", "category", "action", "label" (a missing
    // one is "") and "value" (always 0).
    static void configureAnalytics();
    static void sendGAEventWithScreen(const std::optional<std::string>& screen,
                                      const std::optional<std::string>& category,
                                      const std::optional<std::string>& action,
                                      const std::optional<std::string>& label);
    static void sendLoadImageGAEventWithAction(const std::optional<std::string>& action,
                                               const std::optional<std::string>& label);
    static void sendOnboardingGAEventWithAction(const std::optional<std::string>& action,
                                                const std::optional<std::string>& label);
    static void sendEditImageGAEventWithCategory(const std::optional<std::string>& category,
                                                 const std::optional<std::string>& action,
                                                 const std::optional<std::string>& label);
    static void sendEditImageGAEventExportWithLabel(const std::optional<std::string>& label);
    static void sendEditImageGAEventBatchProcessed(bool processed);
    // Sends nothing for a mode without a tool name.
    static void sendEditImageGAEventToolsForMode(int mode, bool applied);
    static void sendEditImageGAEventEditPanelWithAction(const std::optional<std::string>& action,
                                                        const std::optional<std::string>& label);
    static void sendEditImageGAEventEditPanelForResetFilters();
    static void sendEditImageGAEventEditPanelForRemoveFilter(const std::optional<std::string>& label);
    static void sendEditImageGAEventEditPanelForFilterBlendSelected(const std::optional<std::string>& label);
    static void sendEditImageGAEventEditPanelForLayerBlendSelected(const std::optional<std::string>& label);
    static void sendEditImageGAEventEditPanelForLayerAdded(const std::optional<std::string>& label);
    static void sendEditImageGAEventEditPanelForRemoveLayer();
    static std::optional<std::string> toolNameForGAEventWhenMode(int mode);

    // --- Other operations.
    // User-defaults key of the folder the texture chooser starts in.
    static constexpr const char* kVXCustomTextureDirURLKey = "VXCustomTextureDirURL";
    // Modal open panel for one image file; the chosen path, also kept as the next starting
    // point. Nothing on cancel.
    static std::optional<std::string> selectCustomTexture();
    // The extensions the texture chooser allows: the document's "ImageType" extensions.
    // The document class provides them through this seam; none set means every type.
    static void setImageTypeExtensionsProvider(std::function<std::vector<std::string>()> provider);

    static std::string applicationName();
    // True when the file's image type identifier contains "raw"; unreadable files are not raw.
    static bool isRawImage(const std::string& path);
    // The main menu's item above item (the top-level menu holding it), or null.
    static ui::MenuItemPtr rootMenuItemForMenuItem(const ui::MenuItemPtr& item);

    // Opens an http, https or mailto link with the desktop's URL handler (xdg-open);
    // anything else does nothing.
    static void openLink(const std::string& text);
    // Whether text makes a URL: a scheme, ':' and no blanks or control characters.
    static bool isValidLink(const std::string& text);
    // A well-formed http or https link with a host, or a mailto link with an address.
    static bool isOpenableLink(const std::string& text);
    // The command openLink runs for text ({"xdg-open", text}); empty when it opens nothing.
    static std::vector<std::string> linkOpenerArguments(const std::string& text);
    // Replaces the desktop's URL handler (tests); an empty function restores it.
    static void setLinkOpener(std::function<void(const std::string& url)> opener);
};
