#include "../Main/MainTestSupport.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"
#include "Controls/TextField.h"
#include "VXAbstractButton.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "VXNCropDescription.h"

#include <gtest/gtest.h>

namespace {

// The canvas of a document window while the crop panel edits the crop.
class CanvasCropFrameTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        doc = openImage(writePNG(400, 300, "photo.png"));
        ASSERT_TRUE(doc && doc->imageProcessor());
        state = doc->appState();
        auto main = mainViewOf(doc);
        ASSERT_TRUE(main);
        preview = std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler());
        ASSERT_TRUE(preview);
        canvas = preview->imageView();
        host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(main->optionHandler());
        ASSERT_TRUE(host);
    }

    void transitTo(unsigned mode)
    {
        state->transitStart(mode);
        state->transitRelease("test");
        ASSERT_TRUE(waitFor([&] {
            finishAnimations();
            return state->currentMode() == mode;
        }));
    }

    ui::Rect frameOnScreen() const { return canvas->cropLayer()->boundsInOriginalImageLayer(*canvas->originalImageLayer()); }

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXAppStateProtocol> state;
    std::shared_ptr<VXPreviewViewController> preview;
    std::shared_ptr<VXImageView> canvas;
    std::shared_ptr<VXOptionSegmentViewController> host;
};

TEST_F(CanvasCropFrameTest, SizeAndResetTypedInThePanelMoveTheCropFrame)
{
    transitTo(kVXModeCrop);
    auto panel = std::dynamic_pointer_cast<VXCropModeViewController>(host->currentContainer());
    ASSERT_TRUE(panel);
    EXPECT_EQ(canvas->mode(), VXImageView::ModeCrop);
    EXPECT_EQ(canvas->cropLayer()->relativeRect(), ui::Rect(0, 0, 1, 1));
    ui::Rect whole = frameOnScreen();
    ASSERT_GT(whole.width(), 0);

    auto width = panel->widthTextField.lock();
    width->setStringValue("200");
    panel->widthChanged(*width);
    auto typed = state->cropModeSettings()->cropDescription()->cropRect();
    ASSERT_EQ(typed.width(), 200);
    ui::Rect rel = canvas->cropLayer()->relativeRect();
    EXPECT_DOUBLE_EQ(rel.width(), 0.5);
    EXPECT_DOUBLE_EQ(rel.height(), 1.0);
    EXPECT_DOUBLE_EQ(rel.minX(), typed.minX() / 400);
    EXPECT_NEAR(frameOnScreen().width(), whole.width() / 2, 1e-9);
    EXPECT_DOUBLE_EQ(frameOnScreen().height(), whole.height());
    EXPECT_EQ(canvas->cropDescription()->cropRect(), typed);

    ui::Control& sender = *panel->applyButton.lock();
    panel->btnResetPressed(sender);
    EXPECT_EQ(canvas->cropLayer()->relativeRect(), ui::Rect(0, 0, 1, 1));
    EXPECT_NEAR(frameOnScreen().width(), whole.width(), 1e-9);
}

TEST_F(CanvasCropFrameTest, OutsideCropModeThePanelsAnnouncementMovesNothing)
{
    transitTo(kVXModeCrop);
    auto settings = state->cropModeSettings();
    transitTo(kVXModeMain);
    EXPECT_NE(canvas->mode(), VXImageView::ModeCrop);
    ui::Rect before = canvas->cropLayer()->relativeRect();
    auto smaller = settings->cropDescription()->copy();
    smaller->setCropRect(ui::Rect(0, 0, 100, 100));
    settings->setCropDescription(smaller);
    base::NotificationCenter::defaultCenter().post(VXCropDescParamDidChangeNotification, settings, {});
    EXPECT_EQ(canvas->cropLayer()->relativeRect(), before);
}

} // namespace
