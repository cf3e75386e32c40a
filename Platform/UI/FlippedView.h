#pragma once

#include "View.h"

namespace ui {

// A plain container whose y axis runs downwards, for views laid out from the top.
class FlippedView : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

} // namespace ui
