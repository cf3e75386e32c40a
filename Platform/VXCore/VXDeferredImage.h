#pragma once

#include "VXImageProtocol.h"

#include <functional>
#include <memory>
#include <mutex>

// An engine image whose size is known at once and whose pixels are made the first time
// anything asks for them (on whichever thread asks; once). Opening a photograph hands out
// its full-size original this way: the canvas learns its size, and only a tool, an
// export or crop mode that draws the pixels pays for decoding them.
class VXDeferredImage final : public VXImageProtocol {
public:
    using Producer = std::function<gfx::Image()>;

    // standIn, when given, makes a smaller picture of the same image quickly, shown until
    // the pixels are made.
    VXDeferredImage(int width, int height, Producer producer, Producer standIn = {});
    // nullptr for an empty size or no producer.
    static std::shared_ptr<VXDeferredImage> create(int width, int height, Producer producer, Producer standIn = {});

    int imageWidth() const override { return m_width; }
    int imageHeight() const override { return m_height; }
    gfx::Size size() const override { return { double(m_width), double(m_height) }; }
    gfx::Image CGImage() const override { return made().CGImage(); }
    gfx::Image standInImage() const override;
    gfx::Image resize(const gfx::Size& size) const override { return made().resize(size); }
    std::shared_ptr<VXImageProtocol> imageWithCropRect(const gfx::Rect& cropRect, double cropAngle) const override
    {
        return made().imageWithCropRect(cropRect, cropAngle);
    }
    std::shared_ptr<VXImageProtocol> imageByApplyingOrientation(int orientation) const override
    {
        return made().imageByApplyingOrientation(orientation);
    }
    std::shared_ptr<VXImageProtocol> tileForRect(const gfx::Rect& rect, const gfx::Size& size) const override
    {
        return made().tileForRect(rect, size);
    }
    std::shared_ptr<VXImageProtocol> updatedImageWithImage(const std::shared_ptr<VXImageProtocol>& image,
                                                           const gfx::Rect& rect) const override
    {
        return made().updatedImageWithImage(image, rect);
    }
    // Whether the pixels have been made.
    bool isMade() const;

private:
    const VXImage& made() const;

    int m_width, m_height;
    mutable Producer m_producer;
    Producer m_standIn;
    mutable std::once_flag m_once;
    mutable std::shared_ptr<VXImage> m_image;
    mutable std::mutex m_madeMutex;
    mutable bool m_made = false;
};
