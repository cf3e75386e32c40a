// The canvas's share of every tool mode, from the real document window: a tool is entered
// through the tool strip, the canvas is looked at once the mode change has ended, and the
// tool is left through the app state's Apply or Cancel.

#include "../Main/MainTestSupport.h"

#include "Application/UserStories/OptionBar/VXTransformConfigurator.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXBlurProgressView.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Common/VXBrushCursor.h"
#include "Service/Services/VXAppStateService.h"
#include "Service/Services/VXTransitHold.h"
#include "Service/Settings/VXTransformSettings.h"

#include "VXAbstractButton.h"

#include <gtest/gtest.h>

namespace {

class CanvasToolModesTest : public MainWindowTest {
protected:
    std::shared_ptr<VXPreviewViewController> canvasOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler()) : nullptr;
    }
    std::shared_ptr<VXNavigationToolViewController> stripOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto main = mainViewOf(doc);
        return main ? std::dynamic_pointer_cast<VXNavigationToolViewController>(main->navigationToolHandler()) : nullptr;
    }

    // A small photo open in its window, with the window's canvas and tool strip.
    struct OpenedPhoto {
        std::shared_ptr<VXDocument> doc;
        std::shared_ptr<VXPreviewViewController> canvas;
        std::shared_ptr<VXNavigationToolViewController> strip;
    };
    OpenedPhoto openPhoto()
    {
        auto doc = openImage(writePNG(96, 64, "photo.png"));
        return { doc, canvasOf(doc), stripOf(doc) };
    }
};

struct ToolModeCase {
    const char* name;
    unsigned mode;
    // The strip's button; none for the vignette centre, which its filter panel starts.
    std::shared_ptr<VXAbstractButton> (VXNavigationToolViewController::*button)() const;
    unsigned canvasMode;    // the canvas's input mode once the mode change has ended
    const char* hint;       // the hint over the canvas; empty: none shows
    bool toolCopy;          // the canvas shows the tool's rasterized copy, not the document's processor
    bool cloneProcessor;    // the clone and stamp processor has arrived
    const char* toolHistory; // first step of the tool's own history; empty: none
    bool stamp;             // a source is picked and a target stamped before leaving
};

class CanvasToolModeTableTest : public CanvasToolModesTest,
                                public ::testing::WithParamInterface<std::tuple<ToolModeCase, bool>> { };

TEST_P(CanvasToolModeTableTest, EnterFromTheStripThenApplyOrCancel)
{
    const auto& [row, apply] = GetParam();
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    auto state = doc->appState();
    auto history = doc->historyManager();
    const int levels = history->levelsOfHistory();
    const int current = history->currentLevelOfHistory();
    int cursorNotices = 0;
    base::NotificationCenter::defaultCenter().addObserver(this, VXCursorDidChangeNotification, nullptr,
                                                          [&](const base::Notification&) { ++cursorNotices; });

    if (row.button) {
        ((*strip).*row.button)()->performClick();
    } else {
        state->transitStart(row.mode);
        state->transitRelease("test");
    }
    ASSERT_TRUE(settleIn(doc, row.mode)) << "mode " << state->currentMode() << " step " << state->transitStep();

    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(canvas->segmentMode(), row.mode);
    EXPECT_EQ(canvas->imageView()->mode(), row.canvasMode);
    EXPECT_EQ(canvas->isBeginDrawHintVisible(), std::string(row.hint) != "");
    if (*row.hint) {
        EXPECT_EQ(canvas->beginDrawHint(), row.hint);
    }
    EXPECT_FALSE(VXProgress::isProgressActive(state->currentWindow())) << "the \"Preparing...\" sheet stayed";
    EXPECT_GE(cursorNotices, 1);
    if (row.toolCopy) {
        EXPECT_TRUE(canvas->workingProcessor());
        EXPECT_NE(canvas->workingProcessor(), doc->imageProcessor());
        EXPECT_EQ(canvas->workingProcessor(), state->workingProcessor());
    } else {
        EXPECT_EQ(canvas->workingProcessor(), doc->imageProcessor());
    }
    EXPECT_EQ(static_cast<bool>(canvas->cloneAndStampProcessor()), row.cloneProcessor);
    auto toolHistory = doc->alternateHistoryManager();
    EXPECT_EQ(toolHistory ? toolHistory->firstHistoryStepName() : std::string(), row.toolHistory);
    if (row.cloneProcessor) {
        EXPECT_EQ(canvas->cloneAndStampProcessor()->historyManager(), toolHistory);
    }

    if (row.stamp) {
        // Alt-click on the source, then a press on the target, as mouse events to the window.
        auto window = doc->windowControllers().front()->window();
        auto view = canvas->imageView();
        const ui::Rect f = view->frameForImageVisiblePart();
        auto at = [&](double fx) { return view->convertPointToView({ f.x() + fx * f.width(), f.midY() }, nullptr); };
        for (auto [type, x, flags] : { std::tuple { ui::EventType::LeftMouseDown, 0.25, ui::ModifierFlags::Option },
                                       { ui::EventType::LeftMouseUp, 0.25, ui::ModifierFlags::Option },
                                       { ui::EventType::LeftMouseDown, 0.75, uint64_t(0) },
                                       { ui::EventType::LeftMouseUp, 0.75, uint64_t(0) } }) {
            window->sendEvent(*ui::Event::mouse(type, at(x), window, flags));
            base::RunLoop::main().runUntilIdle();
        }
        EXPECT_TRUE(canvas->cloneAndStampProcessor()->enoughChangesForApply());
    }
    state->onSubbarApplyOrCancel(apply);
    ASSERT_TRUE(settleIn(doc, kVXModeMain)) << "mode " << state->currentMode() << " step " << state->transitStep();
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(canvas->imageView()->mode(), unsigned(VXImageView::ModeIdle));
    EXPECT_FALSE(canvas->isBeginDrawHintVisible());
    EXPECT_EQ(canvas->workingProcessor(), doc->imageProcessor());
    EXPECT_FALSE(state->workingProcessor() && state->workingProcessor() != doc->imageProcessor());
    EXPECT_FALSE(canvas->cloneAndStampProcessor());
    EXPECT_FALSE(doc->alternateHistoryManager());
    EXPECT_EQ(doc->historyManager(), history);
    // A tool session in which nothing was done leaves the document's history as it was;
    // an applied denoise always adds its layer, and an applied stamp its own, in one step.
    // An applied erase adds its layer and step only once something was erased (EraseToolTests).
    const int added = apply && (row.mode == kVXModeDenoise || row.stamp) ? 1 : 0;
    EXPECT_EQ(history->levelsOfHistory(), levels + added);
    EXPECT_EQ(history->currentLevelOfHistory(), current + added);
    if (added && row.stamp) {
        EXPECT_EQ(history->actionNameOfLevel(history->currentLevelOfHistory()), "Clone And Stamp: Apply");
    }
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

using Strip = VXNavigationToolViewController;
const ToolModeCase kToolModes[] = {
    { "brush", kVXModeBrush, &Strip::brushButton, VXImageView::ModeDraw, "", false, false, "", false },
    { "gradient", kVXModeGradient, &Strip::gradientButton, VXImageView::ModeLinearGradient,
      "Click & Drag to draw gradient", false, false, "", false },
    { "radial", kVXModeRadialGradient, &Strip::radialButton, VXImageView::ModeRadialGradient,
      "Click & Drag to draw circle", false, false, "", false },
    { "cloneAndStamp", kVXModeCloneAndStamp, &Strip::cloneButton, VXImageView::ModeIdle, "Click to set the source. Ctrl-click sets a new one.", false,
      true, "Clone and Stamp mode entered", true },
    { "erase", kVXModeErase, &Strip::eraseButton, VXImageView::ModeDraw, "", true, false, "Erase mode entered", false },
    { "denoise", kVXModeDenoise, &Strip::denoiseButton, VXImageView::ModeIdle, "", true, false, "Denoise mode entered", false },
    { "crop", kVXModeCrop, &Strip::cropButton, VXImageView::ModeCrop, "", false, false, "", false },
    { "vignetteCentre", kVXModeVignetteCenter, nullptr, VXImageView::ModeVignetteCenter, "", false, false, "", false },
};

INSTANTIATE_TEST_SUITE_P(Modes, CanvasToolModeTableTest,
                         ::testing::Combine(::testing::ValuesIn(kToolModes), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "_apply" : "_cancel");
                         });

// The transform tool's set-up fails when the picture has no layer to transform: the sheet
// it opened closes, the hold it was given is released and the mode change still ends.
TEST_F(CanvasToolModesTest, TransformSetUpThatFailsStillEndsTheModeChangeAndLeavesNoHold)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    auto state = doc->appState();
    // An image layer to transform, which goes away while the mode changes: the set-up finds
    // none to prepare.
    bool done = false, added = false;
    VXLayerMenuController::controllerForDocument(doc)->addImageLayerFromFile(writePNG(96, 64, "layer.png"), "Layer",
                                                                              [&](bool ok) {
                                                                                  done = true;
                                                                                  added = ok;
                                                                              });
    ASSERT_TRUE(waitFor([&] { return done; }) && added);
    auto processor = doc->imageProcessor();
    base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitPreEscapeNotification, state,
                                                          [processor](const base::Notification&) {
                                                              if (auto layer = processor->getLastTextureLayer())
                                                                  processor->removeLayer(layer);
                                                          });
    strip->transformButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeTransform)) << "step " << state->transitStep();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(VXProgress::isProgressActive(state->currentWindow()));
    ASSERT_TRUE(canvas->transformConfigurator());
    EXPECT_FALSE(canvas->transformConfigurator()->didSucceed());
    EXPECT_FALSE(canvas->transformModeConfigured());
    EXPECT_FALSE(doc->historyManager()->isTemporaryHistoryMode());

    state->onSubbarApplyOrCancel(false);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_FALSE(canvas->transformConfigurator());
    EXPECT_TRUE(canvas->blurView()->isHidden());
}

// A holder whose work fails and drops its closures without releasing: the hold releases
// itself and the transit goes on; a release after that counts nothing.
TEST_F(CanvasToolModesTest, HoldDroppedByAFailedHolderStillLetsTheTransitEnd)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto state = doc->appState();
    std::shared_ptr<VXTransitHold> held;
    std::function<void()> slowWork;
    base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitPreEnterNotification, state,
                                                          [&](const base::Notification&) {
                                                              held = VXTransitHold::take(state, "test");
                                                              // The work keeps the hold until it is done.
                                                              slowWork = [hold = held] { hold->release(); };
                                                          });
    state->transitStart(kVXModeVignetteCenter);
    state->transitRelease("test");
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(held && held->isHeld());
    EXPECT_EQ(state->currentMode(), kVXModeTransit);

    // The work fails: its closure goes, the last reference to the hold with it.
    slowWork = nullptr;
    std::weak_ptr<VXTransitHold> weakHold = held;
    held = nullptr;
    EXPECT_TRUE(weakHold.expired());
    ASSERT_TRUE(settleIn(doc, kVXModeVignetteCenter));
    EXPECT_EQ(state->transitCount(), 0);
    base::NotificationCenter::defaultCenter().removeObserver(this);

    // A hold released twice counts once: the next transit is not cut short.
    auto hold = VXTransitHold::take(state, "test");
    EXPECT_FALSE(hold->isHeld()) << "no hold is taken outside a transit";
    hold->release();
    EXPECT_EQ(state->transitCount(), 0);
}

// An applied erase holds the mode change until the erased picture has been rendered as
// the canvas's background; only then does the change leave erase mode.
TEST_F(CanvasToolModesTest, AppliedEraseWaitsForItsNewBackground)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    auto state = doc->appState();
    strip->eraseButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeErase));
    auto before = canvas->savedCroppedBackground();

    // The erase tool's part at the change check: it applies and says so.
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [&](const base::Notification& n) {
        if (!n.userInfo[kVXApplyMode].asBool(false))
            return;
        auto hold = VXTransitHold::take(state, "erase tool");
        center.post(kVXErasingDidEndNotification, state);
        hold->release();
    });
    bool escapedAfterRender = false;
    int escapes = 0;
    center.addObserver(this, kVXTransitPreEscapeNotification, state, [&](const base::Notification&) {
        ++escapes;
        auto now = canvas->savedCroppedBackground();
        escapedAfterRender = now && now != before;
    });
    state->onSubbarApplyOrCancel(true);
    ASSERT_TRUE(settleIn(doc, kVXModeMain));
    center.removeObserver(this);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(escapedAfterRender) << "the mode change left erase mode before the new background was rendered";
    EXPECT_EQ(state->transitCount(), 0);
}

// From erase straight to crop: the change waits until the document's picture is back on
// the canvas (crop frames the uncropped picture), then ends with no hold left.
TEST_F(CanvasToolModesTest, EraseToCropHandsTheDocumentsPictureBackBeforeGoingOn)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    auto state = doc->appState();
    strip->eraseButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeErase));
    ASSERT_NE(canvas->workingProcessor(), doc->imageProcessor());

    bool pictureBackAtEnter = false;
    base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitPreEnterNotification, state,
                                                          [&](const base::Notification&) {
                                                              pictureBackAtEnter = canvas->workingProcessor() == doc->imageProcessor();
                                                          });
    strip->cropButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeCrop)) << "step " << state->transitStep();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    EXPECT_TRUE(pictureBackAtEnter);
    EXPECT_EQ(state->transitCount(), 0);
    EXPECT_EQ(canvas->imageView()->mode(), unsigned(VXImageView::ModeCrop));
    EXPECT_FALSE(doc->alternateHistoryManager());
}

// Denoise keeps the split compare on but hides its labels and puts the split back in the
// middle; leaving it shows the labels again. Every other tool switches compare off.
TEST_F(CanvasToolModesTest, DenoiseKeepsCompareWithoutLabelsAndOtherToolsSwitchItOff)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    auto state = doc->appState();
    auto compare = canvas->compareViewController();
    state->compareWithType(0, true);
    base::RunLoop::main().runUntilIdle();
    ASSERT_EQ(compare->compareMode(), 1u);
    compare->setSplitFactor(0.2);

    strip->denoiseButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeDenoise));
    EXPECT_EQ(compare->compareMode(), 1u);
    EXPECT_FALSE(compare->beforeAfterLabelsVisible());
    EXPECT_DOUBLE_EQ(compare->splitFactor(), VXSCompareViewController::defaultSplitFactor);

    strip->brushButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeBrush));
    EXPECT_TRUE(compare->beforeAfterLabelsVisible());
    EXPECT_EQ(compare->compareMode(), 0u);
    EXPECT_EQ(state->transitCount(), 0);
}

// The hint goes at every mode change and shows again when the gradient mode is entered
// again after a gradient was drawn in it earlier.
TEST_F(CanvasToolModesTest, GradientHintShowsAgainOnEveryEntry)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    strip->gradientButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeGradient));
    EXPECT_TRUE(canvas->isBeginDrawHintVisible());
    strip->brushButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeBrush));
    EXPECT_FALSE(canvas->isBeginDrawHintVisible());
    strip->gradientButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeGradient));
    EXPECT_TRUE(canvas->isBeginDrawHintVisible());
    EXPECT_EQ(canvas->beginDrawHint(), "Click & Drag to draw gradient");
}

// What lies over the canvas only shows: the hint, the overlay of the transform entry, the
// zoom label and the hidden image information let the pointer through to the canvas.
TEST_F(CanvasToolModesTest, OverlaysLetThePointerThroughToTheCanvas)
{
    auto [doc, canvas, strip] = openPhoto();
    ASSERT_TRUE(canvas && strip);
    strip->radialButton()->performClick();
    ASSERT_TRUE(settleIn(doc, kVXModeRadialGradient));
    ASSERT_TRUE(canvas->isBeginDrawHintVisible());
    canvas->showImageScale(1.0);
    ASSERT_FALSE(canvas->shownImageScale().empty());
    auto window = canvas->imageView()->window();
    ASSERT_TRUE(window);
    auto root = window->contentView();
    auto bounds = canvas->imageView()->bounds();
    // The centre, the band of the hint at the top, the zoom label low in the middle and the
    // image information's corner.
    for (auto point : { ui::Point(bounds.midX(), bounds.midY()), ui::Point(bounds.midX(), bounds.maxY() - 30),
                        ui::Point(bounds.midX(), bounds.minY() + 30), ui::Point(bounds.minX() + 40, bounds.maxY() - 40) }) {
        auto inRoot = root->convertPointFromView(point, canvas->imageView().get());
        auto hit = root->hitTest(root->convertPointToSuperview(inRoot));
        ASSERT_TRUE(hit) << point.x << "," << point.y;
        EXPECT_TRUE(hit.get() == canvas->imageView().get() || hit->isDescendantOf(canvas->imageView().get()))
            << "at " << point.x << "," << point.y << " the pointer lands on " << hit->identifier();
    }
}

// The image information starts hidden until the user has once asked for it; the choice is
// kept in the defaults and the container fades with it.
TEST_F(CanvasToolModesTest, ImageInformationFollowsTheUsersLastChoice)
{
    auto doc = openImage(writePNG(96, 64, "photo.png"));
    auto canvas = canvasOf(doc);
    ASSERT_TRUE(canvas);
    auto state = doc->appState();
    EXPECT_FALSE(state->imageInfoAvailable());
    EXPECT_EQ(canvas->imageInfoContainer()->alphaValue(), 0.0);

    state->setImageInfoAvailable(true);
    finishAnimations();
    EXPECT_EQ(canvas->imageInfoContainer()->alphaValue(), 1.0);
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(VXPreviewViewController::kShowImageInfoKey));
    state->setImageInfoAvailable(false);
    finishAnimations();
    EXPECT_EQ(canvas->imageInfoContainer()->alphaValue(), 0.0);
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey(VXPreviewViewController::kShowImageInfoKey));

    // A canvas made later starts from the stored choice.
    base::UserDefaults::standard().setBool(true, VXPreviewViewController::kShowImageInfoKey);
    auto later = std::make_shared<VXPreviewViewController>(doc);
    ASSERT_TRUE(later->contentView());
    EXPECT_TRUE(state->imageInfoAvailable());
    EXPECT_EQ(later->imageInfoContainer()->alphaValue(), 1.0);
}

} // namespace
