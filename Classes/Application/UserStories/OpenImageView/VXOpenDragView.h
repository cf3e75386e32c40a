#pragma once

#include "Modal/DraggingDestination.h"
#include "Value.h"
#include "View.h"

#include <string>
#include <vector>

class VXOpenDragView;

// Told the files dropped on a drop area.
class VXOpenDragViewDelegate {
public:
    virtual ~VXOpenDragViewDelegate() = default;
    // openDragView:didReceiveURLs: — the dropped files' paths.
    virtual void openDragViewDidReceiveURLs(VXOpenDragView& view, const std::vector<std::string>& paths) = 0;
};

// The welcome screen's drop area: accepts files the application can open, judged by the
// last dragged file's extension against the document types the application declares.
class VXOpenDragView : public ui::View, public ui::DraggingDestination {
public:
    // The preset packs of another editor, never opened here even where declared.
    static constexpr const char* kForeignPackExtension = "vxhalpack";

    using ui::View::View;

    VXOpenDragViewDelegate* delegate() const { return m_delegate; }
    // Unretained: the delegate outlives the view (the welcome screen holds both).
    void setDelegate(VXOpenDragViewDelegate* delegate) { m_delegate = delegate; }

    // Registers for dragged file URLs.
    void awakeFromNib();

    uint64_t draggingEntered(const ui::DraggingInfo& info) override;
    std::optional<uint64_t> draggingUpdated(const ui::DraggingInfo& info) override { return draggingEntered(info); }
    bool performDragOperation(const ui::DraggingInfo& info) override;

    // Whether a drag of these paths is accepted, given the declared document types (the
    // property-list array of type dictionaries): only the last path counts.
    static bool acceptsPaths(const std::vector<std::string>& paths, const base::Value& documentTypes);

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    VXOpenDragViewDelegate* m_delegate = nullptr;
    bool m_highlighted = false;
};
