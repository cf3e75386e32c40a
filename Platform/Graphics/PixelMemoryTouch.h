#pragma once

#include <cstddef>
#include <cstdint>

namespace gfx {

// Faults in the pages of a fresh pixel buffer on the global pool, many at once, before a
// single thread (a decoder) writes it from the top: the kernel's clearing of new pages
// then no longer falls on that one thread. Small buffers are left alone.
void touchPixelMemory(uint8_t* pixels, size_t bytes);

} // namespace gfx
