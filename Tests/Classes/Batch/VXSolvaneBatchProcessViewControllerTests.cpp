// The batch run page's own parts: the progress bar and the failed-files list.

#include "Application/UserStories/Batch/VXSolvaneBatchProcessViewController.h"

#include "GraphicsContext.h"
#include "Image.h"
#include "UITestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct BarRow {
    const char* name;
    double minimum, maximum, current;
    double fraction;
};

class ProgressBarFill : public ::testing::TestWithParam<BarRow> {};

TEST_P(ProgressBarFill, FillsItsShareAndNeverANumberThatIsNone)
{
    const BarRow& row = GetParam();
    VXSolvaneBatchProgressIndicator bar({ 0, 0, 200, 10 });
    bar.setMinValue(row.minimum);
    bar.setMaxValue(row.maximum);
    bar.setCurrentValue(row.current);
    EXPECT_DOUBLE_EQ(bar.fillFraction(), row.fraction);

    // Drawn: the orange reaches just the share of the width.
    gfx::Image image(200, 10, gfx::PixelFormat::RGBA8);
    {
        gfx::GraphicsContext context(image);
        bar.draw(bar.bounds(), context);
    }
    const int filledEnd = static_cast<int>(std::lround(200 * row.fraction));
    if (filledEnd > 10) {
        EXPECT_GT(image.pixel(filledEnd - 6, 5).red(), 0.9) << "orange inside the fill";
    }
    if (filledEnd < 190) {
        EXPECT_LT(image.pixel(filledEnd + 6, 5).red(), 0.1) << "black past the fill";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ProgressBarFill,
    ::testing::Values(BarRow { "OneOfFour", 0, 4, 1, 0.25 }, BarRow { "AllDone", 0, 3, 3, 1.0 },
                      BarRow { "NoImagesDrawsEmpty", 0, 0, 0, 0.0 },
                      BarRow { "NotANumberDrawsEmpty", 0, std::numeric_limits<double>::quiet_NaN(), 1, 0.0 },
                      BarRow { "BeyondTheEndIsFull", 0, 2, 5, 1.0 }),
    [](const ::testing::TestParamInfo<BarRow>& info) { return std::string(info.param.name); });

class FailedPathRows : public UITestEnvironment {};

TEST_F(FailedPathRows, FirstRowIsTallerUntilRowsReportAndOddRowsAreLighter)
{
    auto page = VXSolvaneBatchProcessViewController::create();
    page->view();
    auto& table = *page->failedPathsTableView();
    EXPECT_EQ(page->heightOfRow(table, 0), 42.0);
    EXPECT_EQ(page->heightOfRow(table, 1), 38.0);
    EXPECT_EQ(page->heightOfRow(table, 2), 38.0);
    EXPECT_FALSE(page->shouldSelectRow(table, 0));

    auto even = VXSolvaneBatchProcessFailedPathCell::create();
    auto odd = VXSolvaneBatchProcessFailedPathCell::create();
    even->configureForIndex(0, "/photos/a.jpg");
    odd->configureForIndex(1, "/photos/b.jpg");
    EXPECT_EQ(even->textField()->stringValue(), "photos/a.jpg");
    EXPECT_GT(odd->background()->backgroundColor()->red(), even->background()->backgroundColor()->red());

    page->requestAdjustRowHeight(55, 2);
    EXPECT_EQ(page->heightOfRow(table, 2), 55.0);
}

} // namespace
