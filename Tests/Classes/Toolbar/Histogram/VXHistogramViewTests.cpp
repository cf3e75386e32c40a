#include "Application/UserStories/Toolbar/Histogram/VXHistogramView.h"

#include "UITestEnvironment.h"
#include "VXImageProtocol.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// A float picture whose every pixel is (r, g, b, 1), except the first `count` pixels
// which are `other`.
gfx::Image floatImage(int w, int h, float level, int count = 0, float other = 0)
{
    gfx::Image image(w, h, gfx::PixelFormat::RGBAFloat32);
    for (int y = 0; y < h; ++y) {
        float* p = image.mutableRowFloat(y);
        for (int x = 0; x < w; ++x, p += 4) {
            float v = y * w + x < count ? other : level;
            p[0] = p[1] = p[2] = v;
            p[3] = 1;
        }
    }
    return image;
}

struct BinCase {
    std::string name;
    float level;
    int bin;
};

class HistogramBins : public ::testing::TestWithParam<BinCase> { };

} // namespace

TEST_P(HistogramBins, LevelLandsInItsBin)
{
    const auto& c = GetParam();
    VXHistogramCounts counts;
    ASSERT_TRUE(VXHistogramView::countHistogram(floatImage(3, 2, c.level), counts));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(counts.counters[k][c.bin], 6) << "channel " << k;
}

INSTANTIATE_TEST_SUITE_P(Levels, HistogramBins,
    ::testing::Values(BinCase { "One", 1.0f, 255 }, BinCase { "JustBelowOne", 0.999f, 254 },
                      BinCase { "Negative", -0.25f, 0 }, BinCase { "Zero", 0.0f, 0 },
                      BinCase { "Half", 0.5f, 127 }, BinCase { "AboveOne", 3.0f, 255 },
                      BinCase { "NotANumber", std::numeric_limits<float>::quiet_NaN(), 0 }),
    [](const auto& info) { return info.param.name; });

TEST(VXHistogramView, CountsLuminanceAndChannelsOfAnEightBitPicture)
{
    gfx::Image image(2, 1, gfx::PixelFormat::RGBA8);
    image.setPixel(0, 0, gfx::Color(1, 0, 0, 1));
    image.setPixel(1, 0, gfx::Color(0, 0, 1, 1));
    VXHistogramCounts counts;
    ASSERT_TRUE(VXHistogramView::countHistogram(image, counts));
    EXPECT_EQ(counts.counters[1][255], 1);
    EXPECT_EQ(counts.counters[1][0], 1);
    EXPECT_EQ(counts.counters[3][255], 1);
    EXPECT_EQ(counts.counters[0][int(0.2126f * 255)], 1);
    EXPECT_EQ(counts.counters[0][int(0.0722f * 255)], 1);
    EXPECT_FALSE(VXHistogramView::countHistogram(gfx::Image(), counts));
}

namespace {

// Rows filled in one column of a rendered histogram (from the bottom up).
int filledRows(const gfx::Image& bitmap, int column)
{
    int rows = 0;
    for (int y = 0; y < bitmap.pixelHeight(); ++y)
        rows += bitmap.pixel(column, y).alpha() > 0 ? 1 : 0;
    return rows;
}

} // namespace

TEST(VXHistogramView, FlatPictureFillsOneBinAndTheCapLimitsTheScale)
{
    VXHistogramCounts counts;
    // 4000 pixels: cap 100. 3950 at 0.5 (bin 127, above the cap), 50 at 1.0 (bin 255).
    ASSERT_TRUE(VXHistogramView::countHistogram(floatImage(100, 40, 0.5f, 50, 1.0f), counts));
    gfx::Image bars = VXHistogramView::renderHistogram(counts, 100, VXHistogramView::Luminance, false, 256, 40);
    EXPECT_EQ(filledRows(bars, 127), 40);
    EXPECT_EQ(filledRows(bars, 255), 20);
    for (int c : { 0, 126, 128, 200, 254 })
        EXPECT_EQ(filledRows(bars, c), 0) << c;
    // The bar sits at the bottom, in grey 190.
    EXPECT_EQ(bars.pixel(255, 39).hexString(), "#BEBEBEFF");
    EXPECT_EQ(bars.pixel(255, 0).alpha(), 0);

    // Twice as wide: each bin spans two columns.
    gfx::Image wide = VXHistogramView::renderHistogram(counts, 100, VXHistogramView::Luminance, false, 512, 40);
    EXPECT_EQ(filledRows(wide, 254), 40);
    EXPECT_EQ(filledRows(wide, 255), 40);
    EXPECT_EQ(filledRows(wide, 510), 20);
}

TEST(VXHistogramView, NarrowOutputSamplesTheBins)
{
    VXHistogramCounts counts;
    counts.counters[0][126] = 10;
    counts.counters[0][127] = 10;
    // Half as wide: column c shows bin 2c, so bin 127 gets no column.
    gfx::Image narrow = VXHistogramView::renderHistogram(counts, 100, VXHistogramView::Luminance, false, 128, 10);
    for (int c = 0; c < 128; ++c)
        ASSERT_EQ(filledRows(narrow, c), c == 63 ? 10 : 0) << c;
}

namespace {

struct ColourCase {
    std::string name;
    std::int8_t type;
    bool curveStyle;
    std::string colour; // of the red-only bar
};

class HistogramColours : public ::testing::TestWithParam<ColourCase> { };

} // namespace

TEST_P(HistogramColours, BarColourFollowsTypeAndStyle)
{
    const auto& c = GetParam();
    // One full bar per channel, each in its own column: red in 10, green in 20, blue in 30,
    // luminance in 40.
    VXHistogramCounts counts;
    counts.counters[1][10] = counts.counters[2][20] = counts.counters[3][30] = counts.counters[0][40] = 5;
    gfx::Image bars = VXHistogramView::renderHistogram(counts, 1000, c.type, c.curveStyle, 256, 8);
    auto colourAt = [&](int column) {
        gfx::Color px = bars.pixel(column, 7);
        return px.alpha() == 0 ? std::string("none") : px.hexString();
    };
    EXPECT_EQ(colourAt(10), c.colour);
    EXPECT_EQ(colourAt(40), c.type == 4 ? (c.curveStyle ? "#919191FF" : "#BEBEBEFF") : "none");
}

INSTANTIATE_TEST_SUITE_P(Types, HistogramColours,
    ::testing::Values(ColourCase { "AllChannels", 0, false, "#FF0000FF" },
                      ColourCase { "AllChannelsCurveStyle", 0, true, "#FF0000FF" },
                      ColourCase { "Red", 1, false, "#FF0000FF" }, ColourCase { "RedCurveStyle", 1, true, "#919191FF" },
                      ColourCase { "Green", 2, false, "none" }, ColourCase { "Luminance", 4, false, "none" },
                      ColourCase { "LuminanceCurveStyle", 4, true, "none" }),
    [](const auto& info) { return info.param.name; });

namespace {

class VXHistogramViewTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        window = std::make_shared<ui::Window>(ui::Rect(0, 0, 300, 100));
        window->makeKeyAndOrderFront();
        view = std::make_shared<VXHistogramView>(ui::Rect(10, 10, 256, 50));
        window->contentView()->addSubview(view);
        image = VXImage::create(floatImage(40, 10, 0.5f));
    }

    void click()
    {
        ui::Point p = view->convertPointToView(view->bounds().center(), nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window));
    }

    ui::WindowPtr window;
    std::shared_ptr<VXHistogramView> view;
    std::shared_ptr<VXImage> image;
};

} // namespace

TEST_F(VXHistogramViewTest, RendersOnceATenthOfASecondAfterTheLastChange)
{
    view->setImage(image);
    base::RunLoop::main().advance(0.05);
    view->setType(VXHistogramView::Luminance);
    base::RunLoop::main().advance(0.09);
    EXPECT_FALSE(view->histogramImage());
    base::RunLoop::main().advance(0.02);
    ASSERT_TRUE(view->histogramImage());
    EXPECT_EQ(view->histogramImage()->pixelWidth(), 256);
    EXPECT_EQ(filledRows(*view->histogramImage(), 127), 50);

    // The same image or type again schedules nothing.
    view->setHistogramImage(std::nullopt);
    view->setImage(image);
    view->setType(VXHistogramView::Luminance);
    base::RunLoop::main().advance(1);
    EXPECT_FALSE(view->histogramImage());
}

TEST_F(VXHistogramViewTest, BitmapFollowsTheBackingScale)
{
    window->setBackingScaleFactor(2);
    view->setImage(image);
    base::RunLoop::main().advance(0.2);
    ASSERT_TRUE(view->histogramImage());
    EXPECT_EQ(view->histogramImage()->pixelWidth(), 512);
    EXPECT_EQ(view->histogramImage()->pixelHeight(), 100);
    EXPECT_DOUBLE_EQ(view->histogramImage()->size().width, 256);
}

TEST_F(VXHistogramViewTest, ClicksCycleTheTypeWhileEnabled)
{
    std::vector<int> seen;
    for (int i = 0; i < 6; ++i) {
        click();
        seen.push_back(view->type());
    }
    EXPECT_EQ(seen, (std::vector<int> { 1, 2, 3, 4, 0, 1 }));
    view->setEnabled(false);
    click();
    EXPECT_EQ(view->type(), 1);
}
