#include "VXRunNoAnimationBlock.h"

#include "Transaction.h"

void VXRunNoAnimationBlock(const std::function<void()>& block)
{
    if (!block)
        return;
    ui::Transaction::performWithoutAnimation(block);
}
