// Reads arbitrary bytes as an archived set of batch options; what reads must archive again.
#include "VXBatchOptions.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    auto options = VXBatchOptions::unarchive(base::Value::Data(data, data + size));
    if (!options) return 0;
    auto again = options->archivedData();
    if (again && !VXBatchOptions::unarchive(*again)) std::abort(); // archived what cannot be read back
    return 0;
}
