#pragma once

#include "View.h"

// A part of a panel that fades out when the panel squeezes it below the width its
// content needs: fully shown down to the threshold, then gone over the next three points.
// Its subviews keep their own widths, so a squeezed part is cut off at its edge and never
// shows a squashed control.
class VXAutohideView : public ui::View {
public:
    using ui::View::View;

    // The threshold: the smaller of the width set here (0 unless set; at 0 the view never
    // fades) and the width the content needs.
    double widthToHide() const;
    void setWidthToHide(double width);

    // The width the content needs: the right edge of its furthest subview.
    virtual double fittingWidth() const;

    void layout() override;

    // The view's opacity at a width, for a threshold.
    static double alphaForWidth(double width, double threshold);

private:
    double m_widthToHide = 0;
};
