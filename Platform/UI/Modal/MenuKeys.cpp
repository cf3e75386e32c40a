#include "MenuKeys.h"

#include <string>

namespace ui {

MenuKey menuKeyFor(const Event& event, bool spaceChooses)
{
    switch (event.keyCode()) {
    case 126: return MenuKey::Up;
    case 125: return MenuKey::Down;
    case 123: return MenuKey::Left;
    case 124: return MenuKey::Right;
    case 36:
    case 76: return MenuKey::Choose;
    case 49:
        if (spaceChooses)
            return MenuKey::Choose;
        break;
    case 53: return MenuKey::Cancel;
    default: break;
    }
    const std::string& c = event.charactersIgnoringModifiers();
    if (c == "\xEF\x9C\x80") return MenuKey::Up;
    if (c == "\xEF\x9C\x81") return MenuKey::Down;
    if (c == "\xEF\x9C\x82") return MenuKey::Left;
    if (c == "\xEF\x9C\x83") return MenuKey::Right;
    if (c == "\r" || c == "\x03" || (spaceChooses && c == " ")) return MenuKey::Choose;
    if (c == "\x1b") return MenuKey::Cancel;
    return MenuKey::None;
}

} // namespace ui
