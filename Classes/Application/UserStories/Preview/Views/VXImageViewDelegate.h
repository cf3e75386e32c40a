#pragma once

#include "Cursor.h"
#include "Event.h"
#include "UIGeometry.h"
#include "VXImageProtocol.h"
#include "VXNCropDescription.h"

#include <memory>

class VXImageView;

// What an image view asks of and reports to its owner (the preview controller). Every call
// is made on the main thread with the sending view first. The defaults answer "nothing".
class VXImageViewDelegate {
public:
    using ImageRef = std::shared_ptr<VXImageProtocol>;

    virtual ~VXImageViewDelegate() = default;

    // The visible part changed: region in image pixels, scale in device pixels per pixel.
    virtual void imageViewDidUpdateRegion(VXImageView&, ui::Rect /*region*/, double /*scale*/) {}
    virtual void imageViewDidChangeImageScale(VXImageView&, double /*scale*/) {}
    // Whether imageViewDidChangeImageScale is implemented (the view only sends it then).
    virtual bool respondsToDidChangeImageScale() const { return false; }
    virtual void imageViewWillChangeZoom(VXImageView&) {}
    virtual void imageViewDidEndAnimation(VXImageView&) {}
    // A tile of the picture: rect in image pixels, size in device pixels; originalSource is
    // true for the uncropped original layer.
    virtual ImageRef imageViewTileForRect(VXImageView&, ui::Rect /*rect*/, ui::Size /*size*/, bool /*originalSource*/)
    {
        return nullptr;
    }
    // The latest render of the unedited picture.
    virtual ImageRef originalPreviewImageForImageView(VXImageView&) { return nullptr; }
    virtual bool imageViewDidModifyCropDescription(VXImageView&, const std::shared_ptr<VXNCropDescription>&)
    {
        return false;
    }
    virtual ui::CursorPtr cursorForIdleModeInImageView(VXImageView&) { return nullptr; }
    virtual ui::CursorPtr cursorForDrawingInImageView(VXImageView&) { return nullptr; }
    virtual double brushRadiusForDrawingInImageView(VXImageView&) { return 0; }
    virtual bool isImageViewActionRectEqualToImage(VXImageView&) { return false; }
    // True: the left button is ignored (a mode change is running).
    virtual bool isImageViewPassMouseEvent(VXImageView&) { return false; }
    virtual void imageViewDidBeginDrawing(VXImageView&) {}
    virtual void imageViewDidDrawAtRelatedPoint(VXImageView&, ui::Point, double /*pressure*/, bool /*pressureSensitiveStroke*/) {}
    virtual void imageViewDidEndDrawing(VXImageView&) {}
    virtual void imageViewDidPipetClickAtPoint(VXImageView&, ui::Point) {}
    virtual void imageViewDidVignetteClickWithPostCropOffset(VXImageView&, ui::Point /*postCrop*/, ui::Point /*preCrop*/) {}
    virtual void imageViewDidChangePipetMode(VXImageView&, bool /*showLens*/) {}
    virtual void imageViewDidReceiveRightClick(VXImageView&, const ui::Event&, bool /*insidePreview*/) {}
    virtual bool imageViewShouldNavigateWithSpaceBar(VXImageView&) { return false; }
    virtual void imageViewDidEventSpaceBar(VXImageView&, const ui::Event&) {}
};
