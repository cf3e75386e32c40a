#include "ImageSet.h"

namespace gfx {

ImageSet::ImageSet(std::vector<Image> representations)
{
    for (auto& image : representations)
        addRepresentation(image);
}

void ImageSet::addRepresentation(const Image& image)
{
    if (!image.isEmpty())
        m_representations.push_back(image);
}

void ImageSet::removeRepresentation(size_t index)
{
    if (index < m_representations.size())
        m_representations.erase(m_representations.begin() + static_cast<std::ptrdiff_t>(index));
}

Image ImageSet::representationForScale(double backingScale) const
{
    const Image* best = nullptr;
    const Image* sharpest = nullptr;
    for (const auto& image : m_representations) {
        if (!sharpest || image.backingScale() > sharpest->backingScale())
            sharpest = &image;
        if (image.backingScale() >= backingScale && (!best || image.backingScale() < best->backingScale()))
            best = &image;
    }
    if (best)
        return *best;
    return sharpest ? *sharpest : Image();
}

} // namespace gfx
