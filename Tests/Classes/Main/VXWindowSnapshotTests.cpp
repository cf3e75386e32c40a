#include "MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Presets/VXPresetCollectionView.h"
#include "Application/UserStories/Presets/VXPresetViewController.h"

#include "Controls/ImageView.h"

#include <cstdlib>

namespace {

class VXWindowSnapshotTest : public MainWindowTest {
protected:
    // The window's picture against a reference checked by eye (SOLVANE_UPDATE_REFERENCES
    // writes it anew). Text edges may differ a little between font builds.
    void expectMatchesReference(const ui::WindowPtr& window, const std::string& name)
    {
        window->displayIfNeeded();
        gfx::Image shot = window->snapshot();
        EXPECT_TRUE(solvane_test::matchesReference(shot, "Tests/Classes/Main/References/" + name));
    }

    // Renders finish on worker threads, each when the machine gets to it: the picture is
    // waited for until it shows what the reference shows (bounded), never for a fixed time.
    void waitUntilShownAsReference(const ui::WindowPtr& window, const std::string& name)
    {
        if (std::getenv("SOLVANE_UPDATE_REFERENCES"))
            return;
        waitFor([&] {
            window->displayIfNeeded();
            return static_cast<bool>(
                solvane_test::matchesReference(window->snapshot(), "Tests/Classes/Main/References/" + name));
        });
    }
};

TEST_F(VXWindowSnapshotTest, WelcomeWindow)
{
    auto doc = makeWelcomeDocument();
    auto wc = windowControllerOf(doc);
    ASSERT_TRUE(wc);
    expectMatchesReference(wc->window(), "welcome-window.png");
}

TEST_F(VXWindowSnapshotTest, DocumentWindowWithAPhoto)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_FALSE(doc->isClosed());
    auto main = mainViewOf(doc);
    auto canvas = std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler());
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(waitFor([&] { return canvas->imageView() && canvas->imageView()->previewImage(); }));
    // The presets strip shows the photo under each preset once its thumbnails are in.
    auto presets = std::dynamic_pointer_cast<VXPresetViewController>(main->presetHandler());
    ASSERT_TRUE(presets);
    ASSERT_TRUE(waitForAnimated([&] {
        auto grid = presets->collectionView();
        if (!grid || grid->indexPathsForVisibleItems().empty())
            return false;
        for (const auto& path : grid->indexPathsForVisibleItems()) {
            auto cell = presets->cellAtIndex(path.item);
            auto image = cell ? cell->imageView.lock() : nullptr;
            if (!image || image->isHidden() || image->image().isEmpty())
                return false;
        }
        return true;
    }));
    finishAnimations();
    // The render of the settled region has arrived and the processing note has gone.
    auto settled = [&] {
        return !doc->imageProcessor()->isProcessing() && !canvas->regionRenderPending()
            && !canvas->imageView()->previewLayerHidden();
    };
    ASSERT_TRUE(waitFor(settled));
    finishAnimations();
    ASSERT_TRUE(waitFor(settled));
    auto window = windowControllerOf(doc)->window();
    waitUntilShownAsReference(window, "photo-window.png");
    expectMatchesReference(window, "photo-window.png");
}

} // namespace
