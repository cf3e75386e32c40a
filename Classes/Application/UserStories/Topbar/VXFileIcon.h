#pragma once

#include "Image.h"

#include <string>

// The desktop's icon for a file: the icon theme's picture for the file's content type (as
// the file manager shows it), at the size asked. Empty when the theme has none.
namespace VXFileIcon {

gfx::Image iconForFile(const std::string& path, double pointSize, double backingScale = 2.0);
// Loads the desktop's file types and looks the file's up, which the first icon asked for
// would otherwise wait for. Safe on any thread.
void prepareForFile(const std::string& path);

} // namespace VXFileIcon
