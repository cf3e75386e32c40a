#pragma once

#include "Image.h"

#include <cstddef>
#include <vector>

namespace gfx {

// One picture kept as several bitmaps (its representations), each with its own backing
// scale, so that it can be drawn sharply at any scale: a representation whose pixel width
// equals its point width is the standard-resolution one, the others are high-resolution.
class ImageSet {
public:
    ImageSet() = default;
    explicit ImageSet(std::vector<Image> representations);

    const std::vector<Image>& representations() const { return m_representations; }
    void addRepresentation(const Image& image);
    void removeRepresentation(size_t index);
    bool isEmpty() const { return m_representations.empty(); }

    // The representation to draw at a backing scale: the smallest one at least that sharp,
    // else the sharpest there is; empty without representations.
    Image representationForScale(double backingScale) const;

private:
    std::vector<Image> m_representations;
};

} // namespace gfx
