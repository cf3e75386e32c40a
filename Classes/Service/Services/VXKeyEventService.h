#pragma once

#include "Service/Services/VXUnicodeValues.h"
#include "Value.h"

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

class VXAppStateProtocol;
class VXMainModelProtocol;

// What the shortcut dispatcher announces; the object is the document's app state.
extern const std::string kVXKeyTABDidClickNotification;            // Tab: toggle the panels
extern const std::string VXKeySemicolonDidPressNotification;       // ";": compare
extern const std::string VXKeyBackslashDidPressNotification;       // "\": unedited image while held
extern const std::string VXKeyBackslashKeyUpNotification;          // "\" released (the window posts it)
extern const std::string VXKeyLeftOrRightArrowDidPressNotification; // kVXNotificationUserInfo: true for left
extern const std::string VXKeyUpOrDownArrowDidPressNotification;   // VXNotificationUserInfoNSEventKeyCode: 30 or 31
extern const std::string kVXNotificationUserInfo;                  // "kVXNotificationUserInfo"
extern const std::string VXNotificationUserInfoNSEventKeyCode;     // "VXNotificationUserInfoNSEventKeyCode"

// The one dispatcher of the editor's single-key and command-key shortcuts. It decides by
// character, modifiers and the document's current mode, and calls the document, its app
// state, engine processor or tool settings, starts a mode transit or posts a notification.
// A dispatcher is made for one key and holds its document weakly. A missing document, app
// state, processor or layer is skipped: every mode test is then false and nothing changes.
class VXKeyEventService {
public:
    // The entry point: only when the key window is the document's window (no window and no
    // document count as a match) and no text field is being edited there.
    static bool executeWithMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel, VXUnicodeValues values);
    // Whether the key may be pressed in image full screen without leaving it.
    static bool imageFullScreenAllowedUnicodeValues(VXUnicodeValues values);
    static const std::vector<VXUnicodeValues>& allowedUnicodeValues();

    explicit VXKeyEventService(const std::shared_ptr<VXMainModelProtocol>& mainModel);

    std::shared_ptr<VXMainModelProtocol> mainModel() const { return m_mainModel.lock(); }

    // Refuses everything while a progress sheet shows or during onboarding; otherwise the
    // row of the key decides (false for keys without a row).
    bool handlingUnicodeValues(VXUnicodeValues values);
    // False in transit, on the welcome screen and during onboarding; otherwise starts a
    // transit to the mode and answers true.
    bool switchToMode(unsigned mode);

    // One action per row of the shortcut table.
    bool tabKeyAction(VXUnicodeValues values);
    bool semicolonKeyAction(VXUnicodeValues values);
    bool backslashKeyAction(VXUnicodeValues values);
    bool slashKeyAction(VXUnicodeValues values);
    bool zoomInKeyAction(VXUnicodeValues values);
    bool zoomOutKeyAction(VXUnicodeValues values);
    bool fitToScreenKeyAction(VXUnicodeValues values);
    bool actualSizeKeyAction(VXUnicodeValues values);
    bool leftOrRightArrowKeyAction(VXUnicodeValues values);
    bool upOrDownArrowKeyAction(VXUnicodeValues values);
    bool brushSizeKeyAction(VXUnicodeValues values);
    bool rotateKeyAction(VXUnicodeValues values);
    bool batchProcessingKeyAction(VXUnicodeValues values);
    bool brushModeKeyAction(VXUnicodeValues values);
    bool cropModeKeyAction(VXUnicodeValues values);
    bool denoiseModeKeyAction(VXUnicodeValues values);
    bool eraseModeKeyAction(VXUnicodeValues values);
    bool imageFullScreenKeyAction(VXUnicodeValues values);
    bool gradientModeKeyAction(VXUnicodeValues values);
    bool mainModeKeyAction(VXUnicodeValues values);
    bool imageInfoKeyAction(VXUnicodeValues values);
    bool invertMaskKeyAction(VXUnicodeValues values);
    bool clippedPixelsKeyAction(VXUnicodeValues values);
    bool cloneAndStampModeKeyAction(VXUnicodeValues values);
    bool radialGradientModeKeyAction(VXUnicodeValues values);
    bool transformModeKeyAction(VXUnicodeValues values);
    bool undoKeyAction(VXUnicodeValues values);
    bool redoKeyAction(VXUnicodeValues values);

    // The zoom type sent when zooming further is not available: no zoom step. (The app
    // state takes its zoom type as an int.)
    static constexpr int kVXZoomTypeNone = 0x7fffffff;

    // What Command+"b" opens: the shared document controller's batch processing (set by
    // the application; nothing happens until then).
    static void setBatchProcessingHandler(std::function<void()> handler);
    // The Photos extension build: no image full screen, batch or invert-mask keys, and the
    // rotate keys are not refused for plug-in hosts.
    static void setExtensionBuild(bool extension);
    static bool isExtensionBuild();

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    // Whether the current mode is one of these; false without an app state.
    bool isCurrentMode(std::initializer_list<int> modes) const;
    // Posts with the app state as object; nothing without one.
    void post(const std::string& name, const base::Value& userInfo = {});
    bool isRefusedForPluginHost() const;

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
};
