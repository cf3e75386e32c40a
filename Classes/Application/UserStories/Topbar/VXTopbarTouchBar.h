#pragma once

#include <string>

// Buttons of the touch bar that the top bar follows (object: the app state, userInfo
// "flag": the button's new state). This platform has no touch bar, so nothing posts them
// yet; the top bar's handlers are the seam a touch bar would use.
extern const std::string kVXTouchBarQuickPreviewNotification;
extern const std::string kVXTouchBarShowPresetsNotification;
extern const std::string kVXTouchBarShowAdjustersNotification;
