#pragma once

#include "Application/UserStories/Preview/Controllers/ImageInfo/VXImageInfoProtocol.h"
#include "Common/VXViewController.h"

#include <memory>
#include <string>

namespace ui {
class TextField;
}
class VXExifInfo;

// The image information panel: the picture's name, its size in pixels and two lines of
// shooting data (exposure, aperture and ISO; focal length and the lens's range). A short
// exposure is shown as a stacked fraction beside the first line. Every field is shown or
// hidden by its alpha; each refresh recomputes all of them from the document.
class VXImageInfoViewController : public VXViewController, public virtual VXImageInfoProtocol {
public:
    // Priorities of the first line's leading constraint: beside the fraction, or not.
    static constexpr double kLeadingBesideFraction = 900;
    static constexpr double kLeadingAlone = 500;

    VXImageInfoViewController();

    void loadView() override;
    ui::ViewPtr contentView() override;
    void updateImageInfo() override;

    // The two lines of shooting data for a record (the fraction's denominator, when the
    // exposure is shown as one, in denominator; empty otherwise).
    struct ExifLines {
        std::string top;
        std::string bottom;
        std::string denominator;
    };
    static ExifLines linesForExif(const VXExifInfo& exif);

    std::shared_ptr<ui::TextField> titleTextField() const { return m_title.lock(); }
    std::shared_ptr<ui::TextField> dimensionTextField() const { return m_dimension.lock(); }
    std::shared_ptr<ui::TextField> topTextField() const { return m_top.lock(); }
    std::shared_ptr<ui::TextField> bottomTextField() const { return m_bottom.lock(); }
    std::shared_ptr<ui::TextField> shutterSpeedNumerator() const { return m_shutter1.lock(); }
    std::shared_ptr<ui::TextField> shutterSpeedDenominator() const { return m_shutter2.lock(); }
    ui::ViewPtr exposureContainer() const { return m_exposureContainer.lock(); }
    double topTextFieldLeadingPriority() const { return m_topLeadingPriority; }

private:
    void setTopLeadingPriority(double priority);

    std::weak_ptr<ui::TextField> m_title;
    std::weak_ptr<ui::TextField> m_dimension;
    std::weak_ptr<ui::TextField> m_top;
    std::weak_ptr<ui::TextField> m_bottom;
    std::weak_ptr<ui::TextField> m_shutter1;
    std::weak_ptr<ui::TextField> m_shutter2;
    std::weak_ptr<ui::View> m_exposureContainer;
    double m_topLeadingPriority = kLeadingAlone;
};
