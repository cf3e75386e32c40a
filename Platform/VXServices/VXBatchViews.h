#pragma once

#include "Controls/ImageView.h"
#include "Controls/ProgressIndicator.h"
#include "Event.h"
#include "Lists/CollectionView.h"
#include "Modal/DraggingDestination.h"
#include "VXSView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;

// The grid of the batch image page: a collection view whose keys go first to a handler.
class VXBatchCollectionView : public ui::CollectionView {
public:
    using ui::CollectionView::CollectionView;
    static std::pair<std::shared_ptr<VXBatchCollectionView>, ui::ScrollViewPtr> createInScrollView(ui::Rect frame);

    // Takes a key first; true when it took it.
    std::function<bool(const ui::Event&)> keyHandler;
    void keyDown(const ui::Event& event) override;
};

// A cell of the batch grid: a preview image, a spinner while it loads, a delete button and
// a selected look.
class VXBatchPreviewCell : public ui::CollectionViewItem {
public:
    static constexpr double kWidth = 224;
    static constexpr double kHeight = 150;

    explicit VXBatchPreviewCell(ui::Rect frame = { 0, 0, kWidth, kHeight });
    // Builds the cell's views; subclasses add theirs in awakeFromNib.
    template <typename T>
    static std::shared_ptr<T> loadFromXib()
    {
        auto cell = std::make_shared<T>();
        VXBatchPreviewCell& base = *cell;
        base.buildViews();
        base.awakeFromNib();
        return cell;
    }

    std::shared_ptr<ui::ImageView> imagePreview() const { return m_imagePreview; }
    const std::string& imageURL() const { return m_imageURL; }
    void setImageURL(const std::string& url) { m_imageURL = url; }
    bool selected() const { return isSelected(); }

    std::shared_ptr<ui::ProgressIndicator> spinner() const { return m_spinner; }
    void showSpinnerNow();
    void hideSpinner();
    std::shared_ptr<VXAbstractButton> deleteButton() const { return m_deleteButton; }
    // Called with the cell's URL when its delete button is pressed.
    std::function<void(const std::string& url)> deleteCallback;

    void setSelected(bool selected) override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

protected:
    virtual void awakeFromNib() {}

private:
    void buildViews();

    std::shared_ptr<ui::ImageView> m_imagePreview;
    std::shared_ptr<ui::ProgressIndicator> m_spinner;
    std::shared_ptr<VXAbstractButton> m_deleteButton;
    std::string m_imageURL;
};

// The drop target of the batch image page.
class VXBatchPreviewDragView : public VXSView, public ui::DraggingDestination {
public:
    explicit VXBatchPreviewDragView(ui::Rect frame = {});
    // Whether the dragged files may be dropped here.
    std::function<bool(const std::vector<std::string>& paths)> validationCallback;
    // The dropped files.
    std::function<void(const std::vector<std::string>& paths)> dragCallback;

    // Registers for dropped files (once the view is in a view tree).
    void registerForFiles();

    uint64_t draggingEntered(const ui::DraggingInfo& info) override;
    std::optional<uint64_t> draggingUpdated(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;
};
