#pragma once

#include <string>

// What the app state announces. The object is the app state unless noted; the text of
// each name equals the constant's name.

// Mode transit. The start, steps 2 to 6 and kVXForceShowSubbar carry kVXFromMode,
// kVXCurrentMode and kVXToMode (unsigned numbers); the change check carries only
// kVXApplyMode (boolean: apply the running tool's changes).
extern const std::string kVXTransitStartNotification;
extern const std::string kVXTransitChangeCheckNotification;
extern const std::string kVXTransitPreEscapeNotification;
extern const std::string kVXTransitPostEscapeNotification;
extern const std::string kVXTransitPreEnterNotification;
extern const std::string kVXTransitPostEnterNotification;
extern const std::string kVXTransitEndNotification;
// A cancelled transit went back to its source mode; the option bar must show again.
extern const std::string kVXForceShowSubbar;
extern const std::string kVXFromMode;
extern const std::string kVXCurrentMode;
extern const std::string kVXToMode;
extern const std::string kVXApplyMode;

// View state (no userInfo unless noted).
extern const std::string kVXAnimatingStatusDidChange;
extern const std::string kVXImageFullScreenDidChangeNotification;
extern const std::string kVXAppStateShowInfoChangeNotification;
extern const std::string kVXPreviewDidSelectedZoomNotification;   // kVXZoomTypeKey [, kVXZoomAnimatedKey]
extern const std::string kVXTopbarCompareNotification;            // kVXCompareFlagKey
extern const std::string kVXTopbarQuickCompareNotification;       // kVXCompareFlagKey

// Panels and tool bar.
extern const std::string kVXToolbarUpdateNotification;            // histogram or layers shown or hidden
extern const std::string kVXToolbarEffectControllerNotification;  // kVXStatusKey
extern const std::string kVXToolbarCreateNewPresetNotification;
extern const std::string kVXToolbarFocusAreaAppearanceNotification;      // the caller's dictionary
extern const std::string kVXToolbarFocusAreaRegionDidChangeNotification; // the caller's dictionary
extern const std::string kVXTopbarPresetsVisibleChangeStateNotification;   // kVXStatusKey
extern const std::string kVXTopbarAdjustersVisibleChangeStateNotification; // kVXStatusKey
extern const std::string VXPresetsShowGroupsPopoverNotification;  // after leaving onboarding with a level

// Clipping display: kVXColdPixelsShownKey and/or kVXHotPixelsShownKey.
extern const std::string kVXClippedPixelsModeDidChangeNotification;

// Canvas (posted on the main thread).
extern const std::string kVXWorkingProcessorDidChange;
// The erase tool applied an erase on its working copy (object: the app state).
extern const std::string kVXErasingDidEndNotification;
extern const std::string kVXGradientEffectOrientationControlOffNotification; // object: the previous effect
extern const std::string kVXGradientEffectOrientationControlOnNotification;  // object: the new effect
extern const std::string kVXPreviewConfigureOriginalImageNotification;      // kVXOriginalImageKey
extern const std::string VXCroppedLowResShouldBeUpdatedNotification;

// Gradient tool buttons: kVXMaskModeKey.
extern const std::string kVXMaskChangeModeNotification;             // 0 add, 1 subtract
extern const std::string kVXRadialGradientToolDidInvertNotification; // 1

// userInfo keys of the notifications above.
extern const std::string kVXZoomTypeKey;        // "type": number
extern const std::string kVXZoomAnimatedKey;    // "animated": boolean
extern const std::string kVXCompareFlagKey;     // "flag": boolean shown
extern const std::string kVXStatusKey;          // "status": boolean
extern const std::string kVXColdPixelsShownKey; // "coldPixelsShown": boolean
extern const std::string kVXHotPixelsShownKey;  // "hotPixelsShown": boolean
extern const std::string kVXOriginalImageKey;   // "image": the engine image
extern const std::string kVXMaskModeKey;        // "Mode": number
