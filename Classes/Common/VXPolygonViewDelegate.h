#pragma once

#include "Path.h"

class VXPolygonView;

// Receives the polygon the user closed on a polygon view.
class VXPolygonViewDelegate {
public:
    virtual ~VXPolygonViewDelegate() = default;

    // The closed outline, in the view's (flipped) coordinates.
    virtual void polygonViewPoligonPath(VXPolygonView& polygonView, const gfx::Path& path) = 0;
};
