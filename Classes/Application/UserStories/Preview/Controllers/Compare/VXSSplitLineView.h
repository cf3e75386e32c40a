#pragma once

#include "Common/VXMouseEventTrackingView.h"

#include <memory>

class VXSSplitLineView;

// What the split line reports while the user clicks and drags it.
class VXSSplitLineViewProtocol {
public:
    virtual ~VXSSplitLineViewProtocol() = default;
    virtual void splitLineViewHandleMouseDown(VXSSplitLineView& view, const ui::Event& event) = 0;
    virtual void splitLineViewHandleMouseDragged(VXSSplitLineView& view, const ui::Event& event) = 0;
};

// The line dividing the edited and the unedited image; it hands its clicks and drags to
// its delegate and shows the left-right resize cursor.
class VXSSplitLineView : public VXMouseEventTrackingView {
public:
    explicit VXSSplitLineView(ui::Rect frame = {});

    std::shared_ptr<VXSSplitLineViewProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXSSplitLineViewProtocol>& delegate) { m_delegate = delegate; }
    // Width of the drawn line; 0 draws over the whole bounds.
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width);

    void leftMouseDown(const ui::Event& event) override;
    void leftMouseDragged(const ui::Event& event) override;
    ui::CursorPtr viewCursor() const;
    void resetCursorRects() override;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    std::weak_ptr<VXSSplitLineViewProtocol> m_delegate;
    double m_lineWidth = 0;
};
