#include "../Export/ExportTestSupport.h"
#include "../MainMenu/MainMenuTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "../Main/TouchBarTestSupport.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Common/VXBrushCursor.h"
#include "Service/Settings/VXCropModeSettings.h"

#include "ImageIO/ImageType.h"
#include "Modal/Menu.h"
#include "Modal/TouchBar.h"
#include "QRRect.h"
#include "Text.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"
#include "VXQSuperMenu.h"
#include "VXSingleSliderPopoverController.h"

#include <functional>
#include <map>
#include <optional>
#include <cmath>

namespace {

// Cropping as the user does it in a real document window: the crop tool entered, the frame
// dragged with mouse events sent to the window, a ratio picked from the panel's menu, Apply
// clicked, and the result exported.
class CropWithTheMouseTest : public ExportTest {
protected:
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    std::shared_ptr<VXMainViewController> mainViewOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = doc->windowControllers().empty() ? nullptr
                                                   : std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        return wc ? std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController()) : nullptr;
    }

    std::shared_ptr<VXImageView> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        auto preview = main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
        return preview ? preview->imageView() : nullptr;
    }

    std::shared_ptr<VXCropModeViewController> cropPanelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        auto host = main ? std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler()) : nullptr;
        return host ? std::dynamic_pointer_cast<VXCropModeViewController>(host->currentContainer()) : nullptr;
    }

    void addExposure(const std::shared_ptr<VXDocument>& doc, double stops)
    {
        auto exposure = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        ASSERT_TRUE(exposure);
        doc->imageProcessor()->activeLayer()->addLayer(exposure);
        exposure->effects().front()->parameterWithIdentifier("Exposure")->setValue(stops);
        base::RunLoop::main().runUntilIdle();
    }

    bool transitTo(const std::shared_ptr<VXDocument>& doc, unsigned mode)
    {
        auto state = doc->appState();
        state->transitStart(mode);
        state->transitRelease("test");
        return waitFor([&] {
            finishAnimations();
            return state->currentMode() == mode;
        });
    }

    // A mouse event as the display delivers it: the application's monitors, then the window.
    void deliver(const ui::WindowPtr& window, ui::EventType type, ui::Point inWindow)
    {
        auto event = ui::Event::mouse(type, inWindow, window);
        ui::Event::setMouseLocation(window->convertPointToScreen(inWindow));
        if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    }

    // Moves onto `from`, presses, drags in steps to `to` and releases (window points).
    void drag(const ui::WindowPtr& window, ui::Point from, ui::Point to)
    {
        deliver(window, ui::EventType::MouseMoved, from);
        deliver(window, ui::EventType::LeftMouseDown, from);
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i)
            deliver(window, ui::EventType::LeftMouseDragged,
                    { from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps });
        deliver(window, ui::EventType::LeftMouseUp, to);
    }

    // A key pressed and released as the display delivers it, through the application.
    void typeKey(const ui::WindowPtr& window, const std::string& key, uint16_t keyCode, uint64_t modifiers = 0)
    {
        auto app = ui::Application::shared();
        app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, keyCode, modifiers, window));
        app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, keyCode, modifiers, window));
        base::RunLoop::main().runUntilIdle();
    }

    void click(const ui::WindowPtr& window, ui::Point inWindow)
    {
        deliver(window, ui::EventType::MouseMoved, inWindow);
        deliver(window, ui::EventType::LeftMouseDown, inWindow);
        deliver(window, ui::EventType::LeftMouseUp, inWindow);
    }

    // The crop frame on screen, in window points.
    static ui::Rect frameInWindow(const VXImageView& canvas)
    {
        ui::Rect f = canvas.cropLayer()->boundsInOriginalImageLayer(*canvas.originalImageLayer());
        ui::Rect inView = canvas.rotatingLayer()->convertRectToLayer(f, canvas.viewLayer().get());
        return canvas.convertRectToView(inView, nullptr);
    }

    static ui::Point centreInWindow(const ui::ViewPtr& view) { return view->convertPointToView(view->bounds().center(), nullptr); }

    // Clicks Apply on the crop panel; true once the document is back in main mode.
    bool clickApply(const std::shared_ptr<VXDocument>& doc, const ui::WindowPtr& window,
                    const std::shared_ptr<VXCropModeViewController>& panel)
    {
        click(window, centreInWindow(panel->applyButton.lock()));
        auto state = doc->appState();
        return waitFor([&] {
            finishAnimations();
            return state->currentMode() == kVXModeMain;
        });
    }

    bool exportAsPNG(VXDocument& doc, const std::string& path)
    {
        return exportThroughPanel(doc, path, [](VXExportOptionsView& view) {
            view.setType(gfx::ImageType::PNG);
            view.setColorSpaceIndex(0);
        });
    }

    static double meanLuminance(const gfx::Image& image)
    {
        double sum = 0;
        long n = 0;
        for (int y = 0; y < image.pixelHeight(); ++y)
            for (int x = 0; x < image.pixelWidth(); ++x) {
                gfx::Color c = image.pixel(x, y);
                sum += 0.2126 * c.red() + 0.7152 * c.green() + 0.0722 * c.blue();
                ++n;
            }
        return n ? sum / n : 0;
    }

    // The part of a window snapshot the canvas covers.
    static gfx::Image canvasShot(const ui::WindowPtr& window, const VXImageView& canvas)
    {
        gfx::Image shot = window->snapshot();
        double f = window->backingScaleFactor();
        ui::Rect r = canvas.convertRectToView(canvas.bounds(), nullptr);
        double h = window->frame().height();
        return shot.cropped({ int(std::lround(r.x() * f)), int(std::lround((h - r.maxY()) * f)), int(std::lround(r.width() * f)),
                              int(std::lround(r.height() * f)) });
    }
};

TEST_F(CropWithTheMouseTest, DraggedRotatedAndSixteenByNineCropIsWhatTheExportShows)
{
    const std::string photo = writePNG(600, 400, "photo.png");
    auto doc = openImage(photo);
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    auto state = doc->appState();
    addExposure(doc, 1.0);
    ASSERT_TRUE(transitTo(doc, kVXModeCrop));
    auto canvas = canvasOf(doc);
    auto panel = cropPanelOf(doc);
    ASSERT_TRUE(canvas && panel);
    ASSERT_EQ(canvas->mode(), VXImageView::ModeCrop);

    // The top right corner handle pulled in.
    ui::Rect f = frameInWindow(*canvas);
    drag(window, { f.maxX() - 5, f.maxY() - 5 }, { f.maxX() - 65, f.maxY() - 45 });
    auto afterCorner = state->cropModeSettings()->cropDescription();
    ASSERT_TRUE(afterCorner);
    EXPECT_LT(afterCorner->cropRect().width(), 600);
    EXPECT_LT(afterCorner->cropRect().height(), 400);
    EXPECT_EQ(afterCorner->cropRect().x(), 0) << "the opposite corner stays";
    EXPECT_EQ(afterCorner->cropRect().y(), 0);
    EXPECT_TRUE(state->needAlert()) << "a dragged frame asks before it is dropped";

    // The top side pulled down.
    f = frameInWindow(*canvas);
    drag(window, { f.midX(), f.maxY() - 5 }, { f.midX(), f.maxY() - 35 });
    auto afterTop = state->cropModeSettings()->cropDescription();
    EXPECT_EQ(afterTop->cropRect().width(), afterCorner->cropRect().width());
    EXPECT_LT(afterTop->cropRect().height(), afterCorner->cropRect().height());

    // Turned by dragging outside the frame, left of it, upwards.
    f = frameInWindow(*canvas);
    drag(window, { f.minX() - 40, f.midY() }, { f.minX() - 40, f.midY() + 60 });
    auto afterTurn = state->cropModeSettings()->cropDescription();
    double turn = afterTurn->rotation();
    EXPECT_TRUE((turn > 0.01 && turn <= std::numbers::pi / 4) || (turn >= 7 * std::numbers::pi / 4 && turn < 2 * std::numbers::pi - 0.01))
        << turn;
    EXPECT_FALSE(canvas->cropLayer()->isAdjustingRotation()) << "the grid goes with the button";

    // 16:9 from the ratio menu.
    auto ratioButton = panel->btnRatio.lock();
    ASSERT_TRUE(ratioButton);
    click(window, centreInWindow(ratioButton));
    auto menu = panel->cropRatioMenu();
    ASSERT_TRUE(menu->isShown());
    ui::MenuItemPtr sixteenByNine;
    for (const auto& item : menu->itemArray())
        if (item->tag() == 13)
            sixteenByNine = item;
    ASSERT_TRUE(sixteenByNine);
    auto rows = menu->contentController()->view();
    ui::Point row = rows->convertPointToView(menu->rectOfItem(sixteenByNine).center(), nullptr);
    click(rows->window(), row);
    finishAnimations();
    EXPECT_FALSE(menu->isShown());
    EXPECT_TRUE(panel->lockButton.lock()->isPushed());
    EXPECT_EQ(ratioButton->title(), "16:9");
    auto chosen = state->cropModeSettings()->cropDescription();
    EXPECT_EQ(chosen->aspectRatio(), VXAspectRatio16x9);
    EXPECT_NEAR(chosen->cropRect().width() / chosen->cropRect().height(), 16.0 / 9, 0.02);
    EXPECT_EQ(panel->widthTextField.lock()->intValue(), int64_t(chosen->cropRect().width()));

    ASSERT_TRUE(clickApply(doc, window, panel));
    auto applied = doc->imageProcessor()->cropDescription();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->isEqual(*chosen));

    const std::string dragged = outFolder + "/dragged.png";
    ASSERT_TRUE(exportAsPNG(*doc, dragged));
    gfx::Image out = readUpright(dragged);
    ASSERT_FALSE(out.isEmpty());
    EXPECT_EQ(out.pixelWidth(), int(applied->cropRect().width()));
    EXPECT_EQ(out.pixelHeight(), int(applied->cropRect().height()));
    EXPECT_NEAR(double(out.pixelWidth()) / out.pixelHeight(), 16.0 / 9, 0.02);

    // The same crop typed into a second window of the same photo, without and with the edit.
    auto typedDoc = openImage(photo);
    ASSERT_TRUE(typedDoc && typedDoc->imageProcessor());
    typedDoc->imageProcessor()->setCropDescription(applied->copy());
    finishAnimations();
    const std::string plainPath = outFolder + "/plain.png";
    ASSERT_TRUE(exportAsPNG(*typedDoc, plainPath));
    addExposure(typedDoc, 1.0);
    const std::string typedPath = outFolder + "/typed.png";
    ASSERT_TRUE(exportAsPNG(*typedDoc, typedPath));
    gfx::Image typed = readUpright(typedPath), plain = readUpright(plainPath);
    double mean = 0;
    EXPECT_LE(maxDifference(out, typed, &mean), 2.0 / 255) << "mean " << mean;
    EXPECT_GT(meanLuminance(out), meanLuminance(plain) + 0.05) << "the exposure change is in the export";
}

// The touch bar's Reset and Apply in crop mode do what the panel's buttons do: Reset puts
// the dragged frame back around the whole picture, Apply crops the picture to the frame and
// the canvas shows it with the frame's shape.
TEST_F(CropWithTheMouseTest, TouchBarResetAndApplyActOnTheDraggedFrame)
{
    auto doc = openImage(writePNG(600, 400, "photo.png"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    auto state = doc->appState();
    ASSERT_TRUE(transitTo(doc, kVXModeCrop));
    auto canvas = canvasOf(doc);
    auto panel = cropPanelOf(doc);
    ASSERT_TRUE(canvas && panel);
    const ui::Rect whole = frameInWindow(*canvas);
    auto pullRightSideIn = [&] {
        const ui::Rect f = frameInWindow(*canvas);
        drag(window, { f.maxX() - 3, f.midY() }, { f.midX(), f.midY() });
    };
    // One of the crop buttons of the bar the window shows, pressed.
    auto press = [&](const char* identifier) {
        auto button = solvane_test::touchBarGroupButton(mainViewOf(doc)->touchBar(),
                                                        VXTouchBarController::kCropformGroup, identifier);
        ASSERT_TRUE(button) << identifier;
        button->press();
        finishAnimations();
    };
    auto crop = [&] { return state->cropModeSettings()->cropDescription(); };

    pullRightSideIn();
    ASSERT_LT(crop()->cropRect().width(), 450);
    press(VXTouchBarController::kCropReset);
    EXPECT_EQ(crop()->cropRect().width(), 600);
    EXPECT_EQ(crop()->cropRect().height(), 400);
    EXPECT_EQ(panel->widthTextField.lock()->stringValue(), "600");
    const ui::Rect reset = frameInWindow(*canvas);
    EXPECT_NEAR(reset.width(), whole.width(), 1.0) << "the frame is not around the whole picture again";
    EXPECT_NEAR(reset.height(), whole.height(), 1.0);
    EXPECT_EQ(state->currentMode(), kVXModeCrop);

    pullRightSideIn();
    auto dragged = crop()->copy();
    ASSERT_LT(dragged->cropRect().width(), 450);
    press(VXTouchBarController::kCropApply);
    ASSERT_TRUE(waitFor([&] {
        finishAnimations();
        return state->currentMode() == kVXModeMain;
    }));
    auto applied = doc->imageProcessor()->cropDescription();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->isEqual(*dragged));
    const ui::Rect shown = canvas->frameForImageVisiblePart();
    ASSERT_GT(shown.height(), 0);
    EXPECT_NEAR(shown.width() / shown.height(), dragged->cropRect().width() / dragged->cropRect().height(), 0.02)
        << "the canvas does not show the cropped picture";
}

TEST_F(CropWithTheMouseTest, CropModeShowsTheEditedPictureOnceItIsRendered)
{
    auto doc = openImage(writePNG(300, 200, "photo.png"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto state = doc->appState();
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    finishAnimations();
    // The canvas draws the original into crop mode's layer only when crop mode shows it.
    gfx::Image unedited = doc->imageProcessor()->originalImage()->CGImage();
    ASSERT_FALSE(unedited.isEmpty());
    addExposure(doc, 1.5);

    // Straight after the edit the transit waits for the uncropped render of the edit.
    state->transitStart(kVXModeCrop);
    state->transitRelease("test");
    base::RunLoop::main().runUntilIdle();
    EXPECT_NE(state->currentMode(), kVXModeCrop);
    ASSERT_TRUE(waitFor([&] {
        finishAnimations();
        return state->currentMode() == kVXModeCrop;
    }));

    gfx::Image shown = canvas->originalImageLayer()->contents();
    gfx::Image edited;
    doc->imageProcessor()->processLowResWithCompletionHandler(
        [&](auto image, auto, auto, auto, auto) { edited = image ? image->CGImage() : gfx::Image(); }, false);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_FALSE(edited.isEmpty());
    EXPECT_NEAR(meanLuminance(shown), meanLuminance(edited), 0.01);
    EXPECT_GT(meanLuminance(shown), meanLuminance(unedited) + 0.1);
}

TEST_F(CropWithTheMouseTest, CursorFollowsTheHandleUnderThePointer)
{
    auto doc = openImage(writePNG(600, 400, "photo.png"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    ASSERT_TRUE(transitTo(doc, kVXModeCrop));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    ui::Rect f = frameInWindow(*canvas);
    auto shows = [&](ui::Point p, const ui::CursorPtr& expected) {
        deliver(window, ui::EventType::MouseMoved, p);
        auto current = ui::Cursor::current();
        if (!current || !expected)
            return ::testing::AssertionFailure() << "no cursor";
        if (expected->kind() != ui::Cursor::Kind::Image)
            return current == expected ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "another cursor";
        return current->image().hasSamePixels(expected->image()) ? ::testing::AssertionSuccess()
                                                                 : ::testing::AssertionFailure() << "another picture";
    };
    EXPECT_TRUE(shows(f.center(), ui::Cursor::openHandCursor()));
    EXPECT_TRUE(shows({ f.maxX() - 5, f.midY() }, VXBrushCursor::leftRightCursor(0)));
    EXPECT_TRUE(shows({ f.midX(), f.maxY() - 5 }, VXBrushCursor::leftRightCursor(std::numbers::pi / 2)));
    EXPECT_TRUE(shows({ f.maxX() - 5, f.maxY() - 5 }, VXBrushCursor::leftRightCursor(std::numbers::pi / 4)));
    EXPECT_TRUE(shows({ f.minX() - 40, f.midY() }, VXBrushCursor::rotationLeftCursor()));
    EXPECT_TRUE(shows({ f.minX() - 40, f.minY() - 40 }, VXBrushCursor::rotationLeftBottomCursor()));
}

// What crop mode shows: the darkened surroundings, the frame with its guides and the eight
// handles, on an upright photograph and on one its EXIF data turns.
struct SnapshotRow {
    const char* name;
    const char* file;
};

class CropModeSnapshot : public CropWithTheMouseTest, public ::testing::WithParamInterface<SnapshotRow> {};

TEST_P(CropModeSnapshot, FrameDarkeningGuidesAndHandles)
{
    auto doc = openImage(testpaths::testdata(std::string("orientation/") + GetParam().file));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    ASSERT_TRUE(transitTo(doc, kVXModeCrop));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    // A smaller frame, so the darkened surroundings show, with the pointer on its right edge.
    auto settings = doc->appState()->cropModeSettings();
    auto smaller = settings->cropDescription()->copy();
    gfx::Size size = smaller->imageSize();
    smaller->setCropRect({ size.width * 0.2, size.height * 0.15, size.width * 0.6, size.height * 0.7 });
    settings->setCropDescription(smaller);
    base::NotificationCenter::defaultCenter().post(VXCropDescParamDidChangeNotification, settings, {});
    finishAnimations();
    ui::Rect f = frameInWindow(*canvas);
    deliver(window, ui::EventType::MouseMoved, { f.maxX() - 5, f.midY() });
    EXPECT_EQ(canvas->cropLayer()->activeSide(), 8u);
    finishAnimations();
    EXPECT_TRUE(solvane_test::matchesReference(canvasShot(window, *canvas),
                                               std::string("Tests/Classes/Crop/References/crop-mode-") + GetParam().name + ".png"));
}

INSTANTIATE_TEST_SUITE_P(Photos, CropModeSnapshot,
                         ::testing::Values(SnapshotRow { "upright", "landscape_1.jpg" }, SnapshotRow { "turned", "landscape_6.jpg" }),
                         [](const auto& info) { return std::string(info.param.name); });

// The crop tool on a photo shown turned, by its EXIF orientation or by Tools > Rotate Right,
// opens on the whole picture as it is shown; a handle nudged by 8 points keeps that upright
// shape, and the export is the upright picture cut where the frame was.
struct TurnedPhotoRow {
    const char* name;
    const char* file;  // in the shared orientation folder
    bool rotateRight;  // Ctrl+] (Tools > Rotate Right) before the crop tool
    int width, height; // the picture as shown
};

class CropOnTurnedPhoto : public CropWithTheMouseTest, public ::testing::WithParamInterface<TurnedPhotoRow> {
protected:
    void SetUp() override
    {
        CropWithTheMouseTest::SetUp();
        menus.emplace();
    }

    void TearDown() override
    {
        menus.reset();
        CropWithTheMouseTest::TearDown();
    }

    // What the window shows in a rectangle of window points, in backing pixels.
    static gfx::Image windowShot(const ui::WindowPtr& window, const ui::Rect& r)
    {
        const double f = window->backingScaleFactor(), h = window->frame().height();
        return window->snapshot().cropped({ int(std::lround(r.x() * f)), int(std::lround((h - r.maxY()) * f)),
                                            int(std::lround(r.width() * f)), int(std::lround(r.height() * f)) });
    }

    std::optional<solvane_test::InstalledMainMenu> menus;
};

TEST_P(CropOnTurnedPhoto, FrameFieldsAndExportKeepTheUprightShape)
{
    const auto& row = GetParam();
    const std::string file = testpaths::testdata(std::string("orientation/") + row.file);
    auto doc = openImage(file);
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    auto state = doc->appState();
    const gfx::Size shown(row.width, row.height);
    if (row.rotateRight) {
        typeKey(window, "]", 30, ui::ModifierFlags::Command);
        ASSERT_TRUE(waitFor([&] {
            finishAnimations();
            return doc->imageProcessor()->canvasSize() == shown;
        })) << "Ctrl+] did not turn the photo";
    }
    ASSERT_EQ(doc->imageProcessor()->canvasSize(), shown);

    typeKey(window, "c", 8);
    ASSERT_TRUE(waitFor([&] {
        finishAnimations();
        return state->currentMode() == kVXModeCrop;
    })) << "\"c\" did not open the crop tool";
    auto canvas = canvasOf(doc);
    auto panel = cropPanelOf(doc);
    ASSERT_TRUE(canvas && panel);

    // The frame and the size fields: the whole picture as shown.
    const ui::Rect frame = frameInWindow(*canvas);
    EXPECT_NEAR(frame.width() / frame.height(), double(row.width) / row.height, 0.01)
        << "frame " << frame.width() << " x " << frame.height();
    auto opened = state->cropModeSettings()->cropDescription();
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->cropRect(), gfx::Rect(0, 0, row.width, row.height));
    EXPECT_EQ(panel->widthTextField.lock()->intValue(), row.width);
    EXPECT_EQ(panel->heightTextField.lock()->intValue(), row.height);

    // The right handle nudged 8 points in: narrower, as high as the picture.
    drag(window, { frame.maxX() - 5, frame.midY() }, { frame.maxX() - 13, frame.midY() });
    auto nudged = state->cropModeSettings()->cropDescription();
    ASSERT_TRUE(nudged);
    const gfx::Rect cut = nudged->cropRect();
    EXPECT_EQ(cut.x(), 0);
    EXPECT_EQ(cut.y(), 0);
    EXPECT_EQ(cut.height(), row.height);
    EXPECT_LT(cut.width(), row.width);
    EXPECT_GT(cut.width(), row.width * 0.9);
    EXPECT_EQ(panel->widthTextField.lock()->intValue(), int64_t(cut.width()));
    EXPECT_EQ(panel->heightTextField.lock()->intValue(), row.height);

    // Reset goes back to the whole picture as shown; the same nudge again.
    ui::ViewPtr reset;
    for (const auto& view : panel->view()->subviews())
        if (auto button = std::dynamic_pointer_cast<VXAbstractButton>(view); button && button->title() == "Reset")
            reset = button;
    ASSERT_TRUE(reset);
    click(window, centreInWindow(reset));
    finishAnimations();
    EXPECT_EQ(state->cropModeSettings()->cropDescription()->cropRect(), gfx::Rect(0, 0, row.width, row.height));
    EXPECT_EQ(panel->widthTextField.lock()->intValue(), row.width);
    EXPECT_EQ(panel->heightTextField.lock()->intValue(), row.height);
    EXPECT_NEAR(frameInWindow(*canvas).width() / frameInWindow(*canvas).height(), double(row.width) / row.height, 0.01);
    drag(window, { frame.maxX() - 5, frame.midY() }, { frame.maxX() - 13, frame.midY() });
    ASSERT_TRUE(state->cropModeSettings()->cropDescription()->isEqual(*nudged));

    ASSERT_TRUE(clickApply(doc, window, panel));
    auto applied = doc->imageProcessor()->cropDescription();
    ASSERT_TRUE(applied);
    EXPECT_TRUE(applied->isEqual(*nudged));

    const std::string path = outFolder + "/" + row.name + ".png";
    ASSERT_TRUE(exportAsPNG(*doc, path));
    gfx::Image out = readUpright(path);
    ASSERT_EQ(out.pixelWidth(), int(cut.width()));
    ASSERT_EQ(out.pixelHeight(), row.height);

    // The export is the picture as shown, cut where the frame was: the whole picture exported
    // from a second window of the same photo, turned the same way, and cut there...
    auto whole = openImage(file);
    ASSERT_TRUE(whole && whole->imageProcessor());
    if (row.rotateRight)
        whole->imageProcessor()->rotateFlip(1);
    finishAnimations();
    const std::string wholePath = outFolder + "/" + row.name + "-whole.png";
    ASSERT_TRUE(exportAsPNG(*whole, wholePath));
    const gfx::Image upright = readUpright(wholePath);
    ASSERT_EQ(upright.pixelWidth(), row.width);
    ASSERT_EQ(upright.pixelHeight(), row.height);
    double mean = 1;
    maxDifference(out, upright.cropped({ 0, 0, int(cut.width()), row.height }), &mean);
    EXPECT_LT(mean, 0.01) << "the export is not the upright picture's left part";

    // ...and what the canvas shows once the crop is applied.
    ASSERT_TRUE(waitFor([&] {
        finishAnimations();
        return canvas->previewImage() && !doc->imageProcessor()->isProcessing();
    }));
    finishAnimations();
    gfx::Image onCanvas = windowShot(window, canvas->convertRectToView(canvas->frameForImageVisiblePart(), nullptr));
    ASSERT_FALSE(onCanvas.isEmpty());
    maxDifference(onCanvas, out.scaled(onCanvas.pixelWidth(), onCanvas.pixelHeight()), &mean);
    EXPECT_LT(mean, 0.04) << "the canvas does not show the export";
}

INSTANTIATE_TEST_SUITE_P(
    Orientations, CropOnTurnedPhoto,
    ::testing::Values(TurnedPhotoRow { "Upright", "landscape_1.jpg", false, 600, 450 },
                      TurnedPhotoRow { "HalfTurn", "landscape_3.jpg", false, 600, 450 },
                      TurnedPhotoRow { "QuarterRight", "landscape_6.jpg", false, 600, 450 },
                      TurnedPhotoRow { "QuarterLeft", "landscape_8.jpg", false, 600, 450 },
                      TurnedPhotoRow { "PortraitQuarterRight", "portrait_6.jpg", false, 450, 600 },
                      TurnedPhotoRow { "UprightRotatedRight", "landscape_1.jpg", true, 450, 600 },
                      TurnedPhotoRow { "QuarterRightRotatedRight", "landscape_6.jpg", true, 450, 600 }),
    [](const auto& info) { return std::string(info.param.name); });

// The crop angle set with each of its controls, as the user works them in the window: typed
// into the angle field (Return or Tab), the fine-tune arrows clicked or dragged across, the
// slider of the popover that Return on the field opens (its track clicked, its knob
// dragged), and the canvas dragged outside a corner of the frame. Each sets the one angle
// the crop settings and the canvas hold, and the field shows it.
struct AngleControlRow {
    const char* name;
    std::function<void(class CropAngleControls&)> act;
    std::optional<double> degrees; // the angle expected, where the control gives an exact one
};

class CropAngleTest : public CropWithTheMouseTest {
protected:
    void SetUp() override
    {
        CropWithTheMouseTest::SetUp();
        doc = openImage(writePNG(600, 400, "photo.png"));
        ASSERT_TRUE(doc && doc->imageProcessor());
        window = doc->windowControllers().front()->window();
        ASSERT_TRUE(transitTo(doc, kVXModeCrop));
        canvas = canvasOf(doc);
        panel = cropPanelOf(doc);
        ASSERT_TRUE(canvas && panel);
    }

public:
    // The angle field chosen with a double click (its text selected), the text typed over it
    // and the field left with Return or Tab.
    void typeIntoField(const std::string& text, bool tab)
    {
        auto field = panel->angleTextField.lock();
        const ui::Point at = centreInWindow(field);
        auto app = ui::Application::shared();
        for (int clicks : { 1, 2 }) {
            app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window, 0, clicks));
            app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window, 0, clicks));
        }
        static const std::map<char, uint16_t> codes { { '0', 29 }, { '1', 18 }, { '2', 19 }, { '4', 21 },
                                                      { '5', 23 }, { '-', 27 }, { '.', 47 } };
        for (char c : text)
            typeKey(window, std::string(1, c), codes.at(c));
        if (tab)
            typeKey(window, "\t", 48);
        else
            typeKey(window, "\r", 36);
        finishAnimations();
    }
    // A click on the fine-tune control's left or right arrow.
    void clickFineTune(bool right)
    {
        auto fineTune = panel->angleFineTuneTextField.lock();
        const ui::Rect b = fineTune->bounds();
        click(window, fineTune->convertPointToView({ right ? b.maxX() - 3 : b.minX() + 3, b.midY() }, nullptr));
        finishAnimations();
    }
    void dragFineTune(double points)
    {
        auto fineTune = panel->angleFineTuneTextField.lock();
        const ui::Point from = centreInWindow(fineTune);
        drag(window, from, { from.x + points, from.y });
        finishAnimations();
    }
    // Return on the field as it shows the angle: the popover's slider.
    std::shared_ptr<ui::Slider> openAngleSlider()
    {
        typeIntoField("", false);
        auto popover = panel->angleSliderPopoverController();
        auto view = popover ? popover->sliderView() : nullptr;
        EXPECT_TRUE(view && view->window()) << "Return on the angle field opened no slider";
        return view ? view->slider() : nullptr;
    }
    // The slider's point at a fraction of its track, in its window.
    static ui::Point onTrack(const ui::Slider& slider, double fraction)
    {
        const ui::Rect t = slider.trackRect();
        return slider.convertPointToView({ t.minX() + t.width() * fraction, t.midY() }, nullptr);
    }
    void clickSliderTrack(double fraction)
    {
        auto slider = openAngleSlider();
        ASSERT_TRUE(slider);
        click(slider->window(), onTrack(*slider, fraction));
        finishAnimations();
    }
    void dragSliderKnob(double points)
    {
        auto slider = openAngleSlider();
        ASSERT_TRUE(slider);
        const ui::Point knob = slider->convertPointToView(slider->knobRect().center(), nullptr);
        drag(slider->window(), knob, { knob.x + points, knob.y });
        finishAnimations();
        EXPECT_NEAR(slider->doubleValue(), panelDegrees(), 0.01) << "the knob did not stay where it was dragged";
    }
    void dragOutsideCorner()
    {
        const ui::Rect f = frameInWindow(*canvas);
        drag(window, { f.minX() - 20, f.maxY() + 20 }, { f.minX() - 20, f.maxY() - 40 });
        finishAnimations();
    }

    double panelDegrees() const
    {
        return VXCropModeViewController::degreesValueFromRadialValue(
            doc->appState()->cropModeSettings()->cropDescription()->rotation());
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::shared_ptr<VXImageView> canvas;
    std::shared_ptr<VXCropModeViewController> panel;
};

class CropAngleControls : public CropAngleTest, public ::testing::WithParamInterface<AngleControlRow> { };

TEST_P(CropAngleControls, SetOneAngleShownInTheField)
{
    const auto& row = GetParam();
    row.act(*this);
    const double degrees = panelDegrees();
    if (row.degrees)
        EXPECT_NEAR(degrees, *row.degrees, 1e-9);
    else
        EXPECT_GT(std::abs(degrees), 0.5) << "the control did not turn the crop";
    EXPECT_EQ(panel->angleTextField.lock()->stringValue(), VXCropModeViewController::angleText(degrees));
    EXPECT_NEAR(VXCropModeViewController::degreesValueFromRadialValue(canvas->cropLayer()->rotation()), degrees, 0.01)
        << "the canvas shows another angle";
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CropAngleControls,
    ::testing::Values(
        AngleControlRow { "TypedWithReturn", [](CropAngleControls& t) { t.typeIntoField("2", false); }, 2.0 },
        AngleControlRow { "TypedNegativeWithTab", [](CropAngleControls& t) { t.typeIntoField("-2", true); }, -2.0 },
        AngleControlRow { "TypedFractionWithReturn", [](CropAngleControls& t) { t.typeIntoField("2.5", false); }, 2.5 },
        AngleControlRow { "TypedBeyondTheRange", [](CropAngleControls& t) { t.typeIntoField("55", false); }, 45.0 },
        AngleControlRow { "FineTuneRightArrow", [](CropAngleControls& t) { t.clickFineTune(true); }, 0.5 },
        AngleControlRow { "FineTuneLeftArrowTwice",
                          [](CropAngleControls& t) {
                              t.clickFineTune(false);
                              t.clickFineTune(false);
                          },
                          -1.0 },
        AngleControlRow { "FineTuneDraggedFourPoints", [](CropAngleControls& t) { t.dragFineTune(4); }, 2.0 },
        AngleControlRow { "PopoverTrackClicked", [](CropAngleControls& t) { t.clickSliderTrack(0.8); }, std::nullopt },
        AngleControlRow { "PopoverKnobDragged", [](CropAngleControls& t) { t.dragSliderKnob(-40); }, std::nullopt },
        AngleControlRow { "CanvasDraggedOutsideACorner", [](CropAngleControls& t) { t.dragOutsideCorner(); }, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

// The angle popover's value reads as the angle field does, for the angle the popover opens
// on and for the one its knob is dragged to, and its column holds the whole text.
struct PopoverTextRow {
    const char* name;
    const char* typed; // into the angle field first; "" leaves the angle at 0
    const char* shown;
};

class CropAnglePopoverText : public CropAngleTest, public ::testing::WithParamInterface<PopoverTextRow> { };

TEST_P(CropAnglePopoverText, ReadsAsTheAngleField)
{
    const PopoverTextRow& row = GetParam();
    if (*row.typed)
        typeIntoField(row.typed, false);
    auto field = panel->angleTextField.lock();
    ASSERT_EQ(field->stringValue(), row.shown);
    auto slider = openAngleSlider();
    ASSERT_TRUE(slider);
    auto view = panel->angleSliderPopoverController()->sliderView();
    auto expectSameText = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(view->valueText(), field->stringValue());
        auto label = view->valueTextField();
        EXPECT_GE(label->frame().width(), gfx::Text::measure(view->valueText(), label->font()).width)
            << "the popover's value column cuts its text";
    };
    expectSameText("opened");
    const ui::Point knob = slider->convertPointToView(slider->knobRect().center(), nullptr);
    drag(slider->window(), knob, { knob.x - 23, knob.y });
    finishAnimations();
    ASSERT_NE(field->stringValue(), row.shown) << "the knob drag turned nothing";
    expectSameText("knob dragged");
}

INSTANTIATE_TEST_SUITE_P(Angles, CropAnglePopoverText,
                         ::testing::Values(PopoverTextRow { "Zero", "", "0.00°" },
                                           PopoverTextRow { "FivePointFour", "5.4", "5.40°" },
                                           PopoverTextRow { "NegativeTwelvePointTwoFive", "-12.25", "-12.25°" }),
                         [](const auto& info) { return std::string(info.param.name); });

// The frame the picture's edges pulled in for an angle grows back as the angle goes back
// towards 0, whichever control turns it back, and is the whole picture again at 0.
struct TurnBackRow {
    const char* name;
    std::function<void(CropAngleTest&)> turn, turnBack;
};

class CropTurnBack : public CropAngleTest, public ::testing::WithParamInterface<TurnBackRow> {
public:
    // A drag in the rotation zone left of the frame, up (positive) or down.
    void turnOnTheLeft(double dy)
    {
        const ui::Rect f = frameInWindow(*canvas);
        drag(window, { f.minX() - 25, f.midY() }, { f.minX() - 25, f.midY() + dy });
        finishAnimations();
    }
    gfx::Size frameSize() const { return doc->appState()->cropModeSettings()->cropDescription()->cropRect().size; }
};

TEST_P(CropTurnBack, FrameGrowsBackTowardsTheWholePicture)
{
    const TurnBackRow& row = GetParam();
    row.turn(*this);
    const double turned = std::abs(panelDegrees());
    const gfx::Size pulledIn = frameSize();
    const double shownPulledIn = frameInWindow(*canvas).width();
    ASSERT_GT(turned, 2.0);
    ASSERT_LT(pulledIn.width, 600 - 20) << "the turn did not pull the frame in";

    row.turnBack(*this);
    const double back = std::abs(panelDegrees());
    ASSERT_LT(back, turned - 0.5) << "the angle did not go back towards 0";
    const gfx::Size grown = frameSize();
    EXPECT_GT(grown.width, pulledIn.width + 10) << "the frame stayed where the larger angle left it";
    EXPECT_GT(grown.height, pulledIn.height + 5);
    EXPECT_GT(frameInWindow(*canvas).width(), shownPulledIn + 2) << "the canvas frame did not grow back";

    typeIntoField("0", false);
    EXPECT_EQ(frameSize(), gfx::Size(600, 400)) << "at 0 the frame is not the whole picture again";
}

// The angle popover's knob taken back to 0 (the middle of its track), let go of there: the
// frame is the whole picture again. The display may hand over the last move and the release
// together, before the frame the move made has reached the panel; the release, which sends the
// same angle again, must not put back the frame an earlier angle pulled in.
TEST_F(CropAngleTest, ThePopoversKnobBackAtZeroGivesTheWholePictureAgain)
{
    auto frameSize = [&] { return doc->appState()->cropModeSettings()->cropDescription()->cropRect().size; };
    for (bool together : { false, true }) {
        SCOPED_TRACE(together ? "the last move and the release together" : "the release after the last move");
        typeIntoField("10", false);
        ASSERT_LT(frameSize().width, 600 - 20) << "the turn did not pull the frame in";
        auto slider = openAngleSlider();
        ASSERT_TRUE(slider);
        auto shown = slider->window();
        const ui::Point knob = slider->convertPointToView(slider->knobRect().center(), nullptr);
        const ui::Point zero = onTrack(*slider, 0.5);
        auto send = [&](ui::EventType type, ui::Point at) {
            ui::Event::setMouseLocation(shown->convertPointToScreen(at));
            if (auto passed = ui::Application::shared()->applyLocalMonitors(ui::Event::mouse(type, at, shown)))
                shown->sendEvent(*passed);
        };
        send(ui::EventType::LeftMouseDown, knob);
        base::RunLoop::main().runUntilIdle();
        for (double f : { 0.75, 0.4, 0.6 }) {
            send(ui::EventType::LeftMouseDragged, { knob.x + (zero.x - knob.x) * f, knob.y });
            base::RunLoop::main().runUntilIdle();
        }
        send(ui::EventType::LeftMouseDragged, zero);
        if (!together)
            base::RunLoop::main().runUntilIdle();
        send(ui::EventType::LeftMouseUp, zero);
        finishAnimations();
        ASSERT_NEAR(panelDegrees(), 0, 1e-9);
        EXPECT_EQ(frameSize(), gfx::Size(600, 400)) << "at 0 the frame is not the whole picture again";
        typeKey(shown, "\x1b", 53);
        finishAnimations();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Controls, CropTurnBack,
    ::testing::Values(
        TurnBackRow { "TypedTenThenFour", [](CropAngleTest& t) { t.typeIntoField("10", false); },
                      [](CropAngleTest& t) { t.typeIntoField("4", false); } },
        TurnBackRow { "TypedTenThenFineTuneArrows", [](CropAngleTest& t) { t.typeIntoField("10", false); },
                      [](CropAngleTest& t) {
                          for (int i = 0; i < 8; ++i)
                              t.clickFineTune(false);
                      } },
        TurnBackRow { "TypedTenThenPopoverKnob", [](CropAngleTest& t) { t.typeIntoField("10", false); },
                      [](CropAngleTest& t) { t.dragSliderKnob(-12); } },
        TurnBackRow { "CanvasDraggedDownThenUp", [](CropAngleTest& t) { static_cast<CropTurnBack&>(t).turnOnTheLeft(-80); },
                      [](CropAngleTest& t) { static_cast<CropTurnBack&>(t).turnOnTheLeft(50); } }),
    [](const auto& info) { return std::string(info.param.name); });

// The golden-ratio guides, chosen with their button, show on the canvas at once and stay
// through a drag of the frame; the thirds button brings the thirds back.
TEST_F(CropWithTheMouseTest, GoldenGuidesShowWhenChosenAndStayThroughAFrameDrag)
{
    auto doc = openImage(writePNG(600, 400, "photo.png"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    ASSERT_TRUE(transitTo(doc, kVXModeCrop));
    auto canvas = canvasOf(doc);
    auto panel = cropPanelOf(doc);
    ASSERT_TRUE(canvas && panel);
    auto settings = doc->appState()->cropModeSettings();
    ASSERT_EQ(canvas->cropLayer()->guidesType(), 0u);

    click(window, centreInWindow(panel->goldenRationButton.lock()));
    finishAnimations();
    EXPECT_EQ(canvas->cropLayer()->guidesType(), 1u) << "the canvas does not draw the golden guides";

    const ui::Rect f = frameInWindow(*canvas);
    drag(window, { f.maxX() - 3, f.midY() }, { f.maxX() - 80, f.midY() });
    finishAnimations();
    ASSERT_LT(settings->cropDescription()->cropRect().width(), 600) << "the frame was not dragged";
    EXPECT_EQ(canvas->cropLayer()->guidesType(), 1u) << "the drag went back to thirds";
    EXPECT_EQ(settings->cropDescription()->guidesType(), 1u);

    click(window, centreInWindow(panel->ruleOfThirdsButton.lock()));
    finishAnimations();
    EXPECT_EQ(canvas->cropLayer()->guidesType(), 0u);
    EXPECT_EQ(settings->cropDescription()->guidesType(), 0u);
}

} // namespace
