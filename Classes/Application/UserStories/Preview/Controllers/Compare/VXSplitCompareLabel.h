#pragma once

#include "LayoutConstraint.h"
#include "View.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class TextField;
}

// The caption of one half of the before/after compare: a short title on a dark rounded
// plate (or on a picture named by the caller), as wide as the title plus a margin.
class VXSplitCompareLabel : public ui::View {
public:
    static constexpr double kHeight = 24;
    // Room left and right of the title together.
    static constexpr double kTitleMargin = 46;

    explicit VXSplitCompareLabel(ui::Rect frame = {});

    // The label with the title (and the named picture behind it; none for an empty name).
    static std::shared_ptr<VXSplitCompareLabel> loadFromXibWithTitle(const std::string& title, const std::string& bgImageName);
    static std::shared_ptr<VXSplitCompareLabel> loadFromXibWithTitle(const std::string& title);

    std::weak_ptr<ui::LayoutConstraint> widthConstraint;

    std::shared_ptr<ui::TextField> titleTextField() const { return m_titleTextField; }
    std::shared_ptr<ui::ImageView> backgroundImageView() const { return m_imageView; }

private:
    void build();

    std::shared_ptr<ui::TextField> m_titleTextField;
    std::shared_ptr<ui::ImageView> m_imageView;
    // The label's own width constraint (the weak outlet points at it).
    ui::LayoutConstraintPtr m_width;
};
