#include "MainTestSupport.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"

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
        const std::string reference = testpaths::source("Tests/Classes/Main/References/" + name);
        if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
            ASSERT_TRUE(shot.writePNG(reference));
        }
        gfx::Image expected = gfx::Image::readPNG(reference);
        ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
        ASSERT_EQ(expected.pixelWidth(), shot.pixelWidth());
        ASSERT_EQ(expected.pixelHeight(), shot.pixelHeight());
        int differing = 0;
        for (int y = 0; y < expected.pixelHeight(); ++y)
            for (int x = 0; x < expected.pixelWidth(); ++x)
                differing += shot.pixel(x, y).isEqual(expected.pixel(x, y), 4.0 / 255) ? 0 : 1;
        EXPECT_LT(differing, expected.pixelWidth() * expected.pixelHeight() / 100);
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
    finishAnimations();
    ASSERT_TRUE(waitFor([&] { return true; }));
    expectMatchesReference(windowControllerOf(doc)->window(), "photo-window.png");
}

} // namespace
