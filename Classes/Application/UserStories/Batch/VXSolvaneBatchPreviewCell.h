#pragma once

#include "VXBatchViews.h"

#include "Image.h"
#include "NotificationCenter.h"
#include "VXSView.h"

#include <memory>

// Posted by a cell on mouse-up, object the cell; userInfo "selected" (the new state) and
// "url" (the cell's image).
extern const std::string VXBatchCellSelected;
// Posted by the image page when a thumbnail is made, object the page; userInfo "url" and
// "thumb" (a VXImageProtocol object, zero-size when none could be made).
extern const std::string VXBatchImageThumbReady;

// A cell of the batch image grid: follows the page's thumbnails and the selection of its
// image, and shows a "not available" view when no thumbnail can be made.
class VXSolvaneBatchPreviewCell : public VXBatchPreviewCell {
public:
    VXSolvaneBatchPreviewCell();
    ~VXSolvaneBatchPreviewCell() override;

    std::shared_ptr<VXSView> previewNotAvailableView() const { return m_previewNotAvailableView; }

    // Starts the spinner a moment later.
    void showSpinner();
    // A non-empty image becomes the preview; an empty one shows the not-available view.
    // Moves to the main thread when called elsewhere.
    void setImage(const gfx::Image& image);
    void clearPreview();

    void mouseDown(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

protected:
    void awakeFromNib() override;

private:
    void thumbReady(const base::Notification& notification);
    void updateSelection(const base::Notification& notification);

    std::shared_ptr<VXSView> m_previewNotAvailableView;
};
