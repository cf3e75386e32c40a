#pragma once

#include "Image.h"

#include <string>

// The desktop's icon for a file: the icon theme's picture for the file's content type (as
// the file manager shows it), at the size asked. Empty when the theme has none.
namespace VXFileIcon {

gfx::Image iconForFile(const std::string& path, double pointSize, double backingScale = 2.0);

} // namespace VXFileIcon
