#pragma once

// Whether the application is the one the user works in: the display tells when another
// application takes the keyboard and when this one gets it back.

#include <string>

namespace ui {

class Application;

// Posted with the application as object when its activity changes.
extern const std::string ApplicationDidBecomeActiveNotification;
extern const std::string ApplicationDidResignActiveNotification;

// Sets the application's activity and, when it changed, posts the matching notification.
void setApplicationActive(Application& application, bool active);

} // namespace ui
