#pragma once

#include <functional>
#include <optional>

// Whether translucent, blurred surfaces MAY be drawn — despite the name, true means "draw
// them": true unless the desktop reports that the user asked to reduce transparency, and
// true as well when the desktop cannot report that setting. (Systems too old for blurred
// surfaces would answer false; every system this runs on is new enough.) The dark popover
// style and the blur view decide with it.
bool reduceTransparency();

// What the desktop reports about the user's wish to reduce transparency: true when the
// user asked for it, nothing when the desktop cannot tell. Without a reporter (the default)
// the desktop cannot tell. Tests and desktop integrations install one; an empty function
// removes it.
using VXReduceTransparencyReporter = std::function<std::optional<bool>()>;
void setReduceTransparencyReporter(VXReduceTransparencyReporter reporter);
