#pragma once

#include "View.h"

// Darkens its area towards all four edges.
class VXBackgroundGradientView : public ui::View {
public:
    explicit VXBackgroundGradientView(ui::Rect frame = {});

    // After loading from an interface: the layer's contents are never redrawn on their own.
    virtual void awakeFromNib();
    // 0 never, as the platform's layer-contents redraw policies number them.
    int layerContentsRedrawPolicy() const { return m_layerContentsRedrawPolicy; }
    virtual void viewDidEndLiveResize();

    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;

private:
    int m_layerContentsRedrawPolicy = 1;
};
