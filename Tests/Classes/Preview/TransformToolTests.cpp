// The transform tool in the real document window: an image layer is added, transform mode
// is chosen on the tool strip, the layer's handles are dragged with mouse events sent to
// the window, and Apply and Cancel go through the tool panel's buttons. What the tool did is
// read from the export, the engine's own render and the history.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/Crop/VXCropTransformNumberFormatter.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "../Main/TouchBarTestSupport.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXTransformControlView.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Application/UserStories/Transform/VXTransformModeViewController.h"
#include "VXSingleSliderPopoverController.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Service/Settings/VXTransformSettings.h"

#include "Application.h"
#include "Controls/TextField.h"
#include "Modal/Menu.h"
#include "Modal/TouchBar.h"
#include "ImageIO/ImageType.h"
#include "ReferenceImage.h"
#include "RowName.h"
#include "VXAbstractButton.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

class TransformToolTest : public CanvasWindowTest {
protected:
    std::shared_ptr<VXTransformModeViewController> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<VXTransformModeViewController>(host->currentContainer()) : nullptr;
    }

    void clickView(const std::shared_ptr<ui::View>& view)
    {
        ASSERT_TRUE(view && view->window());
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        deliver(view->window(), ui::EventType::LeftMouseDown, at);
        deliver(view->window(), ui::EventType::LeftMouseUp, at);
    }
    // A drag on the transform overlay through points given in its own coordinates.
    void dragOverlay(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& points)
    {
        auto overlay = canvasOf(doc)->transformView();
        auto window = windowOf(doc);
        auto at = [&](ui::Point p) { return overlay->convertPointToView(p, nullptr); };
        deliver(window, ui::EventType::LeftMouseDown, at(points.front()));
        for (size_t i = 1; i < points.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, at(points[i]));
        deliver(window, ui::EventType::LeftMouseUp, at(points.back()));
    }

    // The overlay's top-right handle dragged to the middle of the layer: half the width, half
    // the height.
    void dragTopRightHandleToTheMiddle(const std::shared_ptr<VXDocument>& doc)
    {
        auto overlay = canvasOf(doc)->transformView();
        const ui::Point topRight = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(3));
        const ui::Point bottomLeft = overlay->absoluteBottomLeft();
        const ui::Point middle { (topRight.x + bottomLeft.x) / 2, (topRight.y + bottomLeft.y) / 2 };
        std::vector<ui::Point> path;
        for (int i = 0; i <= 8; ++i)
            path.push_back({ topRight.x + (middle.x - topRight.x) * i / 8, topRight.y + (middle.y - topRight.y) * i / 8 });
        dragOverlay(doc, path);
    }

    // A picture of two flat colours, left and right.
    std::string writeTwoColours(int width, int height, const std::string& name, uint8_t left[3], uint8_t right[3])
    {
        gfx::Image image(width, height, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                const uint8_t* c = x < width / 2 ? left : right;
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = 255;
            }
        const std::string path = root + "/" + name;
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }

    // A grey photograph with a red and blue image layer over all of it, the layer active. A
    // layer of another shape is placed to cover the photograph and reaches past it.
    std::shared_ptr<VXDocument> openWithImageLayer(int width = 240, int height = 160, int layerWidth = 0, int layerHeight = 0)
    {
        uint8_t grey[3] = { 90, 90, 90 }, red[3] = { 220, 30, 30 }, blue[3] = { 30, 30, 220 };
        auto doc = openImage(writeTwoColours(width, height, "photo.png", grey, grey));
        if (!doc)
            return nullptr;
        bool done = false, added = false;
        VXLayerMenuController::controllerForDocument(doc)->addImageLayerFromFile(
            writeTwoColours(layerWidth > 0 ? layerWidth : width, layerHeight > 0 ? layerHeight : height, "layer.png", red,
                            blue),
            "Layer", [&](bool ok) {
                done = true;
                added = ok;
            });
        EXPECT_TRUE(waitFor([&] { return done; }));
        EXPECT_TRUE(added);
        finish();
        return added ? doc : nullptr;
    }
    void finish()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    bool enterTransform(const std::shared_ptr<VXDocument>& doc)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        clickView(strip->transformButton());
        if (!settleIn(doc, kVXModeTransform))
            return false;
        finish();
        return true;
    }

    // The overlay's eight handles in the window's coordinates.
    std::vector<ui::Point> handlesInWindow(const std::shared_ptr<VXDocument>& doc)
    {
        auto overlay = canvasOf(doc)->transformView();
        std::vector<ui::Point> points;
        for (int type = 1; type <= 8; ++type)
            points.push_back(overlay->convertPointToView(
                overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(type)), nullptr));
        return points;
    }
    // Whether every handle lies whole on the canvas, where the user can take it.
    bool handlesOnCanvas(const std::shared_ptr<VXDocument>& doc)
    {
        auto view = canvasOf(doc)->imageView();
        const ui::Rect canvas = view->convertRectToView(view->bounds(), nullptr);
        const double r = canvasOf(doc)->transformView()->controlPointRadius();
        for (ui::Point p : handlesInWindow(doc))
            if (p.x - r < canvas.minX() || p.x + r > canvas.maxX() || p.y - r < canvas.minY() || p.y + r > canvas.maxY())
                return false;
        return true;
    }

    // A key with Ctrl (the menus' command key) as the display hands it to the application.
    void commandKey(const std::shared_ptr<VXDocument>& doc, const std::string& key)
    {
        auto app = ui::Application::shared();
        auto window = windowOf(doc);
        app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, 0, ui::ModifierFlags::Command, window));
        app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, 0, ui::ModifierFlags::Command, window));
        finish();
    }
};

TEST_F(TransformToolTest, HalveAndTurnByDraggingThenApplyExportsTheEngineRenderAndUndoRestores)
{
    auto doc = openWithImageLayer();
    ASSERT_TRUE(doc);
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    auto layer = processor->getLastTextureLayer();
    ASSERT_TRUE(layer);
    const gfx::AffineTransform placed = layer->affineTransform();
    const gfx::Image before = exported(doc, "before.png");
    const int levels = history->levelsOfHistory();
    // The engine's own render of a transform, on a copy made before the tool touches anything.
    std::shared_ptr<VXImageProcessorProtocol> reference;
    processor->obtainSyncronizedCopy([&](auto copy) { reference = copy; });
    ASSERT_TRUE(waitFor([&] { return reference != nullptr; }));

    ASSERT_TRUE(enterTransform(doc));
    auto state = doc->appState();
    auto canvas = canvasOf(doc);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(VXProgress::isProgressActive(state->currentWindow()));
    ASSERT_TRUE(canvas->transformModeConfigured());
    auto overlay = canvas->transformView();
    ASSERT_TRUE(overlay && !overlay->isHiddenOrHasHiddenAncestor());
    EXPECT_TRUE(canvas->imageView()->transformedImageMaskLayer());
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto settings = state->transformSettings();
    EXPECT_NEAR(settings->size().width, 240, 0.5);
    EXPECT_NEAR(settings->size().height, 160, 0.5);
    EXPECT_EQ(panel->textFieldWidth.lock()->stringValue(), "240");

    // The top-right handle dragged to the rectangle's middle: half the width, half the height.
    dragTopRightHandleToTheMiddle(doc);
    EXPECT_NEAR(settings->size().width, 120, 1.0);
    EXPECT_NEAR(settings->size().height, 80, 1.0);

    // Outside the rectangle the drag turns it: 30 degrees counter-clockwise around its centre,
    // starting on the far side of its top-right corner (still over the picture).
    const ui::Point c = overlay->absoluteCenter();
    const ui::Point corner = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(3));
    const double r = 1.5 * std::hypot(corner.x - c.x, corner.y - c.y);
    const double a0 = std::atan2(corner.y - c.y, corner.x - c.x);
    std::vector<ui::Point> arc;
    for (int i = 0; i <= 10; ++i) {
        const double a = a0 + i * (kPi / 6) / 10;
        arc.push_back({ c.x + r * std::cos(a), c.y + r * std::sin(a) });
    }
    dragOverlay(doc, arc);
    EXPECT_NEAR(settings->angle(), 30, 0.05);
    EXPECT_EQ(panel->textFieldAngle.lock()->stringValue(), "30°");
    gfx::Size scale;
    double rotation = 0;
    ASSERT_TRUE(layer->affineTransform().obtainScale(scale, rotation));
    EXPECT_NEAR(rotation, kPi / 6, 1e-3);
    EXPECT_NEAR(scale.width, placed.a / 2, 0.01);
    EXPECT_NEAR(scale.height, placed.d / 2, 0.01);

    // Apply, with the panel's button: one history step.
    clickView(panel->doneButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_TRUE(overlay->isHidden());
    EXPECT_FALSE(doc->alternateHistoryManager());
    EXPECT_EQ(processor->historyManager(), history);
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Transform: Apply");
    const gfx::AffineTransform applied = layer->affineTransform();
    EXPECT_FALSE(applied.isEqual(placed, 1e-3));

    // The export shows the layer where the engine renders it for the same transform.
    const gfx::Image after = exported(doc, "after.png");
    std::shared_ptr<VXImageLayerProtocol> same;
    for (const auto& l : reference->layers())
        if (l->uuid() == layer->uuid())
            same = l;
    ASSERT_TRUE(same);
    same->setAffineTransform(applied);
    const gfx::Image expected = directRender(*reference, reference->imageSize(), 1, 8);
    EXPECT_LE(maxDifference(after, expected), 2.0 / 255);
    // The corners now show the photograph; the middle still the layer.
    auto grey = [](const gfx::Image& image, int x, int y) {
        gfx::Color p = image.pixel(x, y);
        return std::abs(p.red() - p.blue()) < 0.05;
    };
    EXPECT_TRUE(grey(after, 3, 3));
    EXPECT_TRUE(grey(after, 236, 156));
    // Inside the turned half-size layer, left of its centre (60, 120 from the top): red.
    EXPECT_FALSE(grey(after, 38, 132));
    EXPECT_GT(after.pixel(38, 132).red(), 0.6);
    EXPECT_FALSE(grey(before, 3, 3));

    // Undo puts the layer back.
    ASSERT_TRUE(history->undo());
    finish();
    EXPECT_TRUE(layer->affineTransform().isEqual(placed, 1e-9) || processor->getLastTextureLayer()->affineTransform().isEqual(placed, 1e-9));
    EXPECT_LE(maxDifference(exported(doc, "undone.png"), before), 1.0 / 255);
}

TEST_F(TransformToolTest, CancelAfterDragsLeavesTheHistoryAndTheLayerAsTheyWere)
{
    auto doc = openWithImageLayer();
    ASSERT_TRUE(doc);
    auto history = doc->historyManager();
    auto layer = doc->imageProcessor()->getLastTextureLayer();
    const gfx::AffineTransform placed = layer->affineTransform();
    const int levels = history->levelsOfHistory(), current = history->currentLevelOfHistory();
    ASSERT_TRUE(enterTransform(doc));
    auto canvas = canvasOf(doc);
    auto overlay = canvas->transformView();
    // A pinch over the overlay zooms the canvas under it and leaves the layer alone.
    const double scale = canvas->imageView()->croppedImageScale();
    const ui::Point middle = overlay->convertPointToView(overlay->absoluteCenter(), nullptr);
    overlay->magnifyWithEvent(*ui::Event::magnify(middle, 0.5));
    finish();
    EXPECT_NE(canvas->imageView()->croppedImageScale(), scale);
    EXPECT_TRUE(layer->affineTransform().isEqual(placed, 1e-9));
    const ui::Point c = overlay->absoluteCenter();
    dragOverlay(doc, { c, { c.x + 20, c.y + 10 }, { c.x + 40, c.y + 20 } });
    EXPECT_FALSE(layer->affineTransform().isEqual(placed, 1e-6));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    // The width typed into the panel goes to the layer through the canvas.
    auto width = panel->textFieldWidth.lock();
    width->setStringValue("60");
    panel->widthChanged(*width);
    EXPECT_NEAR(doc->appState()->transformSettings()->size().width, 60, 0.5);

    clickView(panel->cancelButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(history->levelsOfHistory(), levels);
    EXPECT_EQ(history->currentLevelOfHistory(), current);
    EXPECT_TRUE(doc->imageProcessor()->getLastTextureLayer()->affineTransform().isEqual(placed, 1e-9));
}

// The touch bar's Reset and Apply in transform mode do what the panel's buttons do: Reset
// puts the halved layer back over the whole picture, Apply keeps the halving as the one step
// "Transform: Apply", and the export shows the photograph around the smaller layer.
TEST_F(TransformToolTest, TouchBarResetAndApplyActOnTheDraggedLayer)
{
    auto doc = openWithImageLayer();
    ASSERT_TRUE(doc);
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    ASSERT_TRUE(enterTransform(doc));
    auto state = doc->appState();
    auto settings = state->transformSettings();
    auto overlay = canvasOf(doc)->transformView();
    auto panel = panelOf(doc);
    ASSERT_TRUE(overlay && panel);
    const ui::Point placedCorner = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(3));
    auto halve = [&] { dragTopRightHandleToTheMiddle(doc); };
    // One of the transform buttons of the bar the window shows, pressed.
    auto press = [&](const char* identifier) {
        auto button = solvane_test::touchBarGroupButton(mainViewOf(doc)->touchBar(),
                                                        VXTouchBarController::kTransformGroup, identifier);
        ASSERT_TRUE(button) << identifier;
        button->press();
        finish();
    };

    halve();
    ASSERT_NEAR(settings->size().width, 120, 1.0);
    press(VXTouchBarController::kTransformReset);
    EXPECT_NEAR(settings->size().width, 240, 0.5);
    EXPECT_NEAR(settings->size().height, 160, 0.5);
    EXPECT_EQ(panel->textFieldWidth.lock()->stringValue(), "240");
    const ui::Point corner = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(3));
    EXPECT_NEAR(corner.x, placedCorner.x, 1.0) << "the handles are not around the whole layer again";
    EXPECT_NEAR(corner.y, placedCorner.y, 1.0);
    EXPECT_EQ(state->currentMode(), kVXModeTransform);

    halve();
    ASSERT_NEAR(settings->size().width, 120, 1.0);
    press(VXTouchBarController::kTransformApply);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Transform: Apply");
    const gfx::Image after = exported(doc, "after.png");
    ASSERT_FALSE(after.isEmpty());
    auto grey = [&](int x, int y) {
        const gfx::Color p = after.pixel(x, y);
        return std::abs(p.red() - p.blue()) < 0.05;
    };
    EXPECT_TRUE(grey(236, 3)) << "the photograph shows where the layer was before";
    EXPECT_FALSE(grey(3, 156)) << "the layer stays at its bottom-left corner";
}

// An angle typed into the panel's angle field turns the layer as a drag does: the canvas
// then shows what the export has. Text that is no angle changes nothing; Return on the angle
// as shown opens the angle slider.
TEST_F(TransformToolTest, ATypedAngleTurnsTheLayerAndTheCanvasShowsTheExport)
{
    auto doc = openWithImageLayer();
    ASSERT_TRUE(doc && enterTransform(doc));
    auto layer = doc->imageProcessor()->getLastTextureLayer();
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto field = panel->textFieldAngle.lock();
    auto window = windowOf(doc);
    auto typeIntoAngle = [&](const std::string& text) {
        // A double click selects what the field holds; the keys replace it, Return ends.
        const ui::Point at = field->convertPointToView(field->bounds().center(), nullptr);
        for (int clicks = 1; clicks <= 2; ++clicks) {
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, 0, clicks));
            window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, 0, clicks));
        }
        auto app = ui::Application::shared();
        for (char c : text + "\r") {
            const std::string key(1, c);
            const uint16_t code = c == '\r' ? 36 : 0;
            app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, code, 0, window));
            app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, code, 0, window));
        }
        finish();
    };
    typeIntoAngle("30");
    auto settings = doc->appState()->transformSettings();
    EXPECT_NEAR(settings->angle(), 30, 1e-6);
    EXPECT_EQ(field->stringValue(), "30°");
    gfx::Size scale;
    double rotation = 0;
    ASSERT_TRUE(layer->affineTransform().obtainScale(scale, rotation));
    EXPECT_NEAR(rotation, kPi / 6, 1e-6);
    EXPECT_NEAR(settings->size().width, 240, 0.5);
    typeIntoAngle("ten");
    EXPECT_NEAR(settings->angle(), 30, 1e-6);
    EXPECT_EQ(field->stringValue(), "30°");
    EXPECT_FALSE(panel->angleSliderPopoverController());
    typeIntoAngle("");
    ASSERT_TRUE(panel->angleSliderPopoverController());
    // The popover's value reads as the field does.
    auto slider = panel->angleSliderPopoverController()->sliderView();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->valueText(), field->stringValue());

    clickView(panel->doneButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const gfx::Image after = exported(doc, "after.png");
    // The corners show the photograph, the turned layer's halves its red and blue.
    for (ui::Point p : { ui::Point { 0.03, 0.04 }, ui::Point { 0.97, 0.96 }, ui::Point { 0.3, 0.5 }, ui::Point { 0.7, 0.5 } }) {
        const gfx::Color shown = shownColor(doc, p.x, p.y);
        const gfx::Color exported = after.pixel(int(p.x * after.pixelWidth()), int(p.y * after.pixelHeight()));
        EXPECT_NEAR(shown.red(), exported.red(), 3.0 / 255) << p.x << "," << p.y;
        EXPECT_NEAR(shown.green(), exported.green(), 3.0 / 255) << p.x << "," << p.y;
        EXPECT_NEAR(shown.blue(), exported.blue(), 3.0 / 255) << p.x << "," << p.y;
    }
    EXPECT_GT(after.pixel(72, 80).red(), 0.6);
    EXPECT_LT(std::abs(after.pixel(7, 6).red() - after.pixel(7, 6).blue()), 0.05);
}

// With the photograph alone there is no image layer to move: choosing the tool does not open
// it (no panel showing 0 × 0 and no handles) and says why; the next tool chosen opens as ever.
TEST_F(TransformToolTest, WithOnlyThePhotographTheToolSaysWhyAndStaysClosed)
{
    auto doc = openImage(writeGrey(120, 80, 90));
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    ASSERT_TRUE(strip);
    clickView(strip->transformButton());
    finish();
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(VXProgress::isProgressActive(state->currentWindow()));
    EXPECT_FALSE(panelOf(doc));
    EXPECT_TRUE(canvasOf(doc)->transformView()->isHidden());
    EXPECT_FALSE(strip->transformButton()->isPushed());
    EXPECT_TRUE(strip->handButton()->isPushed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "There is no image layer to transform.");
    EXPECT_NE(alerts[0].informative.find("Add New Image Layer"), std::string::npos);

    // The brush, chosen next, opens as ever.
    clickView(strip->brushButton());
    EXPECT_TRUE(settleIn(doc, kVXModeBrush));
    EXPECT_EQ(alerts.size(), 1u);
}

// A layer much taller than the photograph reaches past it above and below: entering the tool
// shows the whole layer with every handle on the canvas, and after zooming in, the View menu's
// fit (Ctrl+0) brings them all back.
TEST_F(TransformToolTest, ALayerPastThePictureShowsAllItsHandlesAndFitBringsThemBack)
{
    auto menus = VXMainMenuController::create();
    VXMenu::setMainMenu(menus->mainMenu());
    auto doc = openWithImageLayer(240, 160, 120, 400);
    ASSERT_TRUE(doc);
    auto layer = doc->imageProcessor()->getLastTextureLayer();
    ASSERT_TRUE(layer);
    // Covering the photograph, the layer is 240 × 800: 320 pixels past it above and below.
    EXPECT_NEAR(layer->affineTransform().apply(gfx::Point { 0, 400 }).y, 480, 0.5);
    ASSERT_TRUE(enterTransform(doc));
    auto view = canvasOf(doc)->imageView();
    EXPECT_TRUE(handlesOnCanvas(doc));
    EXPECT_TRUE(view->isFit());
    const double fitted = view->imageScale();

    commandKey(doc, "=");
    commandKey(doc, "=");
    ASSERT_GT(view->imageScale(), fitted * 1.5);
    EXPECT_FALSE(handlesOnCanvas(doc));
    commandKey(doc, "0");
    EXPECT_NEAR(view->imageScale(), fitted, 1e-6);
    EXPECT_TRUE(handlesOnCanvas(doc));

    // Leaving the tool fits the photograph alone again.
    clickView(panelOf(doc)->cancelButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    finish();
    EXPECT_TRUE(view->isFit());
    EXPECT_GT(view->imageScale(), fitted * 1.9);
    VXMenu::setMainMenu(nullptr);
    ui::Menu::setMainMenu(nullptr);
}

// The layer an erase adds on a cropped photograph whose crop is turned: the whole upright
// picture, placed over the uncropped canvas. Transform shows it where it is, as the export
// shows it, with every handle on the canvas; a move lands where the canvas showed it.
class TransformTurnedCrop : public TransformToolTest, public ::testing::WithParamInterface<double> {
protected:
    // A photograph of four colours, one a quarter, meeting in the middle of the crop.
    std::string writeQuarters()
    {
        gfx::Image image(320, 200, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = x < 160 ? 200 : 40;
                p[1] = y < 100 ? 180 : 60;
                p[2] = 90;
                p[3] = 255;
            }
        const std::string path = root + "/quarters.png";
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }
    // A press, drags and a release at points of the picture as shown (fractions, y down).
    void dragShown(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& fractions)
    {
        auto window = windowOf(doc);
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, fractions.front().x, fractions.front().y));
        deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, fractions.front().x, fractions.front().y));
        for (size_t i = 1; i < fractions.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, fractions[i].x, fractions[i].y));
        deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, fractions.back().x, fractions.back().y));
    }
    static double distance(const gfx::Color& a, const gfx::Color& b)
    {
        return std::max({ std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue()) });
    }
    static gfx::Color at(const gfx::Image& image, ui::Point f)
    {
        return image.pixel(std::min(image.pixelWidth() - 1, int(f.x * image.pixelWidth())),
                           std::min(image.pixelHeight() - 1, int(f.y * image.pixelHeight())));
    }
};

TEST_P(TransformTurnedCrop, TheErasedLayerShowsWhereItIsAndAMoveLandsWhereTheCanvasShowedIt)
{
    auto doc = openImage(writeQuarters());
    ASSERT_TRUE(doc);
    auto processor = doc->imageProcessor();
    auto crop = VXNCropDescription::descriptionForImageSize(processor->canvasSize());
    crop->setCropRect(gfx::Rect(80, 60, 160, 80));
    crop->setRotation(GetParam());
    processor->setCropDescription(crop);
    ASSERT_TRUE(waitForAnimated([&] { return canvasOf(doc)->pendingBackgroundRenders() == 0 && canvasRendered(doc); }));

    // A short stroke of the erase tool, Erase and Apply: the erased picture becomes a layer.
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    clickView(strip->eraseButton());
    ASSERT_TRUE(settleIn(doc, kVXModeErase));
    doc->appState()->eraseSettings()->setBrushRadius(10);
    dragShown(doc, { { 0.2, 0.3 }, { 0.22, 0.3 } });
    auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
    auto erase = host ? std::dynamic_pointer_cast<VXEraseModeOptionSegment>(host->currentContainer()) : nullptr;
    ASSERT_TRUE(erase && erase->hasMarkedArea());
    clickView(erase->fillButton.lock());
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(doc->appState()->currentWindow()); }));
    clickView(erase->applyButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    ASSERT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply");
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const gfx::Image before = exported(doc, "before.png");

    ASSERT_TRUE(enterTransform(doc));
    EXPECT_TRUE(handlesOnCanvas(doc));
    // Points inside the four colours, away from where they meet.
    const std::vector<ui::Point> corners = { { 0.15, 0.1 }, { 0.85, 0.1 }, { 0.15, 0.9 }, { 0.85, 0.9 } };
    for (ui::Point p : corners)
        EXPECT_LE(distance(shownColor(doc, p.x, p.y), at(before, p)), 3.0 / 255)
            << "the canvas does not show the layer where it is at " << p.x << "," << p.y;

    // Half the picture's width to the right, dragged inside the layer's rectangle.
    std::vector<ui::Point> path;
    for (int i = 0; i <= 10; ++i)
        path.push_back({ 0.25 + 0.05 * i, 0.5 });
    dragShown(doc, path);
    finish();
    const ui::Point moved[] = { { 0.65, 0.1 }, { 0.65, 0.9 } };
    std::vector<gfx::Color> shown;
    for (ui::Point p : moved)
        shown.push_back(shownColor(doc, p.x, p.y));
    clickView(panelOf(doc)->doneButton.lock());
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const gfx::Image after = exported(doc, "after.png");
    for (size_t i = 0; i < shown.size(); ++i) {
        const ui::Point p = moved[i];
        EXPECT_LE(distance(shown[i], at(after, p)), 3.0 / 255) << "the move did not land where the canvas showed it, at " << p.x << "," << p.y;
        EXPECT_LE(distance(at(after, p), at(before, { p.x - 0.5, p.y })), 3.0 / 255) << "not moved with the pointer, at " << p.x << "," << p.y;
        EXPECT_LE(distance(shownColor(doc, p.x, p.y), at(after, p)), 3.0 / 255) << "the canvas differs from the export at " << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Turns, TransformTurnedCrop, ::testing::Values(0.3, -0.3),
                         [](const auto& info) { return std::string(info.param > 0 ? "left" : "right"); });

// The size fields' bounds follow the lock: the longer side may not go below the ratio's
// whole multiple, the shorter not past what keeps the longer at 99999. Unlocking opens both
// to any size from 1 again.
struct BoundsCase {
    const char* name;
    gfx::Size size;
    bool locked;
    double widthMin, widthMax, heightMin, heightMax;
};

class TransformPanelBounds : public TransformToolTest, public ::testing::WithParamInterface<BoundsCase> { };

TEST_P(TransformPanelBounds, FieldsTakeTheLockedRange)
{
    const auto& row = GetParam();
    auto doc = openImage(writePNG(40, 30, "photo.png"));
    ASSERT_TRUE(doc);
    auto panel = std::make_shared<VXTransformModeViewController>();
    panel->setMainModel(doc);
    ASSERT_TRUE(panel->contentView());
    auto settings = doc->appState()->transformSettings();
    settings->setSize(row.size);
    settings->setLocked(true);
    panel->adjustTextFieldsMaxValues();
    if (!row.locked) {
        settings->setLocked(false);
        panel->adjustTextFieldsMaxValues();
    }
    auto formatterOf = [](const std::weak_ptr<ui::TextField>& field) {
        return std::dynamic_pointer_cast<VXCropTransformNumberFormatter>(field.lock()->formatter());
    };
    auto width = formatterOf(panel->textFieldWidth), height = formatterOf(panel->textFieldHeight);
    ASSERT_TRUE(width && height);
    EXPECT_EQ(width->minimumValue(), row.widthMin);
    EXPECT_EQ(width->maximumValue(), row.widthMax);
    EXPECT_EQ(height->minimumValue(), row.heightMin);
    EXPECT_EQ(height->maximumValue(), row.heightMax);
    // A side below the minimum typed into the field is corrected to it.
    auto field = panel->textFieldWidth.lock();
    field->setStringValue("1");
    EXPECT_EQ(panel->validateField(*field), row.widthMin == 1);
    EXPECT_EQ(field->intValue(), int64_t(row.widthMin));
}

const BoundsCase kBounds[] = {
    { "Wide", { 3000, 2000 }, true, 2, 99999, 1, 66666 },
    { "Tall", { 2000, 3000 }, true, 1, 66666, 2, 99999 },
    { "Square", { 1000, 1000 }, true, 1, 99999, 1, 99999 },
    { "VeryWide", { 10000, 3 }, true, 3334, 99999, 1, 29 },
    // After the lock is taken off, small sides are allowed again.
    { "WideUnlocked", { 3000, 2000 }, false, 1, 99999, 1, 99999 },
};
INSTANTIATE_TEST_SUITE_P(Sizes, TransformPanelBounds, ::testing::ValuesIn(kBounds),
                         [](const auto& info) { return solvane_test::rowName(info.param.name); });

// The engine never answers the mask request: after the time-out the set-up ends with an
// error, the sheet closes, the hold is released and the mode change ends; nothing of the
// tool's history is left.
class SilentMaskConfigurator : public VXTransformConfigurator {
public:
    using VXTransformConfigurator::VXTransformConfigurator;
    int requests = 0;

protected:
    void requestMaskPreview(const std::shared_ptr<VXImageLayerProtocol>&, const gfx::Rect&, const gfx::Size&,
                            std::function<void(std::shared_ptr<VXImageProtocol>)>) override
    {
        ++requests;
    }
};

TEST_F(TransformToolTest, EntryWhoseRequestNeverCompletesTimesOutAndLeavesNoHold)
{
    auto doc = openWithImageLayer(120, 80);
    ASSERT_TRUE(doc);
    auto state = doc->appState();
    auto configurator = std::make_shared<SilentMaskConfigurator>(doc);
    base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitPreEnterNotification, state,
                                                          [&](const base::Notification&) {
                                                              configurator->configure(VXTransitHold::take(state, "test"));
                                                          });
    state->transitStart(kVXModeVignetteCenter);
    state->transitRelease("test");
    base::NotificationCenter::defaultCenter().removeObserver(this);
    // The preview and the background arrive; the mask never does.
    ASSERT_TRUE(waitFor([&] { return configurator->previewObtained() && configurator->backgroundObtained(); }));
    EXPECT_EQ(configurator->requests, 1);
    EXPECT_FALSE(configurator->maskObtained());
    EXPECT_EQ(state->currentMode(), kVXModeTransit);
    EXPECT_TRUE(VXProgress::isProgressActive(state->currentWindow()));

    clock->advance(VXTransformConfigurator::kPreparingTimeout - 1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(state->currentMode(), kVXModeTransit) << "still within the time allowed";

    clock->advance(2);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(configurator->timedOut());
    EXPECT_FALSE(configurator->didSucceed());
    ASSERT_TRUE(settleIn(doc, kVXModeVignetteCenter));
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(VXProgress::isProgressActive(state->currentWindow()));
    EXPECT_FALSE(doc->historyManager()->isTemporaryHistoryMode());
    EXPECT_FALSE(doc->alternateHistoryManager());
}

TEST_F(TransformToolTest, OverlayAndPanelLook)
{
    auto doc = openWithImageLayer();
    ASSERT_TRUE(doc && enterTransform(doc));
    auto canvas = canvasOf(doc);
    auto overlay = canvas->transformView();
    // The top-right handle a quarter of the way to the bottom-left one.
    const ui::Point from = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(3));
    const ui::Point to = overlay->absoluteBottomLeft();
    std::vector<ui::Point> arc;
    for (int i = 0; i <= 4; ++i)
        arc.push_back({ from.x + (to.x - from.x) * i / 16, from.y + (to.y - from.y) * i / 16 });
    dragOverlay(doc, arc);
    finish();
    // The pointer rests on the top-left handle: it shows in orange.
    auto window = windowOf(doc);
    const ui::Point handle = overlay->getAfffineTransform().apply(overlay->controlPointCenterForType(1));
    deliver(window, ui::EventType::MouseMoved, overlay->convertPointToView(handle, nullptr));
    overlay->adjustCursor();
    EXPECT_EQ(overlay->highlightedControlPoint(), 1);
    const gfx::Image shot = window->snapshot();
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Preview/References/transform-tool.png"));
}

} // namespace
