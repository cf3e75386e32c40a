#include "PdfRaster.h"

#include "Controls/ImageView.h"
#include "FileManager.h"
#include "Modal/ModalSession.h"
#include "Print/PrintInfo.h"
#include "Print/PrintOperation.h"
#include "Print/PrintPanel.h"
#include "RowName.h"
#include "UITestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace {

class PrintOperationTest : public UITestEnvironment {
protected:
    void SetUp() override
    {
        UITestEnvironment::SetUp();
        root = base::FileManager::makeTemporaryDirectory("solvane-print-");
    }
    void TearDown() override
    {
        ui::PrintPanel::setTestResponder(nullptr);
        base::FileManager::removeItem(root);
        UITestEnvironment::TearDown();
    }

    // A dark image view of the given pixel size.
    static std::shared_ptr<ui::ImageView> imageView(int width, int height)
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        image.fill(gfx::Color(0.1, 0.2, 0.5, 1));
        return std::make_shared<ui::ImageView>(ui::Rect(0, 0, width, height), image);
    }

    static std::shared_ptr<ui::PrintInfo> photoSettings(double margin)
    {
        auto info = std::make_shared<ui::PrintInfo>();
        info->setLeftMargin(margin);
        info->setRightMargin(margin);
        info->setTopMargin(margin);
        info->setBottomMargin(margin);
        info->setHorizontalPagination(ui::PrintingPagination::Fit);
        info->setVerticalPagination(ui::PrintingPagination::Fit);
        return info;
    }

    std::string root;
};

struct FitCase {
    const char* name;
    int width, height;
    const char* paper;
    ui::PaperOrientation orientation;
};

class PrintFitTest : public PrintOperationTest, public ::testing::WithParamInterface<FitCase> { };

// The page of a fitted print holds the whole view, scaled to the printable area (never
// enlarged), centred with equal margins, on exactly one page.
TEST_P(PrintFitTest, OnePageCentredAtFitScale)
{
    const FitCase& c = GetParam();
    auto info = photoSettings(36);
    ASSERT_TRUE(info->setPaperName(c.paper));
    info->setOrientation(c.orientation);
    auto op = ui::PrintOperation::printOperationWithView(imageView(c.width, c.height), info);
    const ui::Size paper = info->paperSize();
    const double areaW = paper.width - 72, areaH = paper.height - 72;
    const double expectedScale = std::min({ 1.0, areaW / c.width, areaH / c.height });
    EXPECT_NEAR(op->scale(), expectedScale, 1e-9);
    EXPECT_EQ(op->pageCount(), 1);

    std::string pdf = root + "/print.pdf";
    ASSERT_TRUE(op->writePDF(pdf));
    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const gfx::Image& page = pages[0];
    EXPECT_NEAR(page.pixelWidth(), paper.width, 1);
    EXPECT_NEAR(page.pixelHeight(), paper.height, 1);
    InkBox box = inkBox(page);
    ASSERT_GT(box.width(), 0);
    EXPECT_NEAR(box.width(), c.width * expectedScale, 2);
    EXPECT_NEAR(box.height(), c.height * expectedScale, 2);
    const double leftGap = box.left, rightGap = page.pixelWidth() - 1 - box.right;
    const double topGap = box.top, bottomGap = page.pixelHeight() - 1 - box.bottom;
    EXPECT_NEAR(leftGap, rightGap, 2);
    EXPECT_NEAR(topGap, bottomGap, 2);
    EXPECT_GE(std::min({ leftGap, rightGap, topGap, bottomGap }), 36 - 1);
}

INSTANTIATE_TEST_SUITE_P(Pages, PrintFitTest,
                         ::testing::Values(FitCase { "wide_large_A4", 3000, 1200, "A4", ui::PaperOrientation::Portrait },
                                           FitCase { "tall_large_letter", 900, 4000, "US Letter",
                                                     ui::PaperOrientation::Portrait },
                                           FitCase { "wide_landscape", 2400, 1600, "A4",
                                                     ui::PaperOrientation::Landscape },
                                           FitCase { "small_stays_own_size", 120, 80, "A4",
                                                     ui::PaperOrientation::Portrait }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

TEST_F(PrintOperationTest, AutomaticPaginationTilesTheViewOverPages)
{
    auto info = photoSettings(36);
    info->setHorizontalPagination(ui::PrintingPagination::Automatic);
    info->setVerticalPagination(ui::PrintingPagination::Automatic);
    // A4 less 36-point margins: 523 x 770 points; the view needs two columns and one row.
    auto op = ui::PrintOperation::printOperationWithView(imageView(800, 500), info);
    EXPECT_EQ(op->pageColumns(), 2);
    EXPECT_EQ(op->pageRows(), 1);
    std::string pdf = root + "/tiles.pdf";
    ASSERT_TRUE(op->writePDF(pdf));
    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 2u);
    InkBox first = inkBox(pages[0]), second = inkBox(pages[1]);
    EXPECT_NEAR(first.width(), 523, 2);
    EXPECT_NEAR(second.width(), 800 - 523, 2);
}

TEST_F(PrintOperationTest, PanelChoosesFileAndPaperAndCancelWritesNothing)
{
    auto info = photoSettings(36);
    auto op = ui::PrintOperation::printOperationWithView(imageView(300, 200), info);
    op->printPanel()->setOptions(ui::PrintPanelOptions::ShowsOrientation | ui::PrintPanelOptions::ShowsPaperSize);

    std::vector<std::string> offered;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        offered = ui::PrintPanel::destinations();
        return std::optional<ui::PrintPanel::Choice>();
    });
    std::string error;
    EXPECT_FALSE(op->runOperation(&error));
    // The desktop's printers, if any, then "Save as PDF".
    ASSERT_FALSE(offered.empty());
    EXPECT_EQ(offered.back(), "Save as PDF");
    EXPECT_TRUE(std::filesystem::is_empty(root));

    const std::string pdf = root + "/chosen.pdf";
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        ui::PrintPanel::Choice choice;
        choice.path = pdf;
        choice.paper = "US Letter";
        choice.orientation = ui::PaperOrientation::Landscape;
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    ASSERT_TRUE(op->runOperation(&error)) << error;
    EXPECT_EQ(info->paperName(), "US Letter");
    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_NEAR(pages[0].pixelWidth(), 792, 1);
    EXPECT_NEAR(pages[0].pixelHeight(), 612, 1);
}

TEST_F(PrintOperationTest, FailedWriteKeepsTheOldFileAndLeavesNothingBehind)
{
    auto op = ui::PrintOperation::printOperationWithView(imageView(300, 200), photoSettings(36));
    // A directory where the file should go: the rename fails after the PDF was made.
    const std::string blocked = root + "/blocked.pdf";
    ASSERT_TRUE(base::FileManager::createDirectory(blocked, false));
    ASSERT_TRUE(base::FileManager::writeAtomically(blocked + "/keep.txt", std::string_view("old")));
    std::string error;
    EXPECT_FALSE(op->writePDF(blocked, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(base::FileManager::isDirectory(blocked));
    EXPECT_TRUE(base::FileManager::fileExists(blocked + "/keep.txt"));
    int entries = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 1);
    // A folder that does not exist.
    EXPECT_FALSE(op->writePDF(root + "/missing/print.pdf", &error));
}

} // namespace
