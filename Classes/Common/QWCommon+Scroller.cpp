#include "QWCommon.h"

#include "Lists/ScrollView.h"
#include "VXAbstractScroller.h"

void QWCommon::applyScroller(int type, const std::shared_ptr<ui::ScrollView>& scrollView)
{
    if (!scrollView)
        return;
    auto scroller = std::make_shared<VXAbstractScroller>();
    scroller->setCornerRadius(5);
    scroller->setKnobColor(gfx::Color(1, 1, 1, double(0.2f)));
    scroller->setScrollerWidth(3);
    scroller->setKnobSlotWidth(3);
    switch (type) {
    case 1:
        scrollView->setVerticalScroller(scroller);
        scrollView->setScrollerInsets({ 0, 0, 0, -2 });
        break;
    case 2:
        scrollView->setHorizontalScroller(scroller);
        scrollView->setScrollerInsets({ 0, 0, 7, 0 });
        break;
    case 3:
        scrollView->setHorizontalScroller(scroller);
        scrollView->setScrollerInsets({ 0, 0, -2, 0 });
        break;
    default:
        scrollView->setVerticalScroller(scroller);
        scrollView->setScrollerInsets({ 0, 0, 0, 7 });
        break;
    }
}
