#pragma once

#include "VXAbstractBackgroundView.h"

#include <functional>

// The overlay the canvas controller lays over both canvases while transform mode is
// entered or left. Clicks pass through it to the canvas. Showing it changes nothing and
// answers at once; hiding it fades it out.
class VXBlurProgressView : public VXAbstractBackgroundView {
public:
    explicit VXBlurProgressView(ui::Rect frame = {});

    // Calls completion at once, on the calling thread; the view is not changed.
    void showWithContentsOfView(const ui::ViewPtr& view, const std::function<void()>& completion);
    // Fades the view out; it ends hidden.
    void hide();
};
