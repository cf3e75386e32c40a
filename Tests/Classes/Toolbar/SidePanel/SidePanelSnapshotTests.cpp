#include "SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Filters/VXAdjustListHeaderController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Service/Services/VXInjectorService.h"

#include "Controls/ControlTheme.h"
#include "TestPaths.h"
#include "VXLayerMaskProtocol.h"

#include <thread>

using namespace sidepaneltest;

namespace {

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

class SidePanelSnapshotTest : public SidePanelTest {
protected:
    // Covers the left half of the picture on the layer's mask.
    void maskLeftHalf(const std::shared_ptr<VXImageLayerProtocol>& layer)
    {
        gfx::Size size = processor().imageSize();
        layer->mask()->generatePolygon({ { 0, 0 }, { size.width / 2, 0 }, { size.width / 2, size.height }, { 0, size.height } },
                                       size, {}, [&](auto m) {
                                           layer->applyMask(m, nullptr);
                                           return true;
                                       });
        base::RunLoop::main().runUntilIdle();
        ASSERT_TRUE(layer->hasMask());
    }

    // Runs the main queue until the mask thumbnail rendered on its worker has arrived.
    static void waitForThumbnail(const VXMaskPreviewController& row)
    {
        auto view = row.maskImageView.lock();
        ASSERT_NE(view, nullptr);
        auto start = std::chrono::steady_clock::now();
        while (view->image().isEmpty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
            base::RunLoop::main().runUntilIdle();
            std::this_thread::yield();
        }
        ASSERT_FALSE(view->image().isEmpty());
    }

    void compare(const std::string& name)
    {
        base::RunLoop::main().runUntilIdle();
        gfx::Image shot = window->snapshot();
        const std::string reference = testpaths::source("Tests/Classes/Toolbar/References/" + name);
        if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
            ASSERT_TRUE(shot.writePNG(reference));
        }
        gfx::Image expected = gfx::Image::readPNG(reference);
        ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
        // Text edges may differ a little between font builds; everything else must match.
        EXPECT_LT(differingFraction(shot, expected), 0.02);
    }
};

TEST_F(SidePanelSnapshotTest, SidePanelWithThreeLayersOneMasked)
{
    makeLayers(3);
    processor().layers()[0]->setName("Background");
    processor().layers()[1]->setName("Warm tones");
    processor().layers()[2]->setName("Sky");
    processor().layers()[1]->setIsAdjustmentLayer(true);
    processor().layers()[2]->setIsAdjustmentLayer(true);
    maskLeftHalf(processor().layers()[1]);
    processor().setActiveLayer(processor().layers()[1]);
    base::RunLoop::main().runUntilIdle();
    window->setContentSize(ui::Size(280, 760));
    auto panel = VXInjectorService::makeInstanceByProtocol<VXToolbarProtocol>(document);
    ASSERT_NE(panel, nullptr);
    auto content = panel->contentView();
    content->setTranslatesAutoresizingMaskIntoConstraints(true);
    content->setFrame(ui::Rect(0, 0, 280, 760));
    window->contentView()->addSubview(content);
    base::RunLoop::main().advance(0.5);
    auto controller = std::dynamic_pointer_cast<VXToolbarViewController>(panel);
    auto list = std::dynamic_pointer_cast<VXLayerListViewController>(controller->layersList);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->rows().size(), 3u);
    waitForThumbnail(*list->rows()[1]);
    compare("side-panel-layers.png");
}

TEST_F(SidePanelSnapshotTest, FilterListWithOneFilterOffAndOneMasked)
{
    auto layer = processor().activeLayer();
    auto exposure = addFilter(layer, "KAVOExposureEffect");
    auto contrast = addFilter(layer, "KAVOContrastEffect");
    auto vibrance = addFilter(layer, "KAVOVibranceEffect");
    ASSERT_TRUE(exposure && contrast && vibrance);
    contrast->setEnabled(false);
    maskLeftHalf(vibrance);
    base::RunLoop::main().runUntilIdle();
    window->setContentSize(ui::Size(280, 760));
    auto list = std::make_shared<VXAdjustListViewController>();
    list->setMainModel(document);
    auto content = list->contentView();
    content->setFrame(ui::Rect(0, 0, 280, 760));
    window->contentView()->addSubview(content);
    base::RunLoop::main().advance(0.5);
    waitForThumbnail(*list->headers()[2]);
    compare("filter-list.png");
}

} // namespace
