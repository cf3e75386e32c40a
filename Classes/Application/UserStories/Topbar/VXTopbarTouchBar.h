#pragma once

#include <string>

// Buttons of the touch bar that the top bar follows (object: the app state, userInfo
// "flag": the button's new state), posted by VXTouchBarController.
extern const std::string kVXTouchBarQuickPreviewNotification;
extern const std::string kVXTouchBarShowPresetsNotification;
extern const std::string kVXTouchBarShowAdjustersNotification;
