#include "Application/UserStories/Preview/Controllers/ImageInfo/VXImageInfoViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Controls/TextField.h"
#include "Layer.h"
#include "Text.h"
#include "VXExifInfo.h"
#include "VXImageProcessorProtocol.h"
#include "View.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The panel only tells: clicks go through it to the canvas below.
class VXImageInfoView : public ui::View {
public:
    using ui::View::View;
    ui::ViewPtr hitTest(ui::Point) override { return nullptr; }
};

template <class... Args>
std::string format(const char* pattern, Args... args)
{
    char buffer[128];
    const int written = std::snprintf(buffer, sizeof buffer, pattern, args...);
    return written > 0 ? std::string(buffer, std::min<size_t>(static_cast<size_t>(written), sizeof buffer - 1)) : std::string();
}

bool isWhole(double value) { return std::floor(value) == value; }

// A whole number from a value read from a file: NaN and values beyond an int give 0.
int truncated(double value)
{
    if (!std::isfinite(value) || std::fabs(value) >= 2147483647.0)
        return 0;
    return static_cast<int>(value);
}

std::shared_ptr<ui::TextField> makeLabel(ui::View& parent, ui::Rect frame, double size, const char* identifier)
{
    auto label = ui::TextField::label("", frame);
    label->setTextColor(gfx::Color::from255(255, 255, 255));
    label->setFont(gfx::Font::systemFont(size));
    label->setIdentifier(identifier);
    label->setAutoresizingMask(ui::AutoresizingMask::MinYMargin);
    parent.addSubview(label);
    return label;
}

// Text fields get one dark shadow so the text reads over any picture.
void giveShadow(const std::shared_ptr<ui::TextField>& field)
{
    field->setWantsLayer(true);
    field->layer()->setShadowColor(gfx::Color::black());
    field->layer()->setShadowOffset({ 1, 1 });
    field->layer()->setShadowRadius(0);
    field->layer()->setShadowOpacity(1);
}

} // namespace

VXImageInfoViewController::VXImageInfoViewController() = default;

void VXImageInfoViewController::loadView()
{
    auto root = std::make_shared<VXImageInfoView>(ui::Rect(0, 0, 280, 90));
    auto title = makeLabel(*root, ui::Rect(0, 66, 280, 20), 13, "imageInfoTitle");
    auto dimension = makeLabel(*root, ui::Rect(0, 46, 280, 18), 11, "imageInfoDimension");
    auto exposure = std::make_shared<ui::View>(ui::Rect(0, 20, 28, 26));
    exposure->setIdentifier("imageInfoExposure");
    exposure->setAutoresizingMask(ui::AutoresizingMask::MinYMargin);
    root->addSubview(exposure);
    auto numerator = makeLabel(*exposure, ui::Rect(0, 13, 28, 13), 9, "shutterSpeed_1");
    auto denominator = makeLabel(*exposure, ui::Rect(0, 0, 28, 13), 9, "shutterSpeed_2");
    numerator->setAlignment(gfx::TextAlignment::Center);
    denominator->setAlignment(gfx::TextAlignment::Center);
    auto top = makeLabel(*root, ui::Rect(0, 24, 280, 18), 11, "imageInfoTop");
    auto bottom = makeLabel(*root, ui::Rect(0, 4, 280, 18), 11, "imageInfoBottom");
    for (const auto& field : { title, dimension, top, bottom, numerator, denominator })
        giveShadow(field);
    m_title = title;
    m_dimension = dimension;
    m_top = top;
    m_bottom = bottom;
    m_shutter1 = numerator;
    m_shutter2 = denominator;
    m_exposureContainer = exposure;
    setView(root);
    // awakeFromNib
    exposure->setAlphaValue(0);
    updateImageInfo();
}

ui::ViewPtr VXImageInfoViewController::contentView()
{
    auto root = view();
    root->layoutSubtreeIfNeeded();
    return root;
}

void VXImageInfoViewController::setTopLeadingPriority(double priority)
{
    m_topLeadingPriority = priority;
    // The higher priority places the line beside the fraction.
    if (auto top = m_top.lock()) {
        auto frame = top->frame();
        const double x = priority > kLeadingAlone ? 30 : 0;
        top->setFrame(ui::Rect(x, frame.y(), 280 - x, frame.height()));
    }
}

VXImageInfoViewController::ExifLines VXImageInfoViewController::linesForExif(const VXExifInfo& exif)
{
    ExifLines lines;
    // Exposure.
    std::string exposure;
    const double shutter = exif.shutterSpeed;
    if (!(std::isfinite(shutter) && shutter > 0)) {
        // No exposure time (0, or nothing a file could mean).
    } else if (shutter >= 1) {
        exposure = isWhole(shutter) && shutter < 2147483647.0 ? format("%d sec ", static_cast<int>(shutter))
                                                              : format("%.1f sec ", shutter);
    } else {
        lines.denominator = format("%d", truncated(std::round(1 / shutter)));
        exposure = "sec";
    }
    std::string aperture;
    if (std::isfinite(exif.fNumber) && exif.fNumber > 0)
        aperture = isWhole(exif.fNumber) ? format("f/%.0f", exif.fNumber) : format("f/%.1f", exif.fNumber);
    std::string iso;
    if (const int speed = truncated(exif.isoSpeed))
        iso = format("ISO %d", speed);
    lines.top = exposure;
    if (!aperture.empty())
        lines.top += " at " + aperture;
    if (!iso.empty())
        lines.top += "     " + iso;

    // Focal length and the lens's range.
    if (const int focal = truncated(exif.focaleLen))
        lines.bottom = format("%d mm", focal);
    if (exif.minFocalLen > 0) {
        std::string lens = " (";
        const float minFocal = static_cast<float>(exif.minFocalLen);
        const float maxFocal = static_cast<float>(exif.maxFocalLen);
        const float minAperture = static_cast<float>(exif.minShutter);
        const float maxAperture = static_cast<float>(exif.maxShutter);
        if (minFocal > 0) {
            lens += format("%.1f", static_cast<double>(minFocal));
            if (maxFocal > 0 && maxFocal != minFocal)
                lens += format("-%.1f", static_cast<double>(maxFocal));
            lens += " mm";
        }
        if (minAperture > 0) {
            lens += format(" f/%.1f", static_cast<double>(minAperture));
            if (maxAperture > 0 && maxAperture != minAperture)
                lens += format("-%.1f", static_cast<double>(maxAperture));
        }
        lens += ")";
        lines.bottom += lens;
    }
    return lines;
}

void VXImageInfoViewController::updateImageInfo()
{
    auto title = m_title.lock();
    auto dimension = m_dimension.lock();
    auto top = m_top.lock();
    auto bottom = m_bottom.lock();
    auto exposure = m_exposureContainer.lock();
    if (!title || !dimension || !top || !bottom || !exposure)
        return;
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    const gfx::Size size = processor ? processor->imageSize() : gfx::Size();
    if (size.width != 0 || size.height != 0) {
        const std::string name = model->originalImageName();
        if (name.empty()) {
            title->setAlphaValue(0);
        } else {
            title->setStringValue(name);
            title->setAlphaValue(1);
        }
        auto whole = [](double side) { return std::isfinite(side) && side > 0 ? static_cast<unsigned long>(side) : 0UL; };
        dimension->setStringValue(format("%lu x %lu", whole(size.width), whole(size.height)));
        dimension->setAlphaValue(1);
    }
    // A record that says nothing of the shooting (the picture has no EXIF) counts as none:
    // the panel shows the name alone.
    auto exif = processor ? processor->exifInfo() : nullptr;
    if (!exif || !exif->hasShootingData()) {
        top->setAlphaValue(0);
        bottom->setAlphaValue(0);
        dimension->setAlphaValue(0);
        return;
    }
    top->setAlphaValue(1);
    bottom->setAlphaValue(1);
    const auto lines = linesForExif(*exif);
    if (lines.denominator.empty()) {
        // A fraction left from an earlier refresh would stand beside whole seconds.
        setTopLeadingPriority(kLeadingAlone);
        exposure->setAlphaValue(0);
    } else {
        setTopLeadingPriority(kLeadingBesideFraction);
        exposure->setAlphaValue(1);
        if (auto numerator = m_shutter1.lock())
            numerator->setStringValue("1");
        if (auto denominator = m_shutter2.lock())
            denominator->setStringValue(lines.denominator);
    }
    top->setStringValue(lines.top);
    bottom->setStringValue(lines.bottom);
}
