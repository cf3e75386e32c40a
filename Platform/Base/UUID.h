#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace base {

// A 128-bit identifier. create() makes a random version-4 identifier; string() writes it
// in upper case, e.g. "5B2C3F0E-8A41-4D6B-9E37-0C1F2A3B4C5D".
class UUID {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    static UUID create();
    // Accepts upper or lower case in the 8-4-4-4-12 form.
    static std::optional<UUID> fromString(std::string_view text);

    explicit UUID(const Bytes& bytes) : m_bytes(bytes) { }

    std::string string() const;
    const Bytes& bytes() const { return m_bytes; }

    bool operator==(const UUID&) const = default;
    auto operator<=>(const UUID&) const = default;

private:
    Bytes m_bytes{};
};

// UUID::create().string().
std::string makeUUIDString();

} // namespace base
