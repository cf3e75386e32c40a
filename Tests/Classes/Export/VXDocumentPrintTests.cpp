#include "ExportTestSupport.h"

#include "../../Platform/UI/Print/PdfRaster.h"
#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Print/PrintInfo.h"
#include "Print/PrintOperation.h"
#include "Print/PrintPanel.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"

namespace {

class VXDocumentPrintTest : public ExportTest {
protected:
    void TearDown() override
    {
        ui::PrintPanel::setTestResponder(nullptr);
        ExportTest::TearDown();
    }
};

TEST_F(VXDocumentPrintTest, LargestUnprintableEdgeBecomesEveryMargin)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    doc->exportService()->setExportImage(gfx::Image(640, 480, gfx::PixelFormat::RGBA8));
    auto info = doc->printInfo();
    ASSERT_TRUE(info->setPaperName("US Letter")); // 612 x 792
    // 18 points unprintable at the left, right and bottom, 36 at the top.
    info->setImageablePageBounds(ui::Rect(18, 18, 612 - 36, 792 - 18 - 36));
    auto operation = doc->printOperationWithSettings(base::Value::Dictionary(), nullptr);
    ASSERT_TRUE(operation);
    EXPECT_EQ(info->leftMargin(), 36);
    EXPECT_EQ(info->rightMargin(), 36);
    EXPECT_EQ(info->topMargin(), 36);
    EXPECT_EQ(info->bottomMargin(), 36);
    EXPECT_TRUE(info->isHorizontallyCentered() && info->isVerticallyCentered());
    EXPECT_EQ(info->horizontalPagination(), ui::PrintingPagination::Fit);
    EXPECT_EQ(operation->printPanel()->jobStyleHint(), ui::PrintPhotoJobStyleHint);
    EXPECT_TRUE(operation->printPanel()->options() & ui::PrintPanelOptions::ShowsOrientation);
    EXPECT_EQ(operation->view()->frame(), ui::Rect(0, 0, 640, 480));
}

TEST_F(VXDocumentPrintTest, WithoutARenderTheAnswerIsPrintError)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    std::string error;
    EXPECT_FALSE(doc->printOperationWithSettings(base::Value::Dictionary(), &error));
    EXPECT_EQ(error, "Print error");
    EXPECT_FALSE(doc->printOperationWithSettings(base::Value::Dictionary(), nullptr));
}

// An edit while the print's render is on its way leaves no render to print: the user
// hears "Print error" and no panel shows.
TEST_F(VXDocumentPrintTest, RenderOverTakenByAnEditReportsPrintError)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    int panels = 0;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        ++panels;
        return std::optional<ui::PrintPanel::Choice>();
    });
    doc->printDocument(nullptr);
    auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                  false);
    doc->imageProcessor()->activeLayer()->addLayer(filter);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    EXPECT_EQ(alerts[0].message, "Print error");
    EXPECT_EQ(alerts[0].buttons, std::vector<std::string> { "OK" });
    EXPECT_EQ(panels, 0);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

// Print renders full size (16 bits, the picture's own colours), then the page holds the
// render fitted inside equal margins, centred, on one page.
TEST_F(VXDocumentPrintTest, PrintWritesOnePageWithTheRenderCentred)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    const std::string pdf = outFolder + "/print.pdf";
    int panels = 0;
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel& panel, const ui::PrintInfo&) {
        ++panels;
        EXPECT_EQ(panel.jobStyleHint(), ui::PrintPhotoJobStyleHint);
        ui::PrintPanel::Choice choice;
        choice.path = pdf;
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return base::FileManager::fileExists(pdf) || !alerts.empty(); }));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    EXPECT_EQ(panels, 1);
    auto service = doc->exportService();
    EXPECT_EQ(service->depth(), 16u);
    EXPECT_EQ(service->colorSpace(), 0);
    EXPECT_EQ(service->exportImage().pixelWidth(), 640);
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));

    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const gfx::Image& page = pages[0];
    // A4 with 18-point margins: 559 x 806 points of room; 640 x 480 shrinks to 559 wide.
    InkBox box = inkBox(page);
    EXPECT_NEAR(box.width(), 559, 2);
    EXPECT_NEAR(box.height(), 480 * 559.0 / 640, 2);
    EXPECT_NEAR(box.left, page.pixelWidth() - 1 - box.right, 2);
    EXPECT_NEAR(box.top, page.pixelHeight() - 1 - box.bottom, 2);

    // Printing again without edits prints the cached render; an export with other options
    // renders anew.
    const int renders = service->renderCount();
    base::FileManager::removeItem(pdf);
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return base::FileManager::fileExists(pdf); }));
    EXPECT_EQ(service->renderCount(), renders);
    ASSERT_TRUE(exportThroughPanel(*doc, outFolder + "/after.jpg", {}));
    EXPECT_EQ(service->renderCount(), renders + 1);
}

TEST_F(VXDocumentPrintTest, AWideGamutPicturePrintsInSRGBNotMuted)
{
    // A flat colour stored in a wide-gamut profile: the page must show what that colour is
    // in sRGB, not the stored numbers read as sRGB (which look muted).
    const float stored[3] = { 0.25f, 0.65f, 0.15f };
    auto prophoto = gfx::ColorSpace::named(gfx::ColorSpace::Name::ProPhotoRGB);
    gfx::Image picture(320, 240, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* p = picture.mutableRow(y) + x * 4;
            for (int c = 0; c < 3; ++c)
                p[c] = static_cast<uint8_t>(std::lround(stored[c] * 255));
            p[3] = 255;
        }
    const std::string path = outFolder + "/wide.png";
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::PNG);
    gfx::ImageDestinationOptions options;
    options.iccProfile = prophoto->iccProfileData();
    destination->addImage(picture, options);
    ASSERT_TRUE(destination->finalize());
    float expected[4] = { stored[0], stored[1], stored[2], 1 };
    ASSERT_TRUE(prophoto->convert(expected, 1, *gfx::ColorSpace::named(gfx::ColorSpace::Name::SRGB)));
    for (float& v : expected)
        v = std::clamp(v, 0.0f, 1.0f); // a page holds only what sRGB can show

    auto doc = openImage(path);
    ASSERT_FALSE(doc->isClosed());
    const std::string pdf = outFolder + "/print.pdf";
    ui::PrintPanel::setTestResponder([&](const ui::PrintPanel&, const ui::PrintInfo&) {
        ui::PrintPanel::Choice choice;
        choice.path = pdf;
        return std::optional<ui::PrintPanel::Choice>(choice);
    });
    doc->printDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return base::FileManager::fileExists(pdf) || !alerts.empty(); }));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    auto pages = rasterizePDF(pdf);
    ASSERT_EQ(pages.size(), 1u);
    const gfx::Color centre = pages[0].pixel(pages[0].pixelWidth() / 2, pages[0].pixelHeight() / 2);
    EXPECT_NEAR(centre.red(), expected[0], 0.02);
    EXPECT_NEAR(centre.green(), expected[1], 0.02);
    EXPECT_NEAR(centre.blue(), expected[2], 0.02);
}

} // namespace
