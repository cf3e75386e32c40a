#include "VXBatchViews.h"

#include "Color.h"
#include "DispatchQueue.h"
#include "GraphicsContext.h"
#include "Lists/ScrollView.h"
#include "Modal/Pasteboard.h"
#include "Path.h"
#include "VXAbstractButton.h"
#include "VXSColor.h"

// --- VXBatchCollectionView

std::pair<std::shared_ptr<VXBatchCollectionView>, ui::ScrollViewPtr> VXBatchCollectionView::createInScrollView(ui::Rect frame)
{
    auto scroll = ui::ScrollView::create(frame);
    auto grid = std::make_shared<VXBatchCollectionView>(ui::Rect(0, 0, scroll->contentSize().width, 0));
    scroll->setDocumentView(grid);
    return { grid, scroll };
}

void VXBatchCollectionView::keyDown(const ui::Event& event)
{
    if (keyHandler && keyHandler(event))
        return;
    ui::CollectionView::keyDown(event);
}

// --- VXBatchPreviewCell

VXBatchPreviewCell::VXBatchPreviewCell(ui::Rect frame)
    : ui::CollectionViewItem(frame)
{
}

void VXBatchPreviewCell::buildViews()
{
    const ui::Rect b = bounds();
    m_imagePreview = std::make_shared<ui::ImageView>(b);
    m_imagePreview->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    m_imagePreview->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    addSubview(m_imagePreview);
    m_spinner = std::make_shared<ui::ProgressIndicator>(ui::Rect(b.midX() - 12, b.midY() - 12, 24, 24),
                                                        ui::ProgressStyle::Spinning);
    m_spinner->setDisplayedWhenStopped(false);
    m_spinner->setHidden(true);
    addSubview(m_spinner);
    // Flipped cell: the delete button sits in the top right corner.
    m_deleteButton = std::make_shared<VXAbstractButton>(ui::Rect(b.width() - 26, 4, 22, 22), "\u2715");
    std::weak_ptr<VXBatchPreviewCell> weak = std::static_pointer_cast<VXBatchPreviewCell>(shared_from_this());
    m_deleteButton->onAction = [weak](ui::Control&) {
        auto me = weak.lock();
        if (me && me->deleteCallback)
            me->deleteCallback(me->m_imageURL);
    };
    addSubview(m_deleteButton);
}

void VXBatchPreviewCell::showSpinnerNow()
{
    if (!m_spinner)
        return;
    m_spinner->setHidden(false);
    m_spinner->startAnimation();
}

void VXBatchPreviewCell::hideSpinner()
{
    if (!m_spinner)
        return;
    m_spinner->stopAnimation();
    m_spinner->setHidden(true);
}

void VXBatchPreviewCell::setSelected(bool selected)
{
    ui::CollectionViewItem::setSelected(selected);
}

void VXBatchPreviewCell::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    context.setFillColor(VXSColor::vxColorWithRed(40, 40, 40, 1));
    context.fillRect(bounds());
    ui::CollectionViewItem::draw(dirtyRect, context);
}

// --- VXBatchPreviewDragView

VXBatchPreviewDragView::VXBatchPreviewDragView(ui::Rect frame)
    : VXSView(frame)
{
}

void VXBatchPreviewDragView::registerForFiles()
{
    ui::DragAndDrop::registerForDraggedTypes(std::static_pointer_cast<ui::View>(shared_from_this()),
                                             { ui::PasteboardTypeFileURL });
}

uint64_t VXBatchPreviewDragView::draggingEntered(const ui::DraggingInfo& info)
{
    return validationCallback && validationCallback(info.draggedFilePaths()) ? ui::DragOperation::Copy
                                                                              : ui::DragOperation::None;
}

std::optional<uint64_t> VXBatchPreviewDragView::draggingUpdated(const ui::DraggingInfo& info)
{
    return draggingEntered(info);
}

bool VXBatchPreviewDragView::performDragOperation(const ui::DraggingInfo& info)
{
    const auto paths = info.draggedFilePaths();
    if (paths.empty() || !dragCallback)
        return false;
    dragCallback(paths);
    return true;
}
