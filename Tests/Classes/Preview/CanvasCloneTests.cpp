// Clone and stamp in the real document window: the tool is chosen on the tool strip, the
// source is picked with an Alt-click and the target stamped with a drag (mouse and key
// events sent to the window), Apply is clicked on the tool's panel, and what happened is
// read from the export, the layers and the history.

#include "../Export/ExportTestSupport.h"

#include "Application/UserStories/Clone/VXCloneModeViewController.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXCloneAndStampView.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"
#include "Common/VXBrushCursor.h"
#include "Common/VXDuvoVuzoda.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXCloneAndStampSettings.h"

#include "Application.h"
#include "Cursor.h"
#include "GraphicsContext.h"
#include "ImageIO/ImageType.h"
#include "ReferenceImage.h"
#include "TestPaths.h"
#include "VXAbstractButton.h"
#include "VXFineTuneTextField.h"
#include "VXImageLayerProtocol.h"
#include "VXKavoProcessor.h"

#include "HeldRender.h"
#include "VXNCropDescription.h"

#include <cmath>
#include <functional>
#include <mutex>

namespace {

class CanvasCloneTest : public ExportTest {
protected:
    std::shared_ptr<VXMainViewController> mainViewOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = doc->windowControllers().empty()
            ? nullptr
            : std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        return wc ? std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController()) : nullptr;
    }
    std::shared_ptr<VXPreviewViewController> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    }
    std::shared_ptr<VXCloneModeViewController> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<VXCloneModeViewController>(host->currentContainer()) : nullptr;
    }
    ui::WindowPtr windowOf(const std::shared_ptr<VXDocument>& doc) { return doc->windowControllers().front()->window(); }
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // Delivers an event as the display does: to the window, which runs the application's
    // monitors first and then takes it (and only then knows the pointer's new place).
    void deliver(const ui::WindowPtr& window, const ui::EventPtr& event)
    {
        window->sendEvent(*event);
        base::RunLoop::main().runUntilIdle();
    }
    void mouse(const ui::WindowPtr& window, ui::EventType type, ui::Point inWindow, uint64_t flags = 0)
    {
        deliver(window, ui::Event::mouse(type, inWindow, window, flags));
    }
    void modifiers(const ui::WindowPtr& window, uint64_t flags) { deliver(window, ui::Event::flagsChanged(flags, window)); }

    // Where a point of the picture as shown lies in the window: fractions of the visible
    // picture, x to the right and y downwards (as the exported file's rows run).
    ui::Point inWindow(const std::shared_ptr<VXDocument>& doc, double fx, double fy)
    {
        auto view = canvasOf(doc)->imageView();
        ui::Rect f = view->frameForImageVisiblePart();
        return view->convertPointToView({ f.x() + fx * f.width(), f.y() + (1 - fy) * f.height() }, nullptr);
    }

    void click(const std::shared_ptr<ui::View>& view)
    {
        auto window = view->window();
        ASSERT_TRUE(window);
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        mouse(window, ui::EventType::LeftMouseDown, at);
        mouse(window, ui::EventType::LeftMouseUp, at);
    }

    // Whether the overlay takes presses over the whole picture as the canvas shows it now:
    // the overlay follows the canvas's layout a moment after it changes.
    bool overlayFollowsCanvas(const std::shared_ptr<VXDocument>& doc)
    {
        auto canvas = canvasOf(doc);
        auto overlay = canvas ? canvas->cloneAndStampView() : nullptr;
        if (!overlay)
            return false;
        auto view = canvas->imageView();
        const ui::Rect f = view->frameForImageVisiblePart();
        const ui::Point a = overlay->convertPointFromView(f.origin, view.get());
        const ui::Point b = overlay->convertPointFromView({ f.maxX(), f.maxY() }, view.get());
        const ui::Rect region = overlay->workingRegion();
        return !region.isEmpty() && std::fabs(region.x() - std::min(a.x, b.x)) < 0.5
            && std::fabs(region.y() - std::min(a.y, b.y)) < 0.5 && std::fabs(region.width() - std::fabs(b.x - a.x)) < 0.5
            && std::fabs(region.height() - std::fabs(b.y - a.y)) < 0.5;
    }

    // Chooses clone and stamp on the tool strip with a click; waits until the mode change
    // ended, the tool's processor is there and the overlay takes presses over the picture.
    bool chooseClone(const std::shared_ptr<VXDocument>& doc)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        click(strip->cloneButton());
        auto state = doc->appState();
        auto canvas = canvasOf(doc);
        return waitForAnimated([&] {
            return state->currentMode() == kVXModeCloneAndStamp && state->transitStep() == 0
                && canvas->cloneAndStampProcessor() && canvas->cloneAndStampPreviewImage() && overlayFollowsCanvas(doc);
        });
    }

    // Clone and stamp chosen with a hard brush of 12 pixels at full strength.
    bool chooseHardClone(const std::shared_ptr<VXDocument>& doc)
    {
        if (!chooseClone(doc))
            return false;
        auto settings = doc->appState()->cloneAndStampSettings();
        settings->setBrushRadius(12);
        settings->setSoftness(0);
        settings->setOpacity(100);
        return true;
    }

    // The landscape photo open, with clone and stamp chosen on the tool strip.
    void openWithClone(std::shared_ptr<VXDocument>& doc)
    {
        doc = openImage(testpaths::testdata("orientation/landscape_1.jpg"));
        ASSERT_TRUE(doc && doc->imageProcessor());
        ASSERT_TRUE(chooseClone(doc));
    }

    // The same, with one stroke copying from (0.3, 0.4) to (0.7, 0.6): the overlay shows
    // both markers.
    void openWithOneStroke(std::shared_ptr<VXDocument>& doc)
    {
        ASSERT_NO_FATAL_FAILURE(openWithClone(doc));
        cloneOnce(doc, { 0.3, 0.4 }, { 0.7, 0.6 });
        ASSERT_EQ(canvasOf(doc)->cloneAndStampView()->mode(), 2);
    }

    // Alt-click on the source: Alt pressed, the pointer moved there and clicked, Alt let go.
    void altClick(const std::shared_ptr<VXDocument>& doc, ui::Point source)
    {
        auto window = windowOf(doc);
        const uint64_t alt = ui::ModifierFlags::Option;
        modifiers(window, alt);
        mouse(window, ui::EventType::MouseMoved, inWindow(doc, source.x, source.y), alt);
        mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, source.x, source.y), alt);
        mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, source.x, source.y), alt);
        modifiers(window, 0);
    }

    // Alt-click on the source, then a short drag over the target.
    void cloneOnce(const std::shared_ptr<VXDocument>& doc, ui::Point source, ui::Point target)
    {
        auto window = windowOf(doc);
        auto canvas = canvasOf(doc);
        altClick(doc, source);
        EXPECT_EQ(canvas->cloneAndStampView()->mode(), 1) << "the source is chosen";
        EXPECT_TRUE(overlayFollowsCanvas(doc)) << "the overlay lags behind the canvas";
        mouse(window, ui::EventType::MouseMoved, inWindow(doc, target.x, target.y));
        mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, target.x, target.y));
        mouse(window, ui::EventType::LeftMouseDragged, inWindow(doc, target.x + 0.002, target.y));
        mouse(window, ui::EventType::LeftMouseDragged, inWindow(doc, target.x, target.y));
        mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, target.x, target.y));
        EXPECT_EQ(canvas->cloneAndStampView()->mode(), 2) << "the target is chosen and stamped";
    }

    // Clicks Apply on the tool's panel and waits until the document is back in main mode
    // (or the apply failed and the tool stayed open).
    bool clickApply(const std::shared_ptr<VXDocument>& doc)
    {
        auto panel = panelOf(doc);
        if (!panel || !panel->applyButton.lock())
            return false;
        click(panel->applyButton.lock());
        auto state = doc->appState();
        return waitForAnimated([&] { return state->transitStep() == 0 && state->currentMode() != kVXModeTransit
                                            && !VXProgress::isProgressActive(state->currentWindow()); });
    }

    gfx::Image exported(const std::shared_ptr<VXDocument>& doc, const std::string& name)
    {
        const std::string path = outFolder + "/" + name;
        EXPECT_TRUE(exportThroughPanel(*doc, path, [](VXExportOptionsView& view) {
            view.setType(gfx::ImageType::PNG);
            view.setColorSpaceIndex(0);
        }));
        return readUpright(path);
    }

    // The picture as the window shows it: the snapshot cut to the picture's visible part.
    gfx::Image canvasShot(const std::shared_ptr<VXDocument>& doc)
    {
        auto window = windowOf(doc);
        auto view = canvasOf(doc)->imageView();
        const ui::Rect f = view->convertRectToView(view->frameForImageVisiblePart(), nullptr);
        const double k = window->backingScaleFactor();
        const double top = window->contentView()->bounds().height() - f.maxY();
        return window->snapshot().cropped(gfx::IntRect { int(std::lround(f.x() * k)), int(std::lround(top * k)),
                                                         int(std::lround(f.width() * k)), int(std::lround(f.height() * k)) });
    }

    // The square of half side `half` pixels around a point given as fractions.
    static gfx::Image patch(const gfx::Image& image, ui::Point at, int half)
    {
        const int cx = int(std::lround(at.x * image.pixelWidth())), cy = int(std::lround(at.y * image.pixelHeight()));
        gfx::Image out(2 * half, 2 * half, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 2 * half; ++y)
            for (int x = 0; x < 2 * half; ++x)
                out.setPixel(x, y, image.pixel(std::clamp(cx - half + x, 0, image.pixelWidth() - 1),
                                               std::clamp(cy - half + y, 0, image.pixelHeight() - 1)));
        return out;
    }
};

struct ClonePictureCase {
    const char* name;
    const char* file;      // from the shared test data
    gfx::Rect crop;        // upright picture pixels, y up; empty: no crop
    double rotation = 0;   // the crop's turn, radians
};

class CanvasCloneOffsetTest : public CanvasCloneTest, public ::testing::WithParamInterface<ClonePictureCase> {
protected:
    // The row's picture, cropped and turned as the row says, and its export before any
    // stroke.
    void openCase(std::shared_ptr<VXDocument>& doc, gfx::Image& before)
    {
        const ClonePictureCase& row = GetParam();
        doc = openImage(testpaths::testdata(row.file));
        ASSERT_TRUE(doc && doc->imageProcessor());
        if (!row.crop.isEmpty()) {
            auto processor = doc->imageProcessor();
            auto crop = VXNCropDescription::descriptionForImageSize(processor->canvasSize());
            crop->setCropRect(row.crop);
            crop->setRotation(row.rotation);
            processor->setCropDescription(crop);
            finishAnimations();
        }
        before = exported(doc, "before.png");
        ASSERT_FALSE(before.isEmpty());
    }
};

// The stamped target equals the source patch of the picture as it was; everything away
// from the stamp stays; Apply is one step that undo takes back with the new layer.
TEST_P(CanvasCloneOffsetTest, StampedTargetEqualsTheSourcePatchAndUndoRemovesTheLayer)
{
    const auto& row = GetParam();
    std::shared_ptr<VXDocument> doc;
    gfx::Image before;
    ASSERT_NO_FATAL_FAILURE(openCase(doc, before));
    auto processor = doc->imageProcessor();
    if (!row.crop.isEmpty()) {
        EXPECT_EQ(before.pixelWidth(), int(row.crop.width()));
        EXPECT_EQ(before.pixelHeight(), int(row.crop.height()));
    }
    // The document's own history (while the tool is open, the tool's history is in front).
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    const size_t layers = processor->layers().size();
    ASSERT_TRUE(chooseHardClone(doc));

    const ui::Point source { 0.3, 0.4 }, target { 0.7, 0.6 };
    cloneOnce(doc, source, target);
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas->cloneAndStampProcessor()->enoughChangesForApply());
    // What the canvas shows while the tool is open, compared with the export below.
    ASSERT_TRUE(waitForAnimated([&] { return !canvas->cloneAndStampProcessor()->isProcessing(); }));
    const gfx::Image shown = canvasShot(doc);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_TRUE(clickApply(doc));
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeMain) << "alerts: " << alerts.size();
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Clone And Stamp: Apply");
    ASSERT_EQ(processor->layers().size(), layers + 1);
    EXPECT_EQ(processor->activeLayer(), processor->layers().back());
    EXPECT_EQ(processor->layers().back()->name(), "Clone & Stamp");
    if (!row.crop.isEmpty()) {
        EXPECT_EQ(processor->layers().back()->textureScaleMode(), 1);
    }

    const gfx::Image after = exported(doc, "after.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    // The brush's radius in exported pixels; the hard core inside it is an exact copy.
    const double radius = 12 / canvas->imageView()->croppedImageScale();
    const int half = std::max(2, int(radius * 0.6));
    double mean = 0;
    const double worst = maxDifference(patch(after, target, half), patch(before, source, half), &mean);
    double apart = 0;
    EXPECT_GT(maxDifference(patch(before, target, half), patch(before, source, half), &apart), 10.0 / 255)
        << "source and target differ to begin with";
    if (row.rotation == 0) {
        EXPECT_LE(worst, 3.0 / 255) << "the target is the source patch (mean " << mean << ", radius " << radius << ")";
    } else {
        // A turned crop resamples both exports at other sub-pixel phases of the copy: the
        // patches agree up to that, far closer than the picture there did before.
        EXPECT_LT(mean, 0.35 * apart) << "the target is not the source patch (mean " << mean << ", apart " << apart << ")";
    }
    for (ui::Point away : { ui::Point { 0.1, 0.1 }, ui::Point { 0.9, 0.1 }, ui::Point { 0.3, 0.9 } })
        EXPECT_LE(maxDifference(patch(after, away, 4), patch(before, away, 4)), 3.0 / 255) << away.x << "," << away.y;
    // The canvas showed the stamp where the export has it: the stamp's core as the screen
    // showed it equals the export's, and the stamp changed it.
    const gfx::Image afterAsShown = after.scaled(shown.pixelWidth(), shown.pixelHeight());
    const gfx::Image beforeAsShown = before.scaled(shown.pixelWidth(), shown.pixelHeight());
    const int core = std::max(2, int(0.6 * radius * shown.pixelWidth() / after.pixelWidth()));
    double shownMean = 0, changed = 0;
    maxDifference(patch(shown, target, core), patch(afterAsShown, target, core), &shownMean);
    maxDifference(patch(beforeAsShown, target, core), patch(afterAsShown, target, core), &changed);
    // The canvas is drawn at screen size and the export is scaled to it: they agree up to
    // that resampling, far closer than a canvas without the stamp would.
    EXPECT_LE(shownMean, 12.0 / 255) << "the canvas while cloning differs from the export around the target";
    EXPECT_LT(shownMean, 0.4 * changed) << "the canvas misses the stamp (mean " << shownMean << ", stamp " << changed << ")";

    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(processor->layers().size(), layers) << "undo removes the layer";
    const gfx::Image undone = exported(doc, "undone.png");
    EXPECT_LE(maxDifference(undone, before), 3.0 / 255);
}

// Hovering with the brush shows on the canvas what a press there would stamp, and only
// there: the patch under the pointer becomes the source patch (the source itself before the
// target is chosen, the source offset as the target is afterwards), as soon as the pointer
// comes to rest, with no further move. Moving on takes it away where the pointer was;
// moving off the picture, leaving the window and holding Alt take it away altogether. None
// of it reaches the picture: the export, the tool's history and the document's stay as they
// were.
TEST_P(CanvasCloneOffsetTest, HoverPreviewShowsTheStampUnderThePointerOnly)
{
    std::shared_ptr<VXDocument> doc;
    gfx::Image before;
    ASSERT_NO_FATAL_FAILURE(openCase(doc, before));
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    ASSERT_TRUE(chooseHardClone(doc));
    auto canvas = canvasOf(doc);
    auto tool = canvas->cloneAndStampProcessor();
    auto toolHistory = doc->alternateHistoryManager();
    ASSERT_TRUE(toolHistory);
    const int toolLevels = toolHistory->levelsOfHistory();
    auto window = windowOf(doc);
    auto rested = [&] {
        return waitForAnimated([&] { return !tool->isProcessing(); });
    };
    ASSERT_TRUE(rested());
    const gfx::Image plain = canvasShot(doc);
    ASSERT_FALSE(plain.isEmpty());

    // How far the canvas around `at` is from the plain canvas around `from`, against how far
    // it was to begin with (a turned crop samples both at other sub-pixel phases).
    auto shows = [&](const gfx::Image& shot, ui::Point at, ui::Point from) {
        double mean = 0, apart = 0;
        maxDifference(patch(shot, at, 4), patch(plain, from, 4), &mean);
        maxDifference(patch(plain, at, 4), patch(plain, from, 4), &apart);
        EXPECT_GT(apart, 8.0 / 255) << "the two places differ to begin with";
        return mean < 0.35 * apart;
    };
    // Of some places away from the target, the one that differs most from where a dab
    // there copies from, so that a preview there shows.
    auto distinctPlace = [&](const std::function<ui::Point(ui::Point)>& copiedFrom, ui::Point away) {
        ui::Point best;
        double most = -1;
        for (ui::Point at : { ui::Point { 0.7, 0.6 }, ui::Point { 0.25, 0.75 }, ui::Point { 0.75, 0.3 },
                              ui::Point { 0.2, 0.2 }, ui::Point { 0.85, 0.8 }, ui::Point { 0.5, 0.85 },
                              ui::Point { 0.6, 0.25 }, ui::Point { 0.55, 0.55 } }) {
            const ui::Point from = copiedFrom(at);
            if (std::hypot(at.x - away.x, at.y - away.y) < 0.15 || std::hypot(at.x - from.x, at.y - from.y) < 0.15)
                continue;
            if (from.x < 0.05 || from.x > 0.95 || from.y < 0.05 || from.y > 0.95)
                continue;
            double apart = 0;
            maxDifference(patch(plain, at, 4), patch(plain, from, 4), &apart);
            if (apart > most) {
                most = apart;
                best = at;
            }
        }
        return best;
    };
    auto untouched = [&](const gfx::Image& shot, ui::Point at) {
        double mean = 0;
        maxDifference(patch(shot, at, 6), patch(plain, at, 6), &mean);
        return mean < 1.5 / 255;
    };
    auto hover = [&](ui::Point at) {
        mouse(window, ui::EventType::MouseMoved, inWindow(doc, at.x, at.y));
        EXPECT_TRUE(rested());
        return canvasShot(doc);
    };

    // Before the target is chosen a dab copies the source itself; afterwards the place
    // shifted as the source is from the target.
    const ui::Point source { 0.3, 0.4 };
    const ui::Point target = distinctPlace([&](ui::Point) { return source; }, source);
    const ui::Point elsewhere = distinctPlace([&](ui::Point) { return source; }, target);
    const ui::Point next = distinctPlace([&](ui::Point at) {
        return ui::Point { at.x + source.x - target.x, at.y + source.y - target.y };
    }, target);
    altClick(doc, source);
    ASSERT_EQ(canvas->cloneAndStampView()->mode(), 1);

    // Source chosen: the pointer shows the source patch under it.
    gfx::Image shot = hover(target);
    EXPECT_TRUE(shows(shot, target, source)) << "no preview of the source under the pointer";
    EXPECT_TRUE(untouched(shot, elsewhere));
    EXPECT_TRUE(untouched(shot, { 0.9, 0.15 }));
    // Moved on: the old place is the picture again, the new one shows the source.
    shot = hover(elsewhere);
    EXPECT_TRUE(untouched(shot, target)) << "the preview stayed where the pointer was";
    EXPECT_TRUE(shows(shot, elsewhere, source));
    EXPECT_FALSE(tool->enoughChangesForApply());
    EXPECT_EQ(tool->stampPoint(), ui::Point());
    EXPECT_EQ(toolHistory->levelsOfHistory(), toolLevels);

    // The pointer moves off the picture, beside its left edge, and rests there: the canvas
    // is the picture again.
    const ui::Point beside = inWindow(doc, 0, 0.5) - ui::Point { 30, 0 };
    mouse(window, ui::EventType::MouseMoved, beside);
    ASSERT_TRUE(rested());
    EXPECT_TRUE(untouched(canvasShot(doc), elsewhere)) << "moving off the picture keeps the preview";
    shot = hover(elsewhere);
    EXPECT_TRUE(shows(shot, elsewhere, source)) << "no preview once back over the picture";

    // The pointer leaves the window: the canvas is the picture again.
    deliver(window, ui::Event::mouse(ui::EventType::MouseExited, inWindow(doc, elsewhere.x, elsewhere.y), window, 0));
    ASSERT_TRUE(rested());
    EXPECT_TRUE(untouched(canvasShot(doc), elsewhere)) << "leaving the window keeps the preview";

    // Back, then Alt held (choosing a source): no preview.
    shot = hover(target);
    EXPECT_TRUE(shows(shot, target, source));
    modifiers(window, ui::ModifierFlags::Option);
    ASSERT_TRUE(rested());
    EXPECT_TRUE(untouched(canvasShot(doc), target)) << "Alt keeps the preview";
    modifiers(window, 0);
    ASSERT_TRUE(rested());
    EXPECT_TRUE(shows(canvasShot(doc), target, source)) << "no preview once Alt is let go";

    // After a stamp at the target, hovering previews the source offset as the target is.
    mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, target.x, target.y));
    mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, target.x, target.y));
    ASSERT_EQ(canvas->cloneAndStampView()->mode(), 2);
    ASSERT_TRUE(rested());
    const ui::Point nextSource { next.x + source.x - target.x, next.y + source.y - target.y };
    shot = hover(next);
    EXPECT_TRUE(shows(shot, next, nextSource)) << "no preview of the offset source";
    EXPECT_TRUE(shows(shot, target, source)) << "the stamp itself stays";
    EXPECT_EQ(toolHistory->levelsOfHistory(), toolLevels + 1) << "only the stamp is a step";
    deliver(window, ui::Event::mouse(ui::EventType::MouseExited, inWindow(doc, next.x, next.y), window, 0));
    ASSERT_TRUE(rested());
    EXPECT_TRUE(untouched(canvasShot(doc), next));

    // Applied, the document has the stamp and nothing of the previews.
    ASSERT_TRUE(clickApply(doc));
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeMain);
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
    const gfx::Image after = exported(doc, "after.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    for (ui::Point hovered : { elsewhere, next })
        EXPECT_LE(maxDifference(patch(after, hovered, 6), patch(before, hovered, 6)), 3.0 / 255)
            << "a preview reached the picture at " << hovered.x << "," << hovered.y;
    double stamped = 0, apart = 0;
    maxDifference(patch(after, target, 2), patch(before, source, 2), &stamped);
    maxDifference(patch(before, target, 2), patch(before, source, 2), &apart);
    EXPECT_LT(stamped, 0.35 * apart) << "the stamp is missing from the export";
}

const ClonePictureCase kPictures[] = {
    { "upright", "orientation/landscape_1.jpg", {} },
    { "turned", "orientation/landscape_6.jpg", {} },
    { "cropped", "orientation/landscape_1.jpg", gfx::Rect(60, 40, 420, 300) },
    { "turnedAndCropped", "orientation/landscape_8.jpg", gfx::Rect(100, 30, 360, 380) },
    { "cropTurnedLeft", "orientation/landscape_1.jpg", gfx::Rect(150, 115, 300, 220), 0.3 },
    { "cropTurnedRight", "orientation/landscape_6.jpg", gfx::Rect(150, 115, 300, 220), -0.3 },
};
INSTANTIATE_TEST_SUITE_P(Pictures, CanvasCloneOffsetTest, ::testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

// The source and the target are part of the tool's history: undo to before the stroke takes
// the markers away, redo puts them back where they were.
TEST_F(CanvasCloneTest, UndoToBeforeTheTargetTakesItsMarkerAway)
{
    std::shared_ptr<VXDocument> doc;
    ASSERT_NO_FATAL_FAILURE(openWithOneStroke(doc));
    auto overlay = canvasOf(doc)->cloneAndStampView();
    auto tool = canvasOf(doc)->cloneAndStampProcessor();
    const ui::Point source = overlay->clonePoint(), target = overlay->stampPoint();
    auto history = doc->historyManager();
    ASSERT_TRUE(history->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(overlay->mode(), 0) << "no marker before the stroke";
    EXPECT_EQ(tool->stampPoint(), ui::Point());
    ASSERT_TRUE(history->redo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(overlay->mode(), 2);
    EXPECT_EQ(overlay->clonePoint(), source);
    EXPECT_EQ(overlay->stampPoint(), target);
    doc->appState()->onSubbarApplyOrCancel(false);
    base::RunLoop::main().runUntilIdle();
}

// A new source chosen after some strokes is not a step of the history: undoing the last
// stroke then brings back both markers of the strokes before it, and the brush again copies
// as they say (the hover preview shows the offset source).
TEST_F(CanvasCloneTest, UndoAfterChoosingANewSourceBringsBackBothMarkers)
{
    std::shared_ptr<VXDocument> doc;
    ASSERT_NO_FATAL_FAILURE(openWithClone(doc));
    auto settings = doc->appState()->cloneAndStampSettings();
    settings->setBrushRadius(12);
    settings->setSoftness(0);
    auto overlay = canvasOf(doc)->cloneAndStampView();
    auto tool = canvasOf(doc)->cloneAndStampProcessor();
    auto window = windowOf(doc);
    const ui::Point source { 0.3, 0.4 }, target { 0.7, 0.6 };
    cloneOnce(doc, source, target);
    // A second stroke with the same source and target.
    const ui::Point second { 0.75, 0.3 };
    mouse(window, ui::EventType::MouseMoved, inWindow(doc, second.x, second.y));
    mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, second.x, second.y));
    mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, second.x, second.y));
    ASSERT_EQ(overlay->mode(), 2);
    const ui::Point sourceMark = overlay->clonePoint(), targetMark = overlay->stampPoint();
    const ui::Point sourcePixels = tool->clonePoint(), targetPixels = tool->stampPoint();

    // Alt-click a new source: the tool waits for a new target.
    const uint64_t alt = ui::ModifierFlags::Option;
    modifiers(window, alt);
    mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, 0.2, 0.8), alt);
    mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, 0.2, 0.8), alt);
    modifiers(window, 0);
    ASSERT_EQ(overlay->mode(), 1);

    ASSERT_TRUE(doc->historyManager()->undo());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(overlay->mode(), 2) << "the target's marker is back";
    EXPECT_EQ(tool->clonePoint(), sourcePixels);
    EXPECT_EQ(tool->stampPoint(), targetPixels);
    EXPECT_EQ(overlay->clonePoint(), sourceMark);
    EXPECT_EQ(overlay->stampPoint(), targetMark);

    // Hovering previews the source offset as the restored target is, not the new source.
    ASSERT_TRUE(waitForAnimated([&] { return !tool->isProcessing(); }));
    const gfx::Image plain = canvasShot(doc);
    const ui::Point hover { 0.75, 0.85 };
    const ui::Point from { hover.x + source.x - target.x, hover.y + source.y - target.y };
    mouse(window, ui::EventType::MouseMoved, inWindow(doc, hover.x, hover.y));
    ASSERT_TRUE(waitForAnimated([&] { return !tool->isProcessing(); }));
    double mean = 0, apart = 0;
    maxDifference(patch(canvasShot(doc), hover, 4), patch(plain, from, 4), &mean);
    maxDifference(patch(plain, hover, 4), patch(plain, from, 4), &apart);
    EXPECT_LT(mean, 0.35 * apart) << "the preview copies from elsewhere (mean " << mean << ", apart " << apart << ")";
    doc->appState()->onSubbarApplyOrCancel(false);
    base::RunLoop::main().runUntilIdle();
}

// After a stroke, a press with Alt or with Ctrl held chooses a new source instead of
// painting (window managers keep Alt-clicks for themselves, so Ctrl is the way that always
// reaches the canvas): the tool waits for a new target and the tool's history is as it was.
// While the key is held the overlay shows the source picker and no stamp preview.
struct SourceKeyCase {
    const char* name;
    uint64_t flags;
};

class CanvasCloneSourceKeyTest : public CanvasCloneTest, public ::testing::WithParamInterface<SourceKeyCase> { };

TEST_P(CanvasCloneSourceKeyTest, PressWithTheKeyChoosesANewSourceAndPaintsNothing)
{
    std::shared_ptr<VXDocument> doc;
    ASSERT_NO_FATAL_FAILURE(openWithOneStroke(doc));
    auto overlay = canvasOf(doc)->cloneAndStampView();
    auto tool = canvasOf(doc)->cloneAndStampProcessor();
    auto window = windowOf(doc);
    const ui::Point oldSource = tool->clonePoint();
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();

    const uint64_t key = GetParam().flags;
    modifiers(window, key);
    EXPECT_TRUE(overlay->isOptionPressed()) << "the source picker does not show while the key is held";
    mouse(window, ui::EventType::MouseMoved, inWindow(doc, 0.2, 0.8), key);
    mouse(window, ui::EventType::LeftMouseDown, inWindow(doc, 0.2, 0.8), key);
    mouse(window, ui::EventType::LeftMouseUp, inWindow(doc, 0.2, 0.8), key);
    modifiers(window, 0);
    EXPECT_FALSE(overlay->isOptionPressed());
    EXPECT_EQ(overlay->mode(), 1) << "the press did not choose a new source";
    EXPECT_NE(tool->clonePoint(), oldSource);
    EXPECT_EQ(history->levelsOfHistory(), levels) << "the press painted";
    doc->appState()->onSubbarApplyOrCancel(false);
    base::RunLoop::main().runUntilIdle();
}

INSTANTIATE_TEST_SUITE_P(Keys, CanvasCloneSourceKeyTest,
                         ::testing::Values(SourceKeyCase { "Alt", ui::ModifierFlags::Option },
                                           SourceKeyCase { "Ctrl", ui::ModifierFlags::Command }),
                         [](const auto& info) { return std::string(info.param.name); });

// A temporary file that cannot be written: the user is told, no layer and no step are
// added, and the tool stays open with its strokes, so a second Apply can still add them.
TEST_F(CanvasCloneTest, FailedTemporaryWriteReportsAndAddsNoLayer)
{
    auto doc = openImage(testpaths::testdata("orientation/landscape_1.jpg"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    const size_t layers = processor->layers().size();
    ASSERT_TRUE(chooseClone(doc));
    cloneOnce(doc, { 0.3, 0.3 }, { 0.6, 0.6 });

    // The temporary folder is a file: no private folder can be made in it.
    const std::string notAFolder = root + "/not-a-folder";
    ASSERT_TRUE(base::FileManager::writeAtomically(notAFolder, std::string_view("x")));
    setEnv("TMPDIR", notAFolder);
    ASSERT_TRUE(clickApply(doc));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front().message, "The cloned picture could not be added.");
    EXPECT_EQ(processor->layers().size(), layers);
    EXPECT_EQ(history->levelsOfHistory(), levels);
    EXPECT_EQ(doc->appState()->currentMode(), kVXModeCloneAndStamp) << "the tool stays open";
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas->cloneAndStampProcessor());
    EXPECT_TRUE(canvas->cloneAndStampProcessor()->enoughChangesForApply()) << "the strokes are kept";
    EXPECT_TRUE(doc->alternateHistoryManager()) << "with their history";

    ::setenv("TMPDIR", root.c_str(), 1);
    ASSERT_TRUE(clickApply(doc));
    EXPECT_EQ(doc->appState()->currentMode(), kVXModeMain);
    EXPECT_EQ(processor->layers().size(), layers + 1);
    EXPECT_EQ(history->levelsOfHistory(), levels + 1);
}

// The panel follows the settings, and the overlay shows the brush circle at the pointer
// and the twin cursor on the source as the pointer moves. The snapshot is the window with
// the two cursors drawn where the screen shows them.
TEST_F(CanvasCloneTest, PanelAndOverlayCircles)
{
    auto doc = openImage(testpaths::testdata("orientation/landscape_1.jpg"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = windowOf(doc);
    window->makeKeyWindow();
    ASSERT_TRUE(chooseClone(doc));
    auto panel = panelOf(doc);
    ASSERT_TRUE(panel);
    auto settings = doc->appState()->cloneAndStampSettings();
    settings->setBrushRadius(12.4);
    EXPECT_EQ(panel->diameterButton.lock()->title(), "25");
    settings->setBrushRadius(20);
    settings->setOpacity(80);
    settings->setSoftness(40);
    EXPECT_EQ(panel->diameterButton.lock()->title(), "40");
    EXPECT_EQ(panel->opacityButton.lock()->title(), "80%");
    EXPECT_EQ(panel->softnessButton.lock()->title(), "40%");
    EXPECT_TRUE(panel->eraseButton.lock()->isPushed());
    EXPECT_FALSE(panel->handButton.lock()->isPushed());

    // Dragging the size field by +3 raises the radius by 3.
    auto fine = panel->sizeFineTuneTextField.lock();
    ASSERT_TRUE(fine && fine->onChange);
    fine->onChange(3);
    EXPECT_EQ(settings->brushRadius(), 23);
    EXPECT_EQ(panel->diameterButton.lock()->title(), "46");
    settings->setBrushRadius(20);

    // The hand button: hand mode, the overlay gives the canvas back; the brush button returns.
    click(panel->handButton.lock());
    EXPECT_TRUE(settings->handMode());
    EXPECT_TRUE(panel->handButton.lock()->isPushed());
    EXPECT_FALSE(panel->eraseButton.lock()->isPushed());
    auto overlay = canvasOf(doc)->cloneAndStampView();
    EXPECT_TRUE(overlay->isHidden());
    click(panel->eraseButton.lock());
    EXPECT_FALSE(settings->handMode());
    EXPECT_FALSE(overlay->isHidden());

    // Before a source: the picker cursor over the picture, no twin cursor.
    mouse(window, ui::EventType::MouseMoved, inWindow(doc, 0.5, 0.5));
    EXPECT_EQ(overlay->mode(), 0);
    EXPECT_TRUE(overlay->isCursorRectsDisabled());
    EXPECT_EQ(ui::Cursor::current(), overlay->selectClonePointCursor());
    EXPECT_TRUE(overlay->duvoVuzoda()->isHidden() || overlay->mode() == 0);

    cloneOnce(doc, { 0.25, 0.35 }, { 0.6, 0.55 });
    // Hovering in mode 2: the brush circle at the pointer, the twin cursor on the source
    // point that the brush would copy, offset as the source is from the target.
    const ui::Point hover = inWindow(doc, 0.7, 0.5);
    mouse(window, ui::EventType::MouseMoved, hover);
    EXPECT_EQ(ui::Cursor::current(), overlay->brushCursor());
    auto twin = overlay->duvoVuzoda();
    EXPECT_FALSE(twin->isHidden());
    EXPECT_FALSE(twin->isFrozen());
    const ui::Point clone = overlay->convertPointToScreenPoint(overlay->clonePoint());
    const ui::Point stamp = overlay->convertPointToScreenPoint(overlay->stampPoint());
    base::RunLoop::main().runUntilIdle();
    EXPECT_NEAR(twin->offset().x, clone.x - stamp.x, 1e-6);
    EXPECT_NEAR(twin->offset().y, clone.y - stamp.y, 1e-6);
    const ui::Point sourceInWindow = inWindow(doc, 0.25, 0.35), targetInWindow = inWindow(doc, 0.6, 0.55);
    const ui::Point twinInWindow = overlay->convertPointToView(overlay->twinPoint(), nullptr);
    EXPECT_NEAR(twinInWindow.x, hover.x + sourceInWindow.x - targetInWindow.x, 0.5);
    EXPECT_NEAR(twinInWindow.y, hover.y + sourceInWindow.y - targetInWindow.y, 0.5);

    // Alt held: the picker again and no twin cursor.
    modifiers(window, ui::ModifierFlags::Option);
    EXPECT_TRUE(overlay->isOptionPressed());
    EXPECT_EQ(ui::Cursor::current(), overlay->selectClonePointCursor());
    EXPECT_TRUE(twin->isHidden());
    modifiers(window, 0);
    EXPECT_FALSE(twin->isHidden());

    // The window as the screen shows it: the brush circle at the pointer, the twin cursor
    // (the same circle, as the helper draws it) over the source it copies from.
    gfx::Image shot = window->snapshot();
    ASSERT_FALSE(shot.isEmpty());
    {
        const double k = shot.pixelWidth() / window->frame().width();
        gfx::GraphicsContext context(shot);
        // Both cursors have their hot spot at their centre: their size in points is twice it.
        auto drawCursor = [&](const ui::CursorPtr& cursor, ui::Point inWin) {
            const ui::Point hot = cursor->hotSpot();
            context.drawImage(cursor->image(),
                              gfx::Rect((inWin.x - hot.x) * k, (inWin.y - hot.y) * k, 2 * hot.x * k, 2 * hot.y * k), 1.0,
                              gfx::Interpolation::High);
        };
        drawCursor(overlay->brushCursor(), hover);
        drawCursor(VXBrushCursor::brushCursorWithDiameter(40, 40, false, false), twinInWindow);
        context.flush();
    }
    EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Preview/References/clone-panel-and-circles.png",
                                               6.0 / 255, 0.02));

    // Cancel leaves the picture as it was.
    const size_t layers = doc->imageProcessor()->layers().size();
    click(panel->cancelButton.lock());
    ASSERT_TRUE(waitForAnimated([&] { return doc->appState()->currentMode() == kVXModeMain; }));
    EXPECT_EQ(doc->imageProcessor()->layers().size(), layers);
}


// Renders finish in any order. A render of the whole region asked for before the stroke (a
// zoom), held back until the stroke's renders are on the canvas, does not take the stamp
// off the canvas when it arrives: the canvas ends on the picture with the stamp.
TEST_F(CanvasCloneTest, RegionRenderFinishingAfterTheStrokeKeepsTheStamp)
{
    auto doc = openImage(testpaths::testdata("orientation/landscape_1.jpg"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    ASSERT_TRUE(chooseHardClone(doc));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(waitForAnimated([&] { return !canvas->cloneAndStampProcessor()->isProcessing(); }));

    HeldRender render(true);
    // Zooming in renders the region the canvas shows now.
    auto wc = std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
    auto topbar = wc ? std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController()) : nullptr;
    const bool zoomed = topbar && topbar->zoomInButton();
    if (zoomed) {
        click(topbar->zoomInButton());
        finishAnimations();
    }
    const bool caught = waitForAnimated([&] { return render.isHeld(); }, 20);
    const ui::Point source { 0.3, 0.4 }, target { 0.7, 0.6 };
    if (caught)
        cloneOnce(doc, source, target);
    std::function<void()> late = render.release();
    ASSERT_TRUE(zoomed) << "no zoom button on the top bar";
    ASSERT_TRUE(caught) << "no render of the region after the zoom";
    ASSERT_TRUE(late);
    // The target shows the source patch once the stamp is on the canvas.
    auto stamped = [&] {
        const gfx::Image shown = canvasShot(doc);
        if (shown.isEmpty())
            return false;
        double mean = 0;
        maxDifference(patch(shown, target, 4), patch(shown, source, 4), &mean);
        return mean < 6.0 / 255;
    };
    // (The held render keeps the engine busy: the stamp itself is waited for.)
    ASSERT_TRUE(waitForAnimated(stamped, 20)) << "the stroke's renders do not reach the canvas";
    late();
    ASSERT_TRUE(waitForAnimated([&] { return !canvas->cloneAndStampProcessor()->isProcessing(); }));
    EXPECT_TRUE(stamped()) << "the late render took the stamp off the canvas";
}

// A 16-bit picture keeps its 16-bit values under the clone layer where the brush did not
// go: the layer is handed over at the render's depth, not cut to 8 bits.
TEST_F(CanvasCloneTest, SixteenBitPictureKeepsItsValuesAwayFromTheStamp)
{
    auto doc = openImage(writeFineSixteenBitTIFF(160, 120, "fine16.tif"));
    ASSERT_TRUE(doc && doc->imageProcessor());
    const gfx::Image before = exportedSixteenBit(*doc, "before16.tif");
    ASSERT_FALSE(before.isEmpty());
    const size_t layers = doc->imageProcessor()->layers().size();
    ASSERT_TRUE(chooseClone(doc));
    auto settings = doc->appState()->cloneAndStampSettings();
    settings->setBrushRadius(8);
    settings->setSoftness(0);
    settings->setOpacity(100);
    cloneOnce(doc, { 0.25, 0.3 }, { 0.75, 0.7 });
    ASSERT_TRUE(clickApply(doc));
    ASSERT_EQ(doc->appState()->currentMode(), kVXModeMain);
    ASSERT_TRUE(alerts.empty());
    ASSERT_EQ(doc->imageProcessor()->layers().size(), layers + 1);
    const gfx::Image after = exportedSixteenBit(*doc, "after16.tif");
    // The top left quarter lies far from the stamp.
    const gfx::IntRect away { 0, 0, before.pixelWidth() / 2, before.pixelHeight() / 2 };
    std::string where;
    EXPECT_LE(maxDifference16(before.cropped(away), after.cropped(away), &where), 2) << where;
}

} // namespace
