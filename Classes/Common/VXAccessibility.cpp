#include "VXAccessibility.h"

#include <utility>

namespace {

VXReduceTransparencyReporter& reporter()
{
    static VXReduceTransparencyReporter instance;
    return instance;
}

} // namespace

bool reduceTransparency()
{
    if (!reporter())
        return true;
    std::optional<bool> userAskedToReduce = reporter()();
    return !userAskedToReduce.value_or(false);
}

void setReduceTransparencyReporter(VXReduceTransparencyReporter newReporter)
{
    reporter() = std::move(newReporter);
}
