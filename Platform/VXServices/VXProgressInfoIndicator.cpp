#include "VXProgressInfoIndicator.h"

#include "Controls/ProgressIndicator.h"
#include "Controls/TextField.h"
#include "VXSView.h"

#include <algorithm>

namespace {

constexpr double kHeight = 32;
constexpr double kBottomMargin = 20;
constexpr double kSpinnerSize = 16;

struct Badge {
    std::shared_ptr<VXSView> plate;
    std::shared_ptr<ui::ProgressIndicator> spinner;
    std::shared_ptr<ui::TextField> title;
};

Badge& badge()
{
    static Badge shown;
    return shown;
}

} // namespace

void VXProgressInfoIndicator::showProgressForView(const ui::ViewPtr& view, const std::string& title)
{
    if (!view)
        return;
    hideProgress();
    Badge& b = badge();
    const double width = std::min(view->bounds().width(), 60 + 7.0 * static_cast<double>(title.size()));
    const ui::Rect area = view->bounds();
    b.plate = std::make_shared<VXSView>(ui::Rect(area.x() + (area.width() - width) / 2, area.y() + kBottomMargin,
                                                 width, kHeight));
    b.plate->setBackgroundColor(gfx::Color(0.09, 0.09, 0.09, 0.85));
    b.plate->setCornerRadius(6);
    b.spinner = std::make_shared<ui::ProgressIndicator>(
        ui::Rect(12, (kHeight - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize), ui::ProgressStyle::Spinning);
    b.plate->addSubview(b.spinner);
    b.title = ui::TextField::label(title, { 36, (kHeight - 18) / 2, std::max(0.0, width - 44), 18 });
    b.title->setTextColor(gfx::Color(1, 1, 1, 1));
    b.plate->addSubview(b.title);
    view->addSubview(b.plate);
    b.spinner->startAnimation();
}

void VXProgressInfoIndicator::hideProgress()
{
    Badge& b = badge();
    if (b.spinner)
        b.spinner->stopAnimation();
    if (b.plate)
        b.plate->removeFromSuperview();
    b = {};
}

ui::ViewPtr VXProgressInfoIndicator::indicatorView()
{
    return badge().plate;
}

std::shared_ptr<ui::ProgressIndicator> VXProgressInfoIndicator::spinner()
{
    return badge().spinner;
}

std::shared_ptr<ui::TextField> VXProgressInfoIndicator::titleField()
{
    return badge().title;
}
