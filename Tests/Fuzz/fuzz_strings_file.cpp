// Parses arbitrary bytes as a strings table and fills every entry as a format.
#include "VXSLocalization.h"
#include "VXSStringsFile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<VXSFormatArgument> arguments{"text", 42, -1.5, 1e300, 7};
    (void)VXSLocalization::stringWithFormat(text, arguments);
    auto table = VXSStringsFile::parse(text);
    if (!table) return 0;
    for (const auto& [key, value] : *table) (void)VXSLocalization::stringWithFormat(value, arguments);
    return 0;
}
