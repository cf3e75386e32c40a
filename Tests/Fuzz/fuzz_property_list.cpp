// Reads arbitrary bytes as a property list; whatever reads must write and read back.
#include "PropertyList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using base::PropertyList;
    auto value = PropertyList::fromData(data, size);
    if (!value) return 0;
    for (auto format : {PropertyList::Format::Binary, PropertyList::Format::XML}) {
        auto written = PropertyList::toData(*value, format);
        if (written && !PropertyList::fromData(*written)) std::abort(); // we wrote what we cannot read
    }
    return 0;
}
