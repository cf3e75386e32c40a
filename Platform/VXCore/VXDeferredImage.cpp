#include "VXDeferredImage.h"

#include "Log.h"

VXDeferredImage::VXDeferredImage(int width, int height, Producer producer, Producer standIn)
    : m_width(width)
    , m_height(height)
    , m_producer(std::move(producer))
    , m_standIn(std::move(standIn))
{
}

std::shared_ptr<VXDeferredImage> VXDeferredImage::create(int width, int height, Producer producer, Producer standIn)
{
    if (width <= 0 || height <= 0 || !producer)
        return nullptr;
    return std::make_shared<VXDeferredImage>(width, height, std::move(producer), std::move(standIn));
}

gfx::Image VXDeferredImage::standInImage() const
{
    if (!isMade() && m_standIn) {
        gfx::Image image = m_standIn();
        if (!image.isEmpty())
            return image;
    }
    return CGImage();
}

bool VXDeferredImage::isMade() const
{
    std::lock_guard lock(m_madeMutex);
    return m_made;
}

const VXImage& VXDeferredImage::made() const
{
    std::call_once(m_once, [this] {
        gfx::Image image = m_producer();
        m_producer = nullptr;
        if (image.pixelWidth() != m_width || image.pixelHeight() != m_height)
            VXLogError("a deferred image came out at ", image.pixelWidth(), "x", image.pixelHeight(), " instead of ",
                       m_width, "x", m_height);
        m_image = std::make_shared<VXImage>(std::move(image));
        std::lock_guard lock(m_madeMutex);
        m_made = true;
    });
    return *m_image;
}
