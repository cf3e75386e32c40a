#include "Application/UserStories/Preview/Controllers/Compare/VXSplitCompareLabel.h"

#include "Controls/ImageView.h"
#include "Controls/TextField.h"
#include "Layer.h"
#include "Text.h"

#include <cmath>

namespace {

constexpr double kFontSize = 12;

} // namespace

VXSplitCompareLabel::VXSplitCompareLabel(ui::Rect frame)
    : ui::View(frame)
{
}

void VXSplitCompareLabel::build()
{
    setWantsLayer(true);
    layer()->setBackgroundColor(gfx::Color::from255(0, 0, 0, 140));
    layer()->setCornerRadius(kHeight / 2);
    layer()->setMasksToBounds(true);

    auto fill = ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable;
    m_imageView = std::make_shared<ui::ImageView>(bounds());
    m_imageView->setImageScaling(ui::ImageScaling::AxesIndependently);
    m_imageView->setAutoresizingMask(fill);
    addSubview(m_imageView);

    m_titleTextField = ui::TextField::label("", ui::Rect(0, (kHeight - 16) / 2, bounds().width(), 16));
    m_titleTextField->setFont(gfx::Font::systemFont(kFontSize, gfx::FontWeight::Medium));
    m_titleTextField->setTextColor(gfx::Color::whiteColor());
    m_titleTextField->setAlignment(gfx::TextAlignment::Center);
    m_titleTextField->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
    addSubview(m_titleTextField);

    m_width = ui::LayoutConstraint::constraintWithItem(std::static_pointer_cast<ui::View>(shared_from_this()),
                                                       ui::LayoutAttribute::Width, ui::LayoutRelation::Equal, nullptr,
                                                       ui::LayoutAttribute::NotAnAttribute, 1, bounds().width());
    widthConstraint = m_width;
}

std::shared_ptr<VXSplitCompareLabel> VXSplitCompareLabel::loadFromXibWithTitle(const std::string& title,
                                                                                const std::string& bgImageName)
{
    auto label = std::make_shared<VXSplitCompareLabel>(ui::Rect(0, 0, 80, kHeight));
    label->build();
    const double width = std::ceil(gfx::Text::measure(title, label->m_titleTextField->font()).width) + kTitleMargin;
    for (const auto& view : label->subviews()) {
        if (auto text = std::dynamic_pointer_cast<ui::TextField>(view)) {
            text->setStringValue(title);
            if (auto constraint = label->widthConstraint.lock())
                constraint->setConstant(width);
        } else if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view)) {
            image->setImage(bgImageName.empty() ? gfx::Image() : gfx::Image::named(bgImageName, { width, kHeight }));
        }
    }
    // Placed by frame as well, for hosts that lay it out without constraints.
    label->setFrameSize({ width, kHeight });
    return label;
}

std::shared_ptr<VXSplitCompareLabel> VXSplitCompareLabel::loadFromXibWithTitle(const std::string& title)
{
    return loadFromXibWithTitle(title, {});
}
