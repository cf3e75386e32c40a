#pragma once

#include "Event.h"

namespace ui {

// What a key pressed in an open menu asks for.
enum class MenuKey { None, Up, Down, Left, Right, Choose, Cancel };

// The arrows, Return, Enter and Escape, by key code or by the characters they type. Space
// chooses too where spaceChooses; elsewhere it is None, as is every other key.
MenuKey menuKeyFor(const Event& event, bool spaceChooses);

} // namespace ui
