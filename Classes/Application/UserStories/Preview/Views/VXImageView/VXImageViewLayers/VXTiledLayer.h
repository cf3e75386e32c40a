#pragma once

#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXAbstractImageLayer.h"

// The base of the canvas's two image layers, whose pixels the image view draws on demand as
// their drawing delegate. Adding an animation announces "animationKeys" (the layer does that
// for every layer); contents never fade.
class VXTiledLayer : public VXAbstractImageLayer {
public:
    static double fadeDuration() { return 0; }
};
