#pragma once

#include <functional>

// Runs block at once with implicit layer animations off. The UI layer installs how that is
// done (a layer-tree transaction with animations disabled) through the runner below; until
// one is installed the block simply runs.
void VXRunNoAnimationBlock(const std::function<void()>& block);

// runner(block) must run block synchronously, once, with implicit animations off.
using VXNoAnimationRunner = std::function<void(const std::function<void()>& block)>;
void VXSetNoAnimationRunner(VXNoAnimationRunner runner);
