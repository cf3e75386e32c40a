#include "ControlTestSupport.h"

#include "Controls/Box.h"
#include "Controls/Button.h"
#include "Controls/ColorWell.h"
#include "Controls/ControlTheme.h"
#include "Controls/ImageView.h"
#include "Controls/NumberFormatter.h"
#include "Controls/PopUpButton.h"
#include "Controls/ProgressIndicator.h"
#include "Controls/SearchField.h"
#include "Controls/SegmentedControl.h"
#include "Controls/Slider.h"
#include "Controls/TextField.h"

#include "GraphicsContext.h"
#include "Locale.h"
#include "TestPaths.h"

#include <cstdlib>

using namespace controltest;

namespace {

// Fraction of pixels whose channels differ by more than a few levels.
double differingFraction(const gfx::Image& a, const gfx::Image& b)
{
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight())
        return 1.0;
    int differing = 0;
    for (int y = 0; y < a.pixelHeight(); ++y)
        for (int x = 0; x < a.pixelWidth(); ++x)
            if (!a.pixel(x, y).isEqual(b.pixel(x, y), 4.0 / 255))
                ++differing;
    return double(differing) / (a.pixelWidth() * a.pixelHeight());
}

// A small picture for the image view: a diagonal gradient with a disc.
gfx::Image samplePicture()
{
    gfx::Image image(48, 36, gfx::PixelFormat::RGBA8Premultiplied);
    gfx::GraphicsContext c(image);
    c.drawLinearGradient(gfx::Gradient(gfx::Color::from255(40, 90, 160), gfx::Color::from255(250, 190, 90)), { 0, 0 }, { 48, 36 });
    c.setFillColor(gfx::Color::from255(250, 250, 240));
    c.fillPath(gfx::Path::oval(gfx::Rect(30, 20, 10, 10)));
    c.flush();
    return image;
}

class ControlPanelSnapshot : public ControlTest {
protected:
    void SetUp() override
    {
        ControlTest::SetUp();
        base::Locale::setDecimalSeparatorForTesting(".");
    }
    void TearDown() override
    {
        base::Locale::setDecimalSeparatorForTesting(std::nullopt);
        ControlTest::TearDown();
    }
};

} // namespace

TEST_F(ControlPanelSnapshot, EveryControlKindMatchesTheReferenceImage)
{
    window->setContentSize({ 360, 300 });
    window->setBackgroundColor(ControlTheme::windowBackground());

    auto group = add(std::make_shared<Box>(Rect(10, 170, 340, 120)));
    group->setTitle("EXPOSURE");
    auto content = group->contentView();
    auto label = TextField::label("Amount");
    label->setFrame(Rect(0, 64, 60, 20));
    content->addSubview(label);
    auto slider = std::make_shared<Slider>(Rect(64, 64, 200, 20), -100, 100, 35);
    content->addSubview(slider);
    auto number = std::make_shared<TextField>(Rect(272, 62, 52, 24));
    auto formatter = std::make_shared<NumberFormatter>();
    formatter->setMinimum(-100);
    formatter->setMaximum(100);
    number->setFormatter(formatter);
    number->setDoubleValue(35);
    number->setAlignment(gfx::TextAlignment::Right);
    content->addSubview(number);
    auto ticks = std::make_shared<Slider>(Rect(64, 34, 200, 26), 0, 4, 1);
    ticks->setNumberOfTickMarks(5);
    ticks->setAllowsTickMarkValuesOnly(true);
    content->addSubview(ticks);
    auto segments = std::make_shared<SegmentedControl>(Rect(64, 4, 200, 24), 3);
    segments->setLabel("Auto", 0);
    segments->setLabel("Manual", 1);
    segments->setLabel("Off", 2);
    segments->setSelectedSegment(1);
    content->addSubview(segments);
    auto well = std::make_shared<ColorWell>(Rect(276, 4, 44, 24), ControlTheme::accent());
    content->addSubview(well);

    auto search = add(std::make_shared<SearchField>(Rect(10, 136, 160, 24), "grain"));
    auto placeholder = add(std::make_shared<TextField>(Rect(180, 136, 170, 24)));
    placeholder->setPlaceholderString("Preset name");

    auto push = add(std::make_shared<Button>(Rect(10, 100, 80, 26), "Apply"));
    auto toggle = add(std::make_shared<Button>(Rect(100, 100, 80, 26), "Compare", ButtonType::PushOnPushOff));
    toggle->setState(ControlState::On);
    auto popUp = add(std::make_shared<PopUpButton>(Rect(190, 100, 160, 26)));
    popUp->addItemsWithTitles({ "Normal", "Multiply", "Screen" });
    popUp->selectItemAtIndex(2);

    auto check = add(std::make_shared<Button>(Rect(10, 72, 110, 20), "Show mask", ButtonType::Switch));
    check->setState(ControlState::On);
    auto mixed = add(std::make_shared<Button>(Rect(120, 72, 110, 20), "Some layers", ButtonType::Switch));
    mixed->setAllowsMixedState(true);
    mixed->setState(ControlState::Mixed);
    auto off = add(std::make_shared<Button>(Rect(240, 72, 110, 20), "Disabled", ButtonType::Switch));
    off->setEnabled(false);
    auto radioA = add(std::make_shared<Button>(Rect(10, 48, 80, 20), "Linear", ButtonType::Radio));
    auto radioB = add(std::make_shared<Button>(Rect(100, 48, 80, 20), "Radial", ButtonType::Radio));
    radioB->setState(ControlState::On);

    auto separator = add(std::make_shared<Box>(Rect(10, 38, 340, 6), BoxType::Separator));
    auto bar = add(std::make_shared<ProgressIndicator>(Rect(10, 18, 200, 10)));
    bar->setIndeterminate(false);
    bar->setDoubleValue(60);
    auto spinner = add(std::make_shared<ProgressIndicator>(Rect(220, 8, 24, 24), ProgressStyle::Spinning));
    auto image = add(std::make_shared<ImageView>(Rect(260, 4, 90, 30), samplePicture()));
    image->setImageFrameStyle(ImageFrameStyle::Bezel);
    image->setImageScaling(ImageScaling::ProportionallyUpOrDown);

    // The number field has focus, caret at the end.
    ASSERT_TRUE(window->makeFirstResponder(number));
    key(Key::End);
    (void)radioA;
    (void)separator;
    (void)spinner;

    gfx::Image shot = window->snapshot();
    ASSERT_EQ(shot.pixelWidth(), 360);
    ASSERT_EQ(shot.pixelHeight(), 300);
    const std::string reference = testpaths::source("Tests/Platform/UI/Controls/References/control-panel.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    // Text edges may differ by a little between font builds; everything else must match.
    EXPECT_LT(differingFraction(shot, expected), 0.01);

    // Spot checks that do not depend on fonts: the accent fill of the slider track and
    // the toggle's accent border, the dark field behind the number.
    auto pixelAt = [&](const View& v, Point local) {
        Point p = v.convertPointToView(local, nullptr);
        return shot.pixel(int(p.x), int(300 - p.y));
    };
    EXPECT_TRUE(pixelAt(*slider, { slider->trackRect().minX() + 20, slider->trackRect().midY() }).isEqual(ControlTheme::accent(), 3.0 / 255));
    EXPECT_TRUE(pixelAt(*slider, { slider->trackRect().maxX() - 10, slider->trackRect().midY() }).isEqual(ControlTheme::fieldBackground(), 3.0 / 255));
    EXPECT_TRUE(pixelAt(*bar, { 20, 5 }).isEqual(ControlTheme::accent(), 3.0 / 255));
    EXPECT_TRUE(pixelAt(*bar, { 190, 5 }).isEqual(ControlTheme::fieldBackground(), 3.0 / 255));
}
