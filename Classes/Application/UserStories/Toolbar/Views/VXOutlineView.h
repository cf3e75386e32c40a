#pragma once

#include "Lists/OutlineView.h"

// An outline view without disclosure triangles: no row has one, so nothing is indented
// for them either.
class VXOutlineView : public ui::OutlineView {
public:
    explicit VXOutlineView(ui::Rect frame = {});
    ui::Rect frameOfOutlineCellAtRow(size_t row) const override;
};
