#pragma once

#include "AffineTransform.h"
#include "Geometry.h"
#include "Value.h"
#include "Object.h"

#include <memory>

// A crop: a rectangle in the canvas's pixels (y up), turned by `rotation` radians
// (counter-clockwise) about its centre, with the aspect ratio it was made under (a size
// or one of the VXAspectRatio sentinels), the guides shown while cropping and the image
// size it belongs to. Compared by value; the processor keeps its own copy.
class VXNCropDescription : public base::Object {
public:
    VXNCropDescription();
    // The whole image, unturned.
    static std::shared_ptr<VXNCropDescription> descriptionForImageSize(const gfx::Size& size);

    gfx::Rect cropRect() const { return m_cropRect; }
    void setCropRect(const gfx::Rect& rect) { m_cropRect = rect; }
    double rotation() const { return m_rotation; }
    void setRotation(double radians) { m_rotation = radians; }
    gfx::Size aspectRatio() const { return m_aspectRatio; }
    void setAspectRatio(const gfx::Size& ratio) { m_aspectRatio = ratio; }
    unsigned guidesType() const { return m_guidesType; }
    void setGuidesType(unsigned type) { m_guidesType = type; }
    gfx::Size imageSize() const { return m_imageSize; }
    void setImageSize(const gfx::Size& size) { m_imageSize = size; }
    // The crop settings editing this description (held weakly; not copied).
    std::shared_ptr<base::Object> cropModeSettings() const { return m_cropModeSettings.lock(); }
    void setCropModeSettings(const std::shared_ptr<base::Object>& settings) { m_cropModeSettings = settings; }
    bool isAdjustingRotation() const { return m_isAdjustingRotation; }
    void setIsAdjustingRotation(bool flag) { m_isAdjustingRotation = flag; }

    // No rotation and the rectangle covering the whole image (or no rectangle at all).
    bool isIdentity() const;
    // The crop rectangle grown about its centre to at least minSize, kept in the image.
    gfx::Rect adjustCropRectForMinSize(const gfx::Size& minSize) const;

    // The description as a dictionary ("CropRect" [x, y, w, h], "Rotation", "AspectRatio"
    // [w, h], "GuidesType", "ImageSize" [w, h]) and back; initWithDictionary answers
    // nullptr for a dictionary it cannot use (missing or non-finite numbers).
    base::Value cropDescriptionDictionary() const;
    static std::shared_ptr<VXNCropDescription> initWithDictionary(const base::Value& dictionary);
    // Canvas coordinates (y up) to coordinates in the cropped frame (y up): the crop's
    // corner to the origin and its turn undone. Identity for an identity crop.
    gfx::AffineTransform appropriateAffineTransform() const;

    // Ratio comparisons (sentinels equal only themselves); the plain form respects the
    // orientation, the other may allow a turned ratio.
    static bool cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other);
    static bool cropRatioIsEqualToRatio(const gfx::Size& ratio, const gfx::Size& other, bool respectOrientation);

    std::shared_ptr<VXNCropDescription> copy() const;
    bool isEqual(const VXNCropDescription& other) const;

private:
    gfx::Rect m_cropRect;
    double m_rotation = 0;
    gfx::Size m_aspectRatio;
    unsigned m_guidesType = 0;
    gfx::Size m_imageSize;
    bool m_isAdjustingRotation = false;
    std::weak_ptr<base::Object> m_cropModeSettings;
};
