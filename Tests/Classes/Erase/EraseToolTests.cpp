// The erase tool in the real document window: entered from the tool strip, the lasso is
// clicked out on the canvas with mouse events, the panel's buttons are clicked, and what
// reached the document is read from its layers, its history and its export.

#include "../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Erase/VXEraseModeController.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Common/VXPolygonView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXEraseSettings.h"

#include "Application.h"
#include "Cursor.h"
#include "ImageIO/ImageType.h"
#include "Pipeline/VXMaskBuffer.h"
#include "RowName.h"
#include "TestPaths.h"
#include "VXAbstractButton.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"
#include "VXSolvaneSliderView.h"

#include <cmath>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace {

// --- Where a lasso point lands in the picture

struct MappingCase {
    const char* name;
    int orientation;
    gfx::Rect bounds;  // the overlay's bounds
    gfx::Rect visible; // the visible region, image pixels, y up
    double height;     // the stored picture's height
    gfx::Point point;  // in the overlay, y down
    gfx::Point expected; // in the picture, rows from the top
};

class EraseLassoMappingTest : public ::testing::TestWithParam<MappingCase> { };

TEST_P(EraseLassoMappingTest, OverlayPointLandsOnThePicture)
{
    const auto& row = GetParam();
    const gfx::Point p
        = VXEraseModeController::imagePointForOverlayPoint(row.point, row.bounds, row.visible, row.orientation, row.height);
    EXPECT_NEAR(p.x, row.expected.x, 1e-9);
    EXPECT_NEAR(p.y, row.expected.y, 1e-9);
}

// The overlay is 100 × 50 at the origin unless a row says otherwise. For the quarter turns
// (5..8) the visible region is the picture's upright 100 × 200 (its sides swapped and doubled).
const MappingCase kMappingCases[] = {
    { "upright", 1, { 0, 0, 100, 50 }, { 10, 20, 200, 100 }, 300, { 50, 25 }, { 110, 230 } },
    { "unknownOrientationAsUpright", 0, { 0, 0, 100, 50 }, { 10, 20, 200, 100 }, 300, { 50, 25 }, { 110, 230 } },
    { "mirrored", 2, { 0, 0, 100, 50 }, { 0, 0, 200, 100 }, 100, { 0, 0 }, { 200, 0 } },
    { "halfTurn", 3, { 0, 0, 100, 50 }, { 0, 0, 200, 100 }, 100, { 0, 0 }, { 200, 100 } },
    { "mirroredVertically", 4, { 0, 0, 100, 50 }, { 0, 0, 200, 100 }, 100, { 0, 0 }, { 0, 100 } },
    { "transposedTopLeft", 5, { 0, 0, 100, 50 }, { 0, 0, 100, 200 }, 200, { 0, 0 }, { 0, 0 } },
    { "transposedTopRight", 5, { 0, 0, 100, 50 }, { 0, 0, 100, 200 }, 200, { 100, 0 }, { 0, 200 } },
    { "turnedRightTopLeft", 6, { 0, 0, 100, 50 }, { 0, 0, 200, 400 }, 400, { 0, 0 }, { 0, 400 } },
    { "turnedRightTopRight", 6, { 0, 0, 100, 50 }, { 0, 0, 200, 400 }, 400, { 100, 0 }, { 0, 0 } },
    { "transverse", 7, { 0, 0, 100, 50 }, { 0, 0, 100, 200 }, 200, { 0, 0 }, { 100, 200 } },
    { "turnedLeft", 8, { 0, 0, 100, 50 }, { 0, 0, 100, 200 }, 200, { 0, 0 }, { 100, 0 } },
    // Zoomed in four times on a part of a 2000-row picture, the overlay placed off the origin.
    { "zoomedRegion", 1, { 20, 10, 400, 300 }, { 1000, 500, 100, 75 }, 2000, { 220, 160 }, { 1050, 1462.5 } },
    { "zoomedRegionCorner", 1, { 20, 10, 400, 300 }, { 1000, 500, 100, 75 }, 2000, { 420, 310 }, { 1100, 1500 } },
};

INSTANTIATE_TEST_SUITE_P(Orientations, EraseLassoMappingTest, ::testing::ValuesIn(kMappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- In the document window

class EraseToolTest : public CanvasWindowTest {
protected:
    std::shared_ptr<VXEraseModeOptionSegment> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<VXEraseModeOptionSegment>(host->currentContainer()) : nullptr;
    }

    void click(const ui::WindowPtr& window, ui::Point at)
    {
        deliver(window, ui::EventType::LeftMouseDown, at);
        deliver(window, ui::EventType::LeftMouseUp, at);
    }
    void clickView(const std::shared_ptr<ui::View>& view)
    {
        ASSERT_TRUE(view && view->window());
        click(view->window(), view->convertPointToView(view->bounds().center(), nullptr));
    }

    bool enterErase(const std::shared_ptr<VXDocument>& doc)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        clickView(strip->eraseButton());
        auto state = doc->appState();
        return waitForAnimated([&] { return state->currentMode() == kVXModeErase && state->transitStep() == 0; });
    }
    bool settleInMain(const std::shared_ptr<VXDocument>& doc)
    {
        auto state = doc->appState();
        return waitForAnimated([&] { return state->currentMode() == kVXModeMain && state->transitStep() == 0; });
    }

    // The erase tool with Lasso chosen on its bar: its option bar, null (and a failure) when
    // the tool did not open.
    std::shared_ptr<VXEraseModeOptionSegment> chooseLasso(const std::shared_ptr<VXDocument>& doc)
    {
        if (!enterErase(doc)) {
            ADD_FAILURE() << "the erase tool did not open";
            return nullptr;
        }
        auto panel = panelOf(doc);
        if (!panel) {
            ADD_FAILURE() << "the erase tool shows no option bar";
            return nullptr;
        }
        clickView(panel->poligonButton.lock());
        return panel;
    }

    // Clicks a square out with the lasso (corners as fractions of the visible picture) and
    // closes it on its first point.
    void lassoSquare(const std::shared_ptr<VXDocument>& doc, double x0, double y0, double x1, double y1)
    {
        auto window = windowOf(doc);
        for (auto [x, y] : { std::pair { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 }, { x0, y0 } })
            click(window, inWindow(doc, x, y));
    }

    std::shared_ptr<const vxcore::MaskBuffer> markedArea(const std::shared_ptr<VXDocument>& doc)
    {
        auto working = doc->appState()->workingProcessor();
        auto layer = working ? working->editedLayer() : nullptr;
        auto mask = layer ? layer->mask() : nullptr;
        return mask ? mask->buffer() : nullptr;
    }

    // A photograph with a small red object on it; its centre and radius as fractions.
    std::string photoWithObject(double cx, double cy, double radius)
    {
        auto source = gfx::ImageSource::createWithFile(testpaths::testdata("photos/DSCN0010.jpg"));
        gfx::ImageDecodeOptions options;
        options.applyOrientation = true;
        gfx::Image photo = source ? source->createImage(options) : gfx::Image();
        EXPECT_FALSE(photo.isEmpty());
        gfx::Image image(photo.pixelWidth(), photo.pixelHeight(), gfx::PixelFormat::RGBA8);
        const double w = photo.pixelWidth(), h = photo.pixelHeight();
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) {
                gfx::Color c = std::hypot(x + 0.5 - cx * w, y + 0.5 - cy * h) < radius * w
                    ? gfx::Color(0.9, 0.05, 0.05, 1)
                    : photo.pixel(x, y);
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = uint8_t(std::lround(c.red() * 255));
                p[1] = uint8_t(std::lround(c.green() * 255));
                p[2] = uint8_t(std::lround(c.blue() * 255));
                p[3] = 255;
            }
        const std::string path = root + "/object.png";
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }

    // Crops the document's picture (upright pixels, y up) and turns the crop, then lets the
    // canvas settle; returns where a point of the whole picture (fractions, x right, y down)
    // lies in the cropped picture: the crop's turn undone about its centre.
    std::pair<double, double> cropTo(const std::shared_ptr<VXDocument>& doc, const gfx::Rect& rect, double rotation,
                                     double objectX, double objectY)
    {
        auto processor = doc->imageProcessor();
        const gfx::Size canvasSize = processor->canvasSize();
        auto crop = VXNCropDescription::descriptionForImageSize(canvasSize);
        crop->setCropRect(rect);
        crop->setRotation(rotation);
        processor->setCropDescription(crop);
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
        const double px = objectX * canvasSize.width - rect.midX();
        const double py = (1 - objectY) * canvasSize.height - rect.midY();
        const double c = std::cos(rotation), s = std::sin(rotation);
        return { (px * c + py * s) / rect.width() + 0.5, 0.5 - (-px * s + py * c) / rect.height() };
    }

    // The option bar's Erase (the marked area filled, its progress ended), then Apply: the
    // tool ends.
    bool eraseAndApply(const std::shared_ptr<VXDocument>& doc, const std::shared_ptr<VXEraseModeOptionSegment>& panel)
    {
        clickView(panel->fillButton.lock());
        auto window = doc->appState()->currentWindow();
        if (!waitFor([&] { return !VXProgress::isProgressActive(window); })) {
            ADD_FAILURE() << "Erase never ended its progress";
            return false;
        }
        clickView(panel->applyButton.lock());
        return settleInMain(doc);
    }

    static gfx::Color at(const gfx::Image& image, double fx, double fy)
    {
        return image.pixel(std::min(image.pixelWidth() - 1, int(fx * image.pixelWidth())),
                           std::min(image.pixelHeight() - 1, int(fy * image.pixelHeight())));
    }
    static bool reddish(const gfx::Color& c) { return c.red() > 0.7 && c.green() < 0.25 && c.blue() < 0.25; }
    // How many pixels of the object are in the picture.
    static int reddishPixels(const gfx::Image& image)
    {
        int count = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x)
                count += reddish(image.pixel(x, y));
        return count;
    }
    // The erased export is the photograph at points away from the object.
    static void expectUnchangedAt(const gfx::Image& before, const gfx::Image& erased,
                                  std::initializer_list<std::pair<double, double>> points)
    {
        for (auto [x, y] : points) {
            const gfx::Color a = at(before, x, y), b = at(erased, x, y);
            EXPECT_NEAR(a.red(), b.red(), 3.0 / 255) << x << "," << y;
            EXPECT_NEAR(a.green(), b.green(), 3.0 / 255) << x << "," << y;
        }
    }

    static size_t indexOf(const std::shared_ptr<VXImageProcessorProtocol>& processor,
                          const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        const auto& layers = processor->layers();
        return size_t(std::find(layers.begin(), layers.end(), layer) - layers.begin());
    }
};

TEST_F(EraseToolTest, LassoEraseApplyAddsTheFillAboveTheActiveLayerAndUndoTakesItAway)
{
    auto doc = openImage(photoWithObject(0.3, 0.4, 0.02));
    ASSERT_TRUE(doc && doc->imageProcessor());
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(reddish(at(before, 0.3, 0.4)));
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layersBefore = processor->layers().size();
    const size_t activeBefore = indexOf(processor, processor->activeLayer());
    const int levelBefore = history->currentLevelOfHistory();

    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto settings = doc->appState()->eraseSettings();
    EXPECT_EQ(settings->drawMode(), VXEraseSettings::Brush);
    clickView(panel->poligonButton.lock());
    EXPECT_EQ(settings->drawMode(), VXEraseSettings::Polygon);
    EXPECT_TRUE(panel->poligonButton.lock()->isPushed());
    auto lasso = canvasOf(doc)->eraseModeController();
    ASSERT_TRUE(lasso && lasso->polygonView() && lasso->polygonView()->window());

    lassoSquare(doc, 0.26, 0.34, 0.34, 0.46);
    auto marked = markedArea(doc);
    ASSERT_TRUE(marked);
    EXPECT_GT(marked->sample(0.3, 0.4), 0.5f);
    EXPECT_EQ(marked->sample(0.7, 0.7), 0.0f);
    EXPECT_NE(doc->historyManager()->undoActionName().find("Polygonal Mask"), std::string::npos);
    EXPECT_FALSE(lasso->polygonView()->path()) << "the overlay is empty for the next polygon";

    clickView(panel->fillButton.lock());
    auto window = doc->appState()->currentWindow();
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(window); }));
    EXPECT_FALSE(panel->hasMarkedArea());
    EXPECT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply");

    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_EQ(doc->appState()->transitCount(), 0);
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(processor->layers().size(), layersBefore + 1);
    auto added = processor->layers()[activeBefore + 1];
    EXPECT_EQ(processor->activeLayer(), added);
    EXPECT_FALSE(added->isAdjustmentLayer());
    EXPECT_EQ(added->name(), "Erased Layer");
    EXPECT_TRUE(base::FileManager::fileExists(history->resourcesPath() + "/" + added->historyTextureName()));
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore + 1);
    EXPECT_EQ(history->undoActionName(), "Erase: Apply");
    EXPECT_EQ(settings->drawMode(), VXEraseSettings::None);

    const gfx::Image erased = exported(doc, "erased.png");
    ASSERT_EQ(erased.pixelWidth(), before.pixelWidth());
    EXPECT_FALSE(reddish(at(erased, 0.3, 0.4))) << "the object is still there";
    expectUnchangedAt(before, erased, { { 0.7, 0.7 }, { 0.1, 0.1 }, { 0.9, 0.2 } });

    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->layers().size(), layersBefore);
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore);
    EXPECT_TRUE(reddish(at(exported(doc, "undone.png"), 0.3, 0.4)));
}

// The polygon clicked out but not closed: the pointer goes to the option bar and clicks
// Erase, then Apply. Neither click adds a point: Erase closes the polygon as clicked and fills
// it, Apply adds the filled layer. The export no longer has the object.
TEST_F(EraseToolTest, EraseAndApplyOnTheBarActOnAnOpenLassoInsteadOfAddingPoints)
{
    auto doc = openImage(photoWithObject(0.3, 0.4, 0.02));
    ASSERT_TRUE(doc && doc->imageProcessor());
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(reddish(at(before, 0.3, 0.4)));
    auto processor = doc->imageProcessor();
    const size_t layersBefore = processor->layers().size();
    auto panel = chooseLasso(doc);
    ASSERT_TRUE(panel);
    auto window = windowOf(doc);
    for (auto [x, y] : { std::pair { 0.25, 0.33 }, { 0.36, 0.34 }, { 0.33, 0.48 } }) {
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, x, y));
        click(window, inWindow(doc, x, y));
    }
    auto overlay = canvasOf(doc)->eraseModeController()->polygonView();
    ASSERT_TRUE(overlay && overlay->path());
    const size_t elements = overlay->path()->elements().size();

    auto erase = panel->fillButton.lock();
    const ui::Point onErase = erase->convertPointToView(erase->bounds().center(), nullptr);
    deliver(window, ui::EventType::MouseMoved, onErase);
    deliver(window, ui::EventType::LeftMouseDown, onErase);
    EXPECT_FALSE(overlay->path() && overlay->path()->elements().size() > elements) << "the click on Erase added a point";
    deliver(window, ui::EventType::LeftMouseUp, onErase);
    EXPECT_FALSE(overlay->path()) << "the polygon is still open";
    EXPECT_TRUE(overlay->eventMonitors().empty());
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
    EXPECT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply") << "Erase did not fill the polygon";

    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_TRUE(alerts.empty());
    ASSERT_EQ(processor->layers().size(), layersBefore + 1);
    const gfx::Image erased = exported(doc, "erased.png");
    EXPECT_FALSE(reddish(at(erased, 0.3, 0.4))) << "the object is still there";
    const gfx::Color a = at(before, 0.8, 0.8), b = at(erased, 0.8, 0.8);
    EXPECT_NEAR(a.red(), b.red(), 3.0 / 255);
}

// The lasso marks the part of the picture that was clicked out, whether the picture is
// turned by its EXIF orientation or the canvas is zoomed in.
struct LassoCase {
    const char* name;
    const char* file; // a test file, or empty for a plain picture
    bool zoomed;
};

class EraseLassoOnCanvasTest : public EraseToolTest, public ::testing::WithParamInterface<LassoCase> { };

TEST_P(EraseLassoOnCanvasTest, MarksWhereTheLassoWasClicked)
{
    const auto& row = GetParam();
    auto doc = openImage(*row.file ? testpaths::testdata(row.file) : writePNG(1200, 800, "plain.png"));
    ASSERT_TRUE(doc && enterErase(doc));
    auto canvas = canvasOf(doc);
    auto view = canvas->imageView();
    if (row.zoomed) {
        view->zoomToPercentage(300);
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
        ASSERT_LT(view->croppedImageRegion().width(), doc->appState()->workingProcessor()->imageSize().width * 0.6);
    }
    clickView(panelOf(doc)->poligonButton.lock());
    lassoSquare(doc, 0.2, 0.3, 0.4, 0.5);
    auto marked = markedArea(doc);
    ASSERT_TRUE(marked);

    // Where the middle of the square is in the working picture, as the canvas converts it.
    const ui::Point middle = view->convertPointFromView(inWindow(doc, 0.3, 0.4), nullptr);
    const ui::Point picture = view->transformPointToCroppedImageCoordinateSystem(middle);
    const gfx::Size size = doc->appState()->workingProcessor()->imageSize();
    double sx = 0, sy = 0, n = 0;
    for (int y = 0; y < marked->height(); ++y)
        for (int x = 0; x < marked->width(); ++x)
            if (marked->at(x, y) > 0.5f) {
                sx += x + 0.5;
                sy += y + 0.5;
                ++n;
            }
    ASSERT_GT(n, 0);
    const double tolerance = 0.02 * std::max(size.width, size.height);
    EXPECT_NEAR(sx / n, picture.x, tolerance);
    EXPECT_NEAR(sy / n, size.height - picture.y, tolerance);
    // The square is 0.2 of the visible width and height.
    const ui::Rect visible = view->croppedImageRegion();
    EXPECT_NEAR(n, 0.2 * visible.width() * 0.2 * visible.height(), 0.15 * n);

    doc->appState()->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_FALSE(canvas->eraseModeController());
}

INSTANTIATE_TEST_SUITE_P(Pictures, EraseLassoOnCanvasTest,
                         ::testing::Values(LassoCase { "plain", "", false },
                                           LassoCase { "turnedByExif", "orientation/landscape_6.jpg", false },
                                           LassoCase { "portraitTurnedByExif", "orientation/portrait_8.jpg", false },
                                           LassoCase { "zoomed", "", true }),
                         [](const auto& info) { return std::string(info.param.name); });

// On a cropped picture, turned or not, the lasso clicked around an object as the canvas
// shows it erases that object: the export no longer has it and is unchanged away from it.
struct CroppedLassoCase {
    const char* name;
    gfx::Rect crop;  // upright picture pixels, y up, of a 640 x 480 photograph
    double rotation; // radians
};

class EraseLassoCroppedTest : public EraseToolTest, public ::testing::WithParamInterface<CroppedLassoCase> { };

TEST_P(EraseLassoCroppedTest, ErasesTheObjectInsideTheLasso)
{
    const auto& row = GetParam();
    // The object, as fractions of the whole picture (x right, y down).
    const double objectX = 0.45, objectY = 0.4;
    auto doc = openImage(photoWithObject(objectX, objectY, 0.02));
    ASSERT_TRUE(doc && doc->imageProcessor());
    // Where the object is in the cropped picture.
    const auto [fx, fy] = cropTo(doc, row.crop, row.rotation, objectX, objectY);
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(reddish(at(before, fx, fy))) << fx << "," << fy;

    auto panel = chooseLasso(doc);
    ASSERT_TRUE(panel);
    lassoSquare(doc, fx - 0.08, fy - 0.08, fx + 0.08, fy + 0.08);
    auto marked = markedArea(doc);
    ASSERT_TRUE(marked) << "the lasso marked nothing";
    ASSERT_TRUE(eraseAndApply(doc, panel));
    EXPECT_TRUE(alerts.empty());

    const gfx::Image erased = exported(doc, "erased.png");
    ASSERT_EQ(erased.pixelWidth(), before.pixelWidth());
    EXPECT_FALSE(reddish(at(erased, fx, fy))) << "the object is still there";
    EXPECT_EQ(reddishPixels(erased), 0) << "pixels of the object are left";
    expectUnchangedAt(before, erased, { { 0.1, 0.1 }, { 0.9, 0.85 }, { 0.15, 0.9 } });
}

INSTANTIATE_TEST_SUITE_P(Crops, EraseLassoCroppedTest,
                         ::testing::Values(CroppedLassoCase { "cropped", gfx::Rect(120, 100, 400, 300), 0 },
                                           CroppedLassoCase { "croppedAndTurned", gfx::Rect(170, 130, 300, 220), -0.3 },
                                           CroppedLassoCase { "croppedAtTheTopLeft", gfx::Rect(9.4, 250.3, 353.6, 225.7), 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

// A short stroke of the erase brush over a small object, on a plain, a cropped and a cropped
// and turned picture: Erase fills it and Apply adds the filled layer; the export no longer has
// the object and is unchanged away from it.
class EraseBrushTest : public EraseToolTest, public ::testing::WithParamInterface<CroppedLassoCase> { };

TEST_P(EraseBrushTest, AShortStrokeOverAnObjectErasesIt)
{
    const auto& row = GetParam();
    const double objectX = 0.45, objectY = 0.4;
    auto doc = openImage(photoWithObject(objectX, objectY, 0.012));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    double fx = objectX, fy = objectY;
    if (!row.crop.isEmpty())
        std::tie(fx, fy) = cropTo(doc, row.crop, row.rotation, objectX, objectY);
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(reddish(at(before, fx, fy))) << fx << "," << fy;
    const size_t layers = processor->layers().size();

    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    ASSERT_EQ(doc->appState()->eraseSettings()->drawMode(), VXEraseSettings::Brush);
    doc->appState()->eraseSettings()->setBrushRadius(20);
    auto window = windowOf(doc);
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, fx - 0.01, fy));
    deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, fx - 0.01, fy));
    deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, fx, fy));
    deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, fx + 0.01, fy));
    deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, fx + 0.01, fy));
    auto marked = markedArea(doc);
    ASSERT_TRUE(marked) << "the stroke marked nothing";
    clickView(panel->fillButton.lock());
    auto progressWindow = doc->appState()->currentWindow();
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(progressWindow); }));
    EXPECT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply") << "Erase did not fill";
    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(processor->layers().size(), layers + 1) << "no filled layer";

    const gfx::Image erased = exported(doc, "erased.png");
    ASSERT_EQ(erased.pixelWidth(), before.pixelWidth());
    EXPECT_FALSE(reddish(at(erased, fx, fy))) << "the object is still there";
    expectUnchangedAt(before, erased, { { 0.1, 0.1 }, { 0.9, 0.85 }, { 0.15, 0.9 } });
}

INSTANTIATE_TEST_SUITE_P(Pictures, EraseBrushTest,
                         ::testing::Values(CroppedLassoCase { "plain", {}, 0 },
                                           CroppedLassoCase { "cropped", gfx::Rect(120, 100, 400, 300), 0 },
                                           CroppedLassoCase { "croppedAndTurned", gfx::Rect(170, 130, 300, 220), -0.3 }),
                         [](const auto& info) { return std::string(info.param.name); });

// The erase brush's first stroke, however the brush was chosen: as the tool opens, with a
// click on Brush (already chosen), or after Lasso and then Brush. The events go to the
// window as the display sends them. While the button is still down the canvas shows the
// stroke over the object (the marked area tinted); after release it still shows it; Erase
// then fills it, and the canvas and the export no longer have the object.
struct FirstStrokeCase {
    const char* name;
    std::vector<const char*> clicks; // bar buttons clicked before the stroke
};

class EraseFirstStrokeTest : public EraseToolTest, public ::testing::WithParamInterface<FirstStrokeCase> {
protected:
    void send(const ui::WindowPtr& window, ui::EventType type, ui::Point at)
    {
        window->sendEvent(*ui::Event::mouse(type, at, window));
        base::RunLoop::main().runUntilIdle();
    }
    // How many pixels of the window's canvas differ from the earlier shot, around a point
    // (fractions of the shown picture) within `half` points.
    int changedAround(const std::shared_ptr<VXDocument>& doc, const gfx::Image& earlier, double fx, double fy, int half)
    {
        auto window = windowOf(doc);
        const gfx::Image now = window->snapshot();
        const double k = window->backingScaleFactor();
        const ui::Point at = inWindow(doc, fx, fy);
        const int cx = int(at.x * k), cy = int((window->contentView()->bounds().height() - at.y) * k);
        int changed = 0;
        for (int y = cy - half; y <= cy + half; ++y)
            for (int x = cx - half; x <= cx + half; ++x) {
                if (x < 0 || y < 0 || x >= now.pixelWidth() || y >= now.pixelHeight())
                    continue;
                const gfx::Color a = now.pixel(x, y), b = earlier.pixel(x, y);
                changed += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue())
                    > 6.0 / 255;
            }
        return changed;
    }
};

TEST_P(EraseFirstStrokeTest, ShowsWhilePaintedAndErases)
{
    const auto& row = GetParam();
    const double fx = 0.45, fy = 0.4;
    auto doc = openImage(photoWithObject(fx, fy, 0.012));
    ASSERT_TRUE(doc && doc->imageProcessor());
    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    for (const char* title : row.clicks) {
        auto button = std::string(title) == "Brush" ? panel->brushButton.lock() : panel->poligonButton.lock();
        clickView(button);
    }
    auto settings = doc->appState()->eraseSettings();
    EXPECT_EQ(settings->drawMode(), VXEraseSettings::Brush) << "the bar's Brush chooses the brush";
    EXPECT_TRUE(panel->brushButton.lock()->isPushed());
    settings->setBrushRadius(20);
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    auto window = windowOf(doc);
    const gfx::Image before = window->snapshot();

    send(window, ui::EventType::MouseMoved, inWindow(doc, fx - 0.02, fy));
    send(window, ui::EventType::LeftMouseDown, inWindow(doc, fx - 0.02, fy));
    for (double x : { fx - 0.01, fx, fx + 0.01, fx + 0.02 })
        send(window, ui::EventType::LeftMouseDragged, inWindow(doc, x, fy));
    // Still pressed: the stroke shows where it went, and nowhere else.
    EXPECT_TRUE(waitFor([&] { return changedAround(doc, before, fx + 0.01, fy, 3) > 30; }))
        << "nothing is drawn while the stroke is painted";
    EXPECT_EQ(changedAround(doc, before, 0.85, 0.85, 3), 0) << "the canvas changed away from the stroke";
    send(window, ui::EventType::LeftMouseUp, inWindow(doc, fx + 0.02, fy));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_GT(changedAround(doc, before, fx + 0.01, fy, 3), 30) << "the stroke went once the button was up";

    clickView(panel->fillButton.lock());
    auto progressWindow = doc->appState()->currentWindow();
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(progressWindow); }));
    EXPECT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply") << "the first stroke marked nothing";
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_FALSE(reddish(shownColor(doc, fx, fy))) << "the canvas still shows the object";
    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleInMain(doc));
    const gfx::Image erased = exported(doc, "erased.png");
    EXPECT_FALSE(reddish(at(erased, fx, fy))) << "the export still has the object";
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_FALSE(reddish(shownColor(doc, fx, fy))) << "the canvas shows the object again after Apply";
}

INSTANTIATE_TEST_SUITE_P(Choices, EraseFirstStrokeTest,
                         ::testing::Values(FirstStrokeCase { "asOpened", {} }, FirstStrokeCase { "brushClicked", { "Brush" } },
                                           FirstStrokeCase { "lassoThenBrush", { "Lasso", "Brush" } }),
                         [](const auto& info) { return std::string(info.param.name); });

// The picture's file cannot be handed to the document's history (it went missing): Apply
// says so, adds no layer and no step, and the tool stays open with its work.
TEST_F(EraseToolTest, ApplyWhoseResultCannotBeMovedReportsItAndRecordsNothing)
{
    auto doc = openImage(photoWithObject(0.5, 0.5, 0.02));
    ASSERT_TRUE(doc);
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const size_t layersBefore = processor->layers().size();
    const int levelsBefore = history->levelsOfHistory();
    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    clickView(panel->poligonButton.lock());
    lassoSquare(doc, 0.45, 0.45, 0.55, 0.55);
    clickView(panel->fillButton.lock());
    auto window = doc->appState()->currentWindow();
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(window); }));
    auto working = doc->appState()->workingProcessor();
    ASSERT_TRUE(working);
    const std::string file = working->historyManager()->resourcesPath() + "/" + working->layers().back()->historyTextureName();
    ASSERT_TRUE(base::FileManager::removeItem(file));

    clickView(panel->applyButton.lock());
    ASSERT_TRUE(waitForAnimated([&] { return !alerts.empty() && doc->appState()->transitStep() == 0; }));
    EXPECT_EQ(alerts.front().message, "The erased picture could not be added.");
    EXPECT_EQ(doc->appState()->currentMode(), kVXModeErase);
    EXPECT_EQ(doc->appState()->transitCount(), 0);
    EXPECT_EQ(processor->layers().size(), layersBefore);
    EXPECT_EQ(history->levelsOfHistory(), levelsBefore);
    EXPECT_EQ(doc->appState()->workingProcessor(), working) << "the tool keeps its work";
    EXPECT_EQ(doc->historyManager(), working->historyManager());
    EXPECT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply");

    doc->appState()->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_EQ(processor->layers().size(), layersBefore);
}

// With Shift held the tool's brush goes on with one stroke, a step of the tool's history
// for each press; Apply or Cancel with that stroke still open ends it and leaves the
// document's history as either of them does.
class EraseHeldStrokeTest : public EraseToolTest, public ::testing::WithParamInterface<bool> { };

TEST_P(EraseHeldStrokeTest, ApplyOrCancelEndsTheOpenStroke)
{
    const bool apply = GetParam();
    auto doc = openImage(photoWithObject(0.3, 0.4, 0.02));
    ASSERT_TRUE(doc);
    auto history = doc->historyManager();
    const int levelBefore = history->currentLevelOfHistory();
    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto working = doc->appState()->workingProcessor();
    ASSERT_TRUE(working && working->editedLayer());
    auto tool = doc->historyManager();
    const int toolLevel = tool->currentLevelOfHistory();
    auto window = windowOf(doc);
    window->sendEvent(*ui::Event::flagsChanged(ui::ModifierFlags::Shift, window));
    auto press = [&](std::initializer_list<std::pair<double, double>> points) {
        auto type = ui::EventType::LeftMouseDown;
        for (auto [x, y] : points) {
            window->sendEvent(*ui::Event::mouse(type, inWindow(doc, x, y), window, ui::ModifierFlags::Shift));
            base::RunLoop::main().runUntilIdle();
            type = ui::EventType::LeftMouseDragged;
        }
        auto [x, y] = *(points.end() - 1);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, inWindow(doc, x, y), window, ui::ModifierFlags::Shift));
        base::RunLoop::main().runUntilIdle();
    };
    press({ { 0.26, 0.4 }, { 0.3, 0.4 }, { 0.34, 0.4 } });
    press({ { 0.3, 0.35 }, { 0.3, 0.4 }, { 0.3, 0.45 } });
    auto mask = working->editedLayer()->mask();
    EXPECT_TRUE(mask->strokeInProgress());
    ASSERT_EQ(tool->currentLevelOfHistory(), toolLevel + 2);
    EXPECT_EQ(tool->actionNameOfLevel(toolLevel + 2), working->editedLayer()->name() + ": Brush Stroke");
    ASSERT_TRUE(panel->hasMarkedArea());

    if (apply) {
        clickView(panel->fillButton.lock());
        ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
        clickView(panel->applyButton.lock());
    } else {
        clickView(panel->cancelButton.lock());
    }
    ASSERT_TRUE(settleInMain(doc));
    EXPECT_TRUE(alerts.empty());
    EXPECT_FALSE(mask->strokeInProgress());
    EXPECT_EQ(doc->historyManager(), history);
    EXPECT_EQ(history->currentLevelOfHistory(), levelBefore + (apply ? 1 : 0));
    if (apply) {
        EXPECT_EQ(history->undoActionName(), "Erase: Apply");
    }
}

INSTANTIATE_TEST_SUITE_P(Ending, EraseHeldStrokeTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "apply" : "cancel"); });

// The panel's buttons follow the erase settings; the slider shows and sets the diameter.
TEST_F(EraseToolTest, ModeButtonsAndDiameter)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto settings = doc->appState()->eraseSettings();
    settings->setDrawMode(VXEraseSettings::Polygon);
    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    EXPECT_EQ(settings->drawMode(), VXEraseSettings::Brush) << "the tool opens with the brush";
    auto brush = panel->brushButton.lock(), eraser = panel->eraseButton.lock(), move = panel->motionButton.lock();
    // Each button chooses its own mode, and a second click keeps it.
    for (auto [button, mode] : { std::pair { brush, VXEraseSettings::Brush }, { eraser, VXEraseSettings::Eraser },
                                 { eraser, VXEraseSettings::Eraser }, { brush, VXEraseSettings::Brush } }) {
        clickView(button);
        EXPECT_EQ(settings->drawMode(), mode);
        EXPECT_EQ(eraser->isPushed(), mode == VXEraseSettings::Eraser);
        EXPECT_EQ(brush->isPushed(), mode == VXEraseSettings::Brush);
    }
    settings->setHandMode(true);
    EXPECT_TRUE(move->isPushed());
    EXPECT_FALSE(brush->isPushed());
    settings->setHandMode(false);
    EXPECT_TRUE(brush->isPushed());

    for (auto [diameter, radius] : { std::pair { 25.0, 13.0 }, { 21.0, 11.0 }, { 200.0, 100.0 } }) {
        panel->sliderDidChangeValue(diameter);
        EXPECT_EQ(settings->brushRadius(), radius) << diameter;
    }
    settings->changeEraseBrushRadiusWithStep(-1);
    EXPECT_EQ(panel->diametrSlider.lock()->slider()->doubleValue(), 2 * settings->brushRadius());
    EXPECT_EQ(panel->diametrSlider.lock()->minValue(), 20);
    EXPECT_EQ(panel->diametrSlider.lock()->maxValue(), 200);
    doc->appState()->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleInMain(doc));
}

// Dragging the size slider's knob sizes the brush, and while the knob is dragged the
// pointer is the brush at the new diameter (with its sizing arrows).
TEST_F(EraseToolTest, DraggingTheSizeSliderShowsTheBrushAtItsNewSize)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    ASSERT_TRUE(enterErase(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto settings = doc->appState()->eraseSettings();
    auto slider = panel->diametrSlider.lock()->slider();
    auto window = windowOf(doc);
    const ui::Rect knob = slider->convertRectToView(slider->knobRect(), nullptr);
    const ui::Rect track = slider->convertRectToView(slider->trackRect(), nullptr);
    deliver(window, ui::EventType::LeftMouseDown, knob.center());
    deliver(window, ui::EventType::LeftMouseDragged, { track.maxX() - 2, knob.center().y });
    EXPECT_NEAR(settings->brushRadius(), 100, 2);
    auto shown = ui::Cursor::current();
    auto expected = settings->eraseCursorInEraseModeForAdjustMode(true);
    ASSERT_TRUE(shown && expected);
    EXPECT_EQ(shown->kind(), ui::Cursor::Kind::Image);
    EXPECT_EQ(shown->image().pixelWidth(), expected->image().pixelWidth()) << "the brush at the new diameter";
    EXPECT_EQ(shown->hotSpot(), expected->hotSpot());
    deliver(window, ui::EventType::LeftMouseUp, { track.maxX() - 2, knob.center().y });
    doc->appState()->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleInMain(doc));
}

// --- Look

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

TEST_F(EraseToolTest, PanelWithALassoBeingDrawnLook)
{
    auto doc = openImage(photoWithObject(0.3, 0.4, 0.02));
    ASSERT_TRUE(doc && enterErase(doc));
    auto panel = panelOf(doc);
    clickView(panel->poligonButton.lock());
    auto window = windowOf(doc);
    // The pointer moves to each point and clicks there; the rubber band follows it.
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, 0.2, 0.3));
    for (auto [x, y] : { std::pair { 0.24, 0.32 }, { 0.37, 0.33 }, { 0.36, 0.48 } }) {
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, x, y));
        click(window, inWindow(doc, x, y));
    }
    deliver(window, ui::EventType::MouseMoved, inWindow(doc, 0.25, 0.47));
    auto overlay = canvasOf(doc)->eraseModeController()->polygonView();
    ASSERT_TRUE(overlay && overlay->path());
    ASSERT_EQ(overlay->path()->elements().size(), 4u);
    const ui::Point pointer = overlay->convertPointFromView(inWindow(doc, 0.25, 0.47), nullptr);
    EXPECT_NEAR(overlay->path()->elements().back().points[0].x, pointer.x, 1);
    EXPECT_NEAR(overlay->path()->elements().back().points[0].y, pointer.y, 1);
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    gfx::Image shot = window->snapshot();
    ASSERT_FALSE(shot.isEmpty());
    const std::string reference = testpaths::source("Tests/Classes/Erase/References/erase-panel-lasso.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(shot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_LT(differingFraction(shot, expected), 0.02);
    // Leaving the tool drops the open polygon.
    doc->appState()->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleInMain(doc));
}

} // namespace

namespace {
class EraseAfterCropToolTest : public EraseToolTest { };

// The crop made with the crop tool (its size typed on its bar, Apply), then the lasso around
// the object as the canvas shows it, Erase and Apply: no pixel of the object is left.
TEST_F(EraseAfterCropToolTest, LassoAfterTheCropToolErasesTheWholeObject)
{
    const double objectX = 0.3, objectY = 0.75;
    auto doc = openImage(photoWithObject(objectX, objectY, 0.02));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    const gfx::Size canvasSize = processor->canvasSize();
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    ASSERT_TRUE(strip);
    clickView(strip->cropButton());
    ASSERT_TRUE(settleIn(doc, kVXModeCrop));
    auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
    auto panel = host ? std::dynamic_pointer_cast<VXCropModeViewController>(host->currentContainer()) : nullptr;
    ASSERT_TRUE(panel);
    auto width = panel->widthTextField.lock();
    width->setStringValue(std::to_string(int(canvasSize.width * 0.55)));
    panel->widthChanged(*width);
    auto height = panel->heightTextField.lock();
    height->setStringValue(std::to_string(int(canvasSize.height * 0.47)));
    panel->heightChanged(*height);
    clickView(panel->applyButton.lock());
    ASSERT_TRUE(settleInMain(doc));
    auto crop = processor->cropDescription();
    ASSERT_TRUE(crop && !crop->isIdentity());
    const gfx::Rect r = crop->cropRect();
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const double px = objectX * canvasSize.width - r.midX();
    const double py = (1 - objectY) * canvasSize.height - r.midY();
    const double fx = px / r.width() + 0.5, fy = 0.5 - py / r.height();
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_TRUE(reddish(at(before, fx, fy))) << fx << "," << fy;

    auto erase = chooseLasso(doc);
    ASSERT_TRUE(erase);
    lassoSquare(doc, fx - 0.1, fy - 0.1, fx + 0.1, fy + 0.1);
    ASSERT_TRUE(markedArea(doc));
    ASSERT_TRUE(eraseAndApply(doc, erase));
    const gfx::Image erased = exported(doc, "erased.png");
    EXPECT_EQ(reddishPixels(erased), 0) << "pixels of the object are left";
}
} // namespace
