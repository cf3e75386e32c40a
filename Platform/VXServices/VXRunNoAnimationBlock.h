#pragma once

#include <functional>

// Runs block at once, inside a layer-tree transaction with implicit animations off: layer
// changes made by the block take effect without animating.
void VXRunNoAnimationBlock(const std::function<void()>& block);
