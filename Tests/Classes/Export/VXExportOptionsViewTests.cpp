#include "ExportTestSupport.h"

#include "Controls/PopUpButton.h"
#include "Controls/Slider.h"
#include "ImageIO/ImageType.h"
#include "ResolutionJPEG.h"
#include "RowName.h"
#include "Task.h"
#include "VXBatchProcessing.h"

namespace {

using View = VXExportOptionsView;

base::Value tiffMetadata(base::Value tiff)
{
    base::Value metadata = base::Value::Dictionary();
    metadata.set("{TIFF}", std::move(tiff));
    return metadata;
}

base::Value dictionary(std::initializer_list<std::pair<const char*, base::Value>> entries)
{
    base::Value d = base::Value::Dictionary();
    for (const auto& [key, value] : entries)
        d.set(key, value);
    return d;
}

// --- What a new view shows, from the picture's metadata and what earlier exports stored

struct OptionsCase {
    const char* name;
    base::Value metadata;
    int width, height;
    base::Value stored; // user defaults before the view is made
    std::function<void(View&)> check;
};

class ExportOptionsViewTest : public ExportTest, public ::testing::WithParamInterface<OptionsCase> { };

TEST_P(ExportOptionsViewTest, ShowsWhatMetadataAndStoredChoicesSay)
{
    const OptionsCase& c = GetParam();
    for (const auto& [key, value] : c.stored.asDictionary())
        base::UserDefaults::standard().setObject(value, key);
    auto view = View::exportOptionsViewWithMetadata(c.metadata, std::nullopt, 16, c.width, c.height);
    ASSERT_TRUE(view);
    c.check(*view);
}

void expectField(const std::shared_ptr<ui::TextField>& field, const std::string& text, bool shown = true)
{
    EXPECT_EQ(field->stringValue(), text);
    EXPECT_EQ(!field->isHidden(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExportOptionsViewTest,
    ::testing::Values(
        OptionsCase { "first_export", base::Value::Dictionary(), 640, 480, base::Value::Dictionary(),
                      [](View& v) {
                          EXPECT_EQ(v.type(), gfx::ImageType::JPEG);
                          EXPECT_EQ(v.tabView()->indexOfSelectedTab(), 1);
                          EXPECT_DOUBLE_EQ(v.qualitySlider()->doubleValue(), 0.85);
                          base::Value p = v.imageProperties();
                          EXPECT_DOUBLE_EQ(p[View::kLossyCompressionQualityKey].asDouble(), 0.85);
                          EXPECT_EQ(v.compressionPopUpButton()->indexOfSelectedItem(), 1);
                          EXPECT_EQ(p["{TIFF}"]["Compression"].asInt(), 5);
                          EXPECT_EQ(v.depthPopUpButton()->indexOfSelectedItem(), 1);
                          EXPECT_EQ(v.resolutionTextField()->stringValue(), "240");
                          EXPECT_EQ(v.resolutionUnitsPopupButton()->indexOfSelectedItem(), 0);
                          EXPECT_EQ(p["DPIWidth"].asInt(), 609);
                          EXPECT_EQ(p["DPIHeight"].asInt(), 609);
                          EXPECT_EQ(p["Depth"].asInt(), 8);
                          EXPECT_EQ(v.sharpenLevel(), 0u);
                          EXPECT_EQ(v.newSize(), gfx::Size(640, 480));
                          EXPECT_FALSE(v.widthTextField()->isEnabled());
                          EXPECT_EQ(VXExportService::colorSpaceCodeForIndex(v.colorSpaceIndex()), 0);
                          EXPECT_EQ(base::UserDefaults::standard().stringForKey(View::kPreviousExportImageTypeKey),
                                    gfx::ImageType::JPEG);
                      } },
        OptionsCase { "tiff_300_per_inch",
                      tiffMetadata(dictionary({ { "XResolution", 300.0 }, { "YResolution", 300.0 }, { "ResolutionUnit", 2 } })),
                      640, 480, base::Value::Dictionary(),
                      [](View& v) {
                          EXPECT_EQ(v.resolutionTextField()->stringValue(), "300");
                          EXPECT_EQ(v.resolutionUnitsPopupButton()->indexOfSelectedItem(), 1);
                          EXPECT_EQ(v.imageProperties()["DPIWidth"].asInt(), 300);
                          EXPECT_EQ(base::UserDefaults::standard().integerForKey(View::kPreviousExportResolutionKey), 300);
                      } },
        OptionsCase { "x_resolution_alone_uses_the_stored_one",
                      tiffMetadata(dictionary({ { "XResolution", 300.0 } })), 640, 480,
                      dictionary({ { "kPreviousExportResolutionKey", 150 }, { "kPreviousExportResolutionUnitKey", 2 } }),
                      [](View& v) {
                          EXPECT_EQ(v.resolutionTextField()->stringValue(), "150");
                          EXPECT_EQ(v.resolutionUnitsPopupButton()->indexOfSelectedItem(), 1);
                          EXPECT_EQ(v.imageProperties()["DPIWidth"].asInt(), 150);
                      } },
        OptionsCase { "long_side_landscape", base::Value::Dictionary(), 4000, 3000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 1 } }),
                      [](View& v) {
                          expectField(v.heightTextField(), "4000");
                          EXPECT_TRUE(v.widthTextField()->isHidden());
                          EXPECT_TRUE(v.xView()->isHidden());
                          EXPECT_EQ(v.newSize(), gfx::Size(4000, 3000));
                      } },
        OptionsCase { "short_side_landscape", base::Value::Dictionary(), 4000, 3000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 2 } }),
                      [](View& v) { expectField(v.heightTextField(), "3000"); } },
        OptionsCase { "long_side_portrait", base::Value::Dictionary(), 3000, 4000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 1 } }),
                      [](View& v) { expectField(v.heightTextField(), "4000"); } },
        OptionsCase { "short_side_portrait", base::Value::Dictionary(), 3000, 4000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 2 } }),
                      [](View& v) { expectField(v.heightTextField(), "3000"); } },
        OptionsCase { "stored_long_side_over_the_limit", base::Value::Dictionary(), 4000, 3000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 1 }, { "kPreviousExportLongSideKey", 90000 } }),
                      [](View& v) { expectField(v.heightTextField(), "15000"); } },
        OptionsCase { "stored_dimensions_capped", base::Value::Dictionary(), 4000, 3000,
                      dictionary({ { "kPreviousExportDimensionTypeKey", 3 },
                                   { "kPreviousExportDimensionsSizeKey", "{20000, 100}" } }),
                      [](View& v) {
                          expectField(v.widthTextField(), "15000");
                          expectField(v.heightTextField(), "100");
                          EXPECT_FALSE(v.xView()->isHidden());
                      } },
        OptionsCase { "unreadable_stored_values_fall_back", base::Value::Dictionary(), 640, 480,
                      dictionary({ { "PreviousExportImageTypeKey", "public.nonsense" },
                                   { "kPreviousExportQualityKey", "high" },
                                   { "kPreviousExportDimensionTypeKey", 3 },
                                   { "kPreviousExportDimensionsSizeKey", "{a lot}" },
                                   { "kPreviousExportCompressionKey", "Zstandard" } }),
                      [](View& v) {
                          EXPECT_EQ(v.type(), gfx::ImageType::JPEG);
                          EXPECT_DOUBLE_EQ(v.qualitySlider()->doubleValue(), 0.85);
                          expectField(v.widthTextField(), "640");
                          expectField(v.heightTextField(), "480");
                          EXPECT_EQ(v.compressionPopUpButton()->indexOfSelectedItem(), 1);
                      } }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- Depth and page per type

struct DepthCase {
    const char* name;
    std::string type;
    int depthIndex;
    unsigned depth;
    int tab;
};

class ExportOptionsDepthTest : public ExportTest, public ::testing::WithParamInterface<DepthCase> { };

TEST_P(ExportOptionsDepthTest, DepthAndPageFollowTheType)
{
    const DepthCase& c = GetParam();
    auto view = View::exportOptionsViewWithMetadata(base::Value::Dictionary(), std::nullopt, 16, 640, 480);
    auto panel = ui::SavePanel::savePanel();
    view->addViewToSavePanel(panel);
    ASSERT_GE(view->popUpButton()->indexOfItemWithTitle(
                  VXBatchProcessing::readableSaveTypesForSaveTypes({ c.type }).front()),
              0)
        << "type not offered";
    view->popUpButton()->chooseItemAtIndex(
        view->popUpButton()->indexOfItemWithTitle(VXBatchProcessing::readableSaveTypesForSaveTypes({ c.type }).front()));
    view->depthPopUpButton()->chooseItemAtIndex(c.depthIndex);
    EXPECT_EQ(view->type(), c.type);
    EXPECT_EQ(view->depth(), c.depth);
    EXPECT_EQ(view->imageProperties()["Depth"].asInt(), static_cast<int64_t>(c.depth));
    EXPECT_EQ(view->tabView()->indexOfSelectedTab(), c.tab);
    EXPECT_EQ(panel->allowedContentTypes(), std::vector<std::string> { c.type });
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(View::kPreviousExportImageTypeKey), c.type);
    EXPECT_EQ(base::UserDefaults::standard().stringForKey(View::kPreviousExportDepthKey),
              view->depthPopUpButton()->titleOfSelectedItem());
}

INSTANTIATE_TEST_SUITE_P(Types, ExportOptionsDepthTest,
                         ::testing::Values(DepthCase { "tiff_item0", gfx::ImageType::TIFF, 0, 8, 2 },
                                           DepthCase { "tiff_item1", gfx::ImageType::TIFF, 1, 16, 2 },
                                           DepthCase { "jpeg2000", gfx::ImageType::JPEG2000, 0, 16, 1 },
                                           DepthCase { "jpeg_item1", gfx::ImageType::JPEG, 1, 8, 1 },
                                           DepthCase { "png_item1", gfx::ImageType::PNG, 1, 8, 0 },
                                           DepthCase { "photoshop_item1", gfx::ImageType::Photoshop, 1, 8, 0 }),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// --- Size fields: red over the limit while typed, cut on a change of mode, stored per mode

TEST_F(ExportTest, SideOverTheLimitShowsRedAndIsCutWhenTheModeChanges)
{
    auto view = View::exportOptionsViewWithMetadata(base::Value::Dictionary(), std::nullopt, 16, 4000, 3000);
    view->setResizeMode(View::LongSide);
    auto height = view->heightTextField();
    height->setStringValue("20000");
    view->controlTextDidChange(*height);
    EXPECT_EQ(height->textColor(), gfx::Color::from255(220, 30, 30));
    EXPECT_EQ(view->newSize().width, 15000); // the output is capped whatever the field says
    height->setStringValue("1200");
    view->controlTextDidChange(*height);
    EXPECT_FALSE(height->textColor()); // the field's own colour
    height->setStringValue("16000");

    view->setResizeMode(View::WidthAndHeight);
    auto& defaults = base::UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey(View::kPreviousExportLongSideKey), 15000);
    EXPECT_EQ(defaults.integerForKey(View::kPreviousExportDimensionTypeKey), View::WidthAndHeight);
    expectField(view->widthTextField(), "4000");
    view->widthTextField()->setStringValue("800");
    view->heightTextField()->setStringValue("800");
    view->setResizeMode(View::ShortSide);
    EXPECT_EQ(defaults.stringForKey(View::kPreviousExportDimensionsSizeKey), "{800, 800}");
    expectField(view->heightTextField(), "3000");
    EXPECT_EQ(view->newSize(), gfx::Size(4000, 3000));
}

// --- Through the real export

const std::string kTallPhoto = "photos/DSC_3079.jpg"; // 720 x 1280

TEST_F(ExportTest, LongSide1200AtQualityHalfIsSmallerThanAt95AndTheChoicesSurviveARestart)
{
    auto doc = openImage(testpaths::testdata(kTallPhoto));
    ASSERT_TRUE(doc);
    const std::string low = outFolder + "/low.jpg", high = outFolder + "/high.jpg";
    auto choose = [](double quality) {
        return [quality](View& v) {
            v.setType(gfx::ImageType::JPEG);
            v.setResizeMode(View::LongSide);
            v.heightTextField()->setStringValue("1200");
            v.controlTextDidChange(*v.heightTextField());
            v.setQuality(quality);
            v.setSharpenLevel(2);
            v.setColorSpaceIndex(1);
        };
    };
    ASSERT_TRUE(exportThroughPanel(*doc, high, choose(0.95)));
    ASSERT_TRUE(exportThroughPanel(*doc, low, choose(0.5)));
    ASSERT_TRUE(alerts.empty()) << alerts[0].message;
    for (const auto& path : { low, high }) {
        auto source = gfx::ImageSource::createWithFile(path);
        ASSERT_TRUE(source);
        gfx::Image upright = readUpright(path);
        EXPECT_EQ(std::max(upright.pixelWidth(), upright.pixelHeight()), 1200) << path;
        EXPECT_EQ(std::min(upright.pixelWidth(), upright.pixelHeight()), 675) << path;
    }
    EXPECT_LT(std::filesystem::file_size(low), std::filesystem::file_size(high) * 3 / 4);

    // A new launch reads its settings afresh from the file the last one wrote.
    const std::string relaunched = root + "/relaunched.plist";
    std::filesystem::copy_file(base::UserDefaults::standard().path(), relaunched);
    base::UserDefaults::setStandardPath(root + "/empty.plist");
    auto fresh = View::exportOptionsViewWithMetadata(base::Value::Dictionary(), std::nullopt, 16, 720, 1280);
    EXPECT_EQ(fresh->dimensionsPopup()->selectedTag(), 0); // nothing remembered without the file
    base::UserDefaults::setStandardPath(relaunched);

    std::shared_ptr<View> shown;
    ui::SavePanel::setTestResponder([&](const ui::SavePanel& panel) {
        shown = std::dynamic_pointer_cast<View>(panel.accessoryView());
        return std::vector<std::string> {};
    });
    doc->exportDocument(nullptr);
    ASSERT_TRUE(waitFor([&] { return shown != nullptr; }));
    EXPECT_EQ(shown->type(), gfx::ImageType::JPEG);
    EXPECT_EQ(shown->dimensionsPopup()->selectedTag(), View::LongSide);
    EXPECT_EQ(shown->heightTextField()->stringValue(), "1200");
    EXPECT_DOUBLE_EQ(shown->qualitySlider()->doubleValue(), 0.5);
    EXPECT_EQ(shown->qualityValueTextField()->stringValue(), "50");
    EXPECT_EQ(shown->sharpenLevel(), 2u);
    EXPECT_EQ(shown->colorSpaceIndex(), 1);
    EXPECT_EQ(shown->newSize(), gfx::Size(675, 1200));
}

// The export panel shows the resolution the picture states, in its unit, whatever an
// earlier export stored, and the file is written at it. A picture that states none, or only
// an aspect ratio (JFIF density unit 0, restated in EXIF without an absolute unit), shows
// and gets the default 72 ppi.
struct ResolutionCase {
    const char* name;
    std::string type;                      // of the picture opened
    solvane_test::JPEGResolution jpeg;     // for a JPEG
    double fileDPI;                        // for a PNG or TIFF: its resolution, 0 none
    std::string shown, unit;               // in the panel
    double written;                        // the exported file's pixels per inch
};

class ExportResolutionTest : public ExportTest, public ::testing::WithParamInterface<ResolutionCase> { };

TEST_P(ExportResolutionTest, PanelShowsAndFileGetsTheStatedResolution)
{
    const ResolutionCase& c = GetParam();
    const std::string photo = root + "/stated." + gfx::ImageType::preferredExtension(c.type);
    if (c.type == gfx::ImageType::JPEG) {
        const std::vector<uint8_t> jpeg = solvane_test::jpegWithResolution(c.jpeg);
        ASSERT_FALSE(jpeg.empty());
        ASSERT_TRUE(base::FileManager::writeAtomically(photo, jpeg));
    } else {
        gfx::Image grey(64, 64, gfx::PixelFormat::RGBA8);
        grey.fill(gfx::Color(0.5, 0.5, 0.5, 1));
        gfx::ImageDestinationOptions options;
        options.dpi = c.fileDPI;
        auto destination = gfx::ImageDestination::createWithFile(photo, c.type);
        destination->addImage(grey, options);
        ASSERT_TRUE(destination->finalize()) << destination->errorMessage();
    }
    base::UserDefaults::standard().setObject(base::Value(int64_t(150)), View::kPreviousExportResolutionKey);
    base::UserDefaults::standard().setObject(base::Value(int64_t(View::kResolutionUnitCentimeter)),
                                             View::kPreviousExportResolutionUnitKey);
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    for (const std::string& type : { gfx::ImageType::JPEG, gfx::ImageType::PNG, gfx::ImageType::TIFF }) {
        SCOPED_TRACE(type);
        const std::string path = outFolder + "/exported." + gfx::ImageType::preferredExtension(type);
        std::string shown, unit;
        ASSERT_TRUE(exportThroughPanel(*doc, path, [&](View& v) {
            v.setType(type);
            shown = v.resolutionTextField()->stringValue();
            unit = v.resolutionUnitsPopupButton()->titleOfSelectedItem();
        }));
        EXPECT_TRUE(alerts.empty());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(unit, c.unit);
        auto written = gfx::ImageSource::createWithFile(path);
        ASSERT_TRUE(written);
        EXPECT_NEAR(written->properties().dpiWidth, c.written, 0.02);
        EXPECT_NEAR(written->properties().dpiHeight, c.written, 0.02);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stated, ExportResolutionTest,
    ::testing::Values(
        ResolutionCase { "jfif_unit_0", gfx::ImageType::JPEG, { 0, 1, 1, std::nullopt, std::nullopt }, 0, "72",
                         "pixels/inch", 72 },
        ResolutionCase { "jfif_unit_0_restated_in_exif", gfx::ImageType::JPEG, { 0, 1, 1, 1.0, std::nullopt }, 0,
                         "72", "pixels/inch", 72 },
        ResolutionCase { "exif_without_absolute_unit", gfx::ImageType::JPEG, { 0, 1, 1, 1.0, 1 }, 0, "72",
                         "pixels/inch", 72 },
        ResolutionCase { "jfif_72_dpi", gfx::ImageType::JPEG, { 1, 72, 72, std::nullopt, std::nullopt }, 0, "72",
                         "pixels/inch", 72 },
        ResolutionCase { "jfif_300_dpi", gfx::ImageType::JPEG, { 1, 300, 300, std::nullopt, std::nullopt }, 0,
                         "300", "pixels/inch", 300 },
        ResolutionCase { "jfif_100_per_cm", gfx::ImageType::JPEG, { 2, 100, 100, std::nullopt, std::nullopt }, 0,
                         "100", "pixels/cm", 254 },
        ResolutionCase { "exif_only", gfx::ImageType::JPEG, { 0, 1, 1, 300.0, 2 }, 0, "300", "pixels/inch", 300 },
        // EXIF knows inches and centimetres only: a camera file's unit 0 or 1 is the default,
        // inches, whatever unit an earlier export used.
        ResolutionCase { "camera_exif_300_unit_0", gfx::ImageType::JPEG, { 0, 1, 1, 300.0, 0, false }, 0, "300",
                         "pixels/inch", 300 },
        ResolutionCase { "camera_exif_300_unit_1", gfx::ImageType::JPEG, { 0, 1, 1, 300.0, 1, false }, 0, "300",
                         "pixels/inch", 300 },
        ResolutionCase { "exif_300_unit_0_beside_jfif_aspect", gfx::ImageType::JPEG, { 0, 1, 1, 300.0, 0 }, 0, "300",
                         "pixels/inch", 300 },
        ResolutionCase { "exif_300_unit_0_beside_jfif_aspect_300_300", gfx::ImageType::JPEG, { 0, 300, 300, 300.0, 0 },
                         0, "300", "pixels/inch", 300 },
        ResolutionCase { "camera_exif_50_per_cm", gfx::ImageType::JPEG, { 0, 1, 1, 50.0, 3, false }, 0, "50",
                         "pixels/cm", 127 },
        ResolutionCase { "png_phys_300_dpi", gfx::ImageType::PNG, {}, 300, "300", "pixels/inch", 300 },
        ResolutionCase { "png_none", gfx::ImageType::PNG, {}, 0, "72", "pixels/inch", 72 },
        ResolutionCase { "tiff_300_dpi", gfx::ImageType::TIFF, {}, 300, "300", "pixels/inch", 300 },
        ResolutionCase { "tiff_none", gfx::ImageType::TIFF, {}, 0, "72", "pixels/inch", 72 }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

// TIFF compression chosen in the panel reaches the file.
TEST_F(ExportTest, TiffCompressionReachesTheFile)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    const std::string none = outFolder + "/none.tif", zip = outFolder + "/zip.tif";
    auto choose = [](int item) {
        return [item](View& v) {
            v.setType(gfx::ImageType::TIFF);
            v.setDepthIndex(0);
            v.compressionPopUpButton()->chooseItemAtIndex(item);
        };
    };
    ASSERT_TRUE(exportThroughPanel(*doc, none, choose(0)));
    ASSERT_TRUE(exportThroughPanel(*doc, zip, choose(2)));
    auto compression = [](const std::string& path) {
        auto result = base::Task::capture({ "identify", "-format", "%C", path });
        return result.standardOutput;
    };
    EXPECT_EQ(compression(none), "None");
    EXPECT_EQ(compression(zip), "Zip");
    EXPECT_LT(std::filesystem::file_size(zip), std::filesystem::file_size(none));
}

} // namespace
