#include "../../Export/ExportTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensController.h"
#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXColorTemperatureEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXTextureEffectViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Common/VXButton.h"
#include "Service/Settings/VXPipetSettings.h"

#include "Controls/TextField.h"
#include "ImageIO/ImageType.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"

#include <cmath>

namespace {

// The warm cast of the test photograph's grey card, in 8-bit sRGB.
constexpr int kCastR = 184, kCastG = 150, kCastB = 112;

// What the user does in a real document window: filters added to the photograph, their
// panels worked with mouse events sent to the window, the result exported through the
// export panel.
class CustomEffectDocumentTest : public ExportTest {
protected:
    void finishAnimations()
    {
        for (int i = 0; i < 40; ++i) {
            clock->advance(0.05);
            base::RunLoop::main().runUntilIdle();
        }
    }

    // A photograph whose left half is a grey card under warm light; the right half is blue.
    std::string writeCastPhoto()
    {
        gfx::Image image(160, 100, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 160; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                if (x < 80)
                    p[0] = kCastR, p[1] = kCastG, p[2] = kCastB;
                else
                    p[0] = 40, p[1] = 90, p[2] = 200;
                p[3] = 255;
            }
        const std::string path = root + "/cast.png";
        EXPECT_TRUE(image.writePNG(path));
        return path;
    }

    std::shared_ptr<VXMainViewController> mainViewOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto wc = doc->windowControllers().empty() ? nullptr
                                                   : std::dynamic_pointer_cast<VXWindowController>(doc->windowControllers().front());
        return wc ? std::dynamic_pointer_cast<VXMainViewController>(wc->contentViewController()) : nullptr;
    }

    // Adds the filter to the photograph's layer and returns the panel its body shows.
    template<typename Panel>
    std::shared_ptr<Panel> addFilterAndFindPanel(const std::shared_ptr<VXDocument>& doc, const std::string& identifier)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, false);
        if (!filter)
            return nullptr;
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        finishAnimations();
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = side ? std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList) : nullptr;
        if (!list)
            return nullptr;
        for (size_t i = 0; i < list->headers().size(); ++i)
            if (auto body = list->bodyOfHeader(i))
                for (const auto& panel : body->panels())
                    if (auto p = std::dynamic_pointer_cast<Panel>(panel); p && p->effect() == filter->effects().front())
                        return p;
        return nullptr;
    }

    // Delivers a mouse event as the display does: the application's monitors, then the window.
    void deliver(const ui::WindowPtr& window, ui::EventType type, ui::Point inWindow)
    {
        auto event = ui::Event::mouse(type, inWindow, window);
        ui::Event::setMouseLocation(window->convertPointToScreen(inWindow));
        if (auto passed = ui::Application::shared()->applyLocalMonitors(event))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    }

    void click(const ui::WindowPtr& window, ui::Point inWindow)
    {
        deliver(window, ui::EventType::LeftMouseDown, inWindow);
        deliver(window, ui::EventType::LeftMouseUp, inWindow);
    }

    // Exports as an sRGB PNG file through the export panel.
    bool exportAsPNG(VXDocument& doc, const std::string& path)
    {
        return exportThroughPanel(doc, path, [](VXExportOptionsView& view) {
            view.setType(gfx::ImageType::PNG);
            view.setColorSpaceIndex(0);
        });
    }

    static ui::Point centreInWindow(const ui::ViewPtr& view) { return view->convertPointToView(view->bounds().center(), nullptr); }
};

TEST_F(CustomEffectDocumentTest, EyedropperOnTheGreyCardMakesItNeutralInTheExport)
{
    auto doc = openImage(writeCastPhoto());
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    auto panel = addFilterAndFindPanel<VXColorTemperatureEffectViewController>(doc, "KAVOWhiteBalanceEffect");
    ASSERT_NE(panel, nullptr) << "the filter body shows no white balance panel";
    auto pipet = panel->pipetButton.lock();
    ASSERT_TRUE(pipet && pipet->window() == window);

    // The user picks the eyedropper: the canvas turns into its picker with a lens.
    click(window, centreInWindow(pipet));
    ASSERT_TRUE(pipet->isPushed());
    auto preview = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
    ASSERT_NE(preview, nullptr);
    auto canvas = preview->imageView();
    ASSERT_EQ(canvas->mode(), VXImageView::ModePipet);
    auto lens = preview->pipetLensController();
    ASSERT_NE(lens, nullptr);

    // Over the grey card the lens shows the original picture's colour there.
    const ui::Point card = canvas->convertPointToView(canvas->transformPointFromImageCoordinateSystem({ 40.5, 50.5 }), nullptr);
    deliver(window, ui::EventType::MouseMoved, card);
    EXPECT_EQ(preview->pipetLensController(), lens) << "one lens at a time";
    EXPECT_TRUE(lens->window()->isVisible());
    EXPECT_EQ(lens->lensViewController()->redLabel.lock()->stringValue(), std::to_string(kCastR));
    EXPECT_EQ(lens->lensViewController()->greenLabel.lock()->stringValue(), std::to_string(kCastG));
    EXPECT_EQ(lens->lensViewController()->blueLabel.lock()->stringValue(), std::to_string(kCastB));

    // The click takes the card's white balance and ends picking.
    click(window, card);
    EXPECT_LT(panel->temperatureParameter()->value(), 0); // warm light: the correction cools
    EXPECT_EQ(doc->appState()->pipetSettings()->effect(), nullptr);
    EXPECT_FALSE(pipet->isPushed());
    EXPECT_NE(canvas->mode(), VXImageView::ModePipet);
    EXPECT_EQ(preview->pipetLensController(), nullptr);
    EXPECT_EQ(panel->collectionButton.lock()->title(), "Custom");

    // In the export the card comes out neutral; the blue half stays blue.
    const std::string out = outFolder + "/balanced.png";
    ASSERT_TRUE(exportAsPNG(*doc, out));
    gfx::Image exported = readUpright(out);
    ASSERT_FALSE(exported.isEmpty());
    gfx::Color c = exported.pixel(exported.pixelWidth() / 4, exported.pixelHeight() / 2);
    const std::string shown = std::to_string(c.red() * 255) + " " + std::to_string(c.green() * 255) + " "
        + std::to_string(c.blue() * 255);
    EXPECT_NEAR(c.red(), c.green(), 2.0 / 255) << shown;
    EXPECT_NEAR(c.blue(), c.green(), 2.0 / 255) << shown;
    gfx::Color blue = exported.pixel(exported.pixelWidth() * 3 / 4, exported.pixelHeight() / 2);
    EXPECT_GT(blue.blue(), blue.red() + 0.2);
}

TEST_F(CustomEffectDocumentTest, ChosenTextureShowsInTheExport)
{
    auto doc = openImage(writeCastPhoto());
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto window = doc->windowControllers().front()->window();
    auto panel = addFilterAndFindPanel<VXTextureEffectViewController>(doc, "KAVOTextureOverlayEffect");
    ASSERT_NE(panel, nullptr) << "the filter body shows no texture panel";

    // A texture of black and white bars.
    gfx::Image bars(120, 120, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 120; ++x)
            bars.setPixel(x, y, (x / 20) % 2 ? gfx::Color(1, 1, 1, 1) : gfx::Color(0, 0, 0, 1));
    const std::string texture = root + "/bars.png";
    ASSERT_TRUE(bars.writePNG(texture));
    ui::OpenPanel::setTestResponder([&](const ui::OpenPanel&) { return std::vector<std::string> { texture }; });
    auto choose = panel->chooseTextureButton.lock();
    ASSERT_TRUE(choose && choose->window() == window);
    click(window, centreInWindow(choose));
    ui::OpenPanel::setTestResponder(nullptr);
    EXPECT_FALSE(choose->isPushed());
    auto parameter = panel->effect()->parameterWithIdentifier("Texture");
    EXPECT_EQ(parameter->optionalData().asString(), texture);
    ASSERT_TRUE(waitFor([&] { return panel->progressRequestsCount() == 0 && !panel->textureView.lock()->image().isEmpty(); }));

    const std::string out = outFolder + "/textured.png";
    ASSERT_TRUE(exportAsPNG(*doc, out));
    gfx::Image exported = readUpright(out);
    ASSERT_FALSE(exported.isEmpty());
    // Along one row of the grey card the bars show as light and dark bands.
    double lightest = 0, darkest = 1;
    const int y = exported.pixelHeight() / 2;
    for (int x = 2; x < exported.pixelWidth() / 2 - 2; ++x) {
        double l = exported.pixel(x, y).green();
        lightest = std::max(lightest, l);
        darkest = std::min(darkest, l);
    }
    EXPECT_GT(lightest - darkest, 0.1) << "no texture in the export";
}

} // namespace
