#include "../../Export/ExportTestSupport.h"

#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXWindowController.h"
#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensController.h"
#include "Application/UserStories/Preview/Controllers/PipetLens/VXPipetLensViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXBWHeaderViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXBiColorToningViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXColorTemperatureEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXSplitToningEffectViewController.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXVignetteEffectViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Application/UserStories/Toolbar/EffectControls/VXDiscreteParamViewController.h"
#include "Common/VXPopUpButton.h"
#include "Application/UserStories/Toolbar/EffectControls/VXEffectParametersPresetsViewController.h"
#include "Controls/Slider.h"
#include "VXQSuperMenu.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXTextureEffectViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppModes.h"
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
public:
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

// --- Each hand-made panel changes the export as its controls say

// A photograph of four patches side by side: light grey, dark grey, red and blue; or one
// even mid grey.
std::string writePatchPhoto(const std::string& path, bool evenGrey)
{
    gfx::Image image(160, 100, gfx::PixelFormat::RGBA8);
    const uint8_t patches[4][3] = { { 200, 200, 200 }, { 50, 50, 50 }, { 200, 40, 40 }, { 40, 60, 200 } };
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 160; ++x) {
            uint8_t* p = image.mutableRow(y) + x * 4;
            const uint8_t* c = evenGrey ? patches[0] : patches[x / 40];
            if (evenGrey)
                p[0] = p[1] = p[2] = 128;
            else
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            p[3] = 255;
        }
    EXPECT_TRUE(image.writePNG(path));
    return path;
}

class PanelExportTest;

// One row: the filter added, what the user does in its panel, and what the export shows.
struct PanelExportCase {
    std::string name;
    std::string effect;
    bool evenGrey;
    std::function<void(PanelExportTest&)> drive;
    std::function<void(const gfx::Image& exported)> check;
};

void PrintTo(const PanelExportCase& c, std::ostream* os) { *os << c.name; }

class PanelExportTest : public CustomEffectDocumentTest, public ::testing::WithParamInterface<PanelExportCase> {
public:
    // Clicks the slider's track where it stands for the value.
    void clickSlider(const std::shared_ptr<VXParamSliderView>& sliderView, double value)
    {
        ASSERT_TRUE(sliderView && sliderView->window() == window);
        auto slider = sliderView->slider();
        const ui::Rect track = slider->trackRect();
        const double f = (value - slider->minValue()) / (slider->maxValue() - slider->minValue());
        const ui::Point local(track.x() + f * track.width(), track.midY());
        clickAt(slider, local);
        EXPECT_NEAR(slider->doubleValue(), value, (slider->maxValue() - slider->minValue()) / 200);
    }
    // A click at a point of the view, checked to reach that view (not hidden, not covered).
    void clickAt(const ui::ViewPtr& view, ui::Point local)
    {
        const ui::Point inWindow = view->convertPointToView(local, nullptr);
        auto hit = window->contentView()->hitTest(window->contentView()->convertPointFromView(inWindow, nullptr));
        bool reaches = false;
        for (auto v = hit; v; v = v->superview())
            reaches = reaches || v == view;
        ASSERT_TRUE(reaches) << "the click at " << inWindow.x << "," << inWindow.y << " does not reach the control";
        click(window, inWindow);
    }
    void clickCentre(const ui::ViewPtr& view) { clickAt(view, view->bounds().center()); }

    // The slider a panel placed for the parameter.
    static std::shared_ptr<VXParamSliderView> placedSlider(VXCustomEffectViewController& panel, const std::string& identifier)
    {
        for (const auto& control : panel.paramControllers())
            if (control->parameter()->identifier() == identifier)
                if (auto continuous = std::dynamic_pointer_cast<VXContinuousParamViewController>(control))
                    return continuous->sliderView();
        return nullptr;
    }

    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    ui::ViewControllerPtr panel;
};

// Average colour of a block of the export, in 0...1.
gfx::Color average(const gfx::Image& image, int x0, int y0, int w, int h)
{
    double r = 0, g = 0, b = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            gfx::Color c = image.pixel(x, y);
            r += c.red(), g += c.green(), b += c.blue();
        }
    const double n = double(w) * h;
    return gfx::Color(r / n, g / n, b / n, 1);
}

std::string describe(const gfx::Color& c)
{
    return std::to_string(int(std::lround(c.red() * 255))) + "," + std::to_string(int(std::lround(c.green() * 255))) + ","
        + std::to_string(int(std::lround(c.blue() * 255)));
}

TEST_P(PanelExportTest, ExportShowsWhatTheControlsSay)
{
    doc = openImage(writePatchPhoto(root + "/patches.png", GetParam().evenGrey));
    ASSERT_TRUE(doc && doc->imageProcessor());
    window = doc->windowControllers().front()->window();
    const std::string& id = GetParam().effect;
    if (id == "KAVOBWChannelsEffect")
        panel = addFilterAndFindPanel<VXBWHeaderViewController>(doc, id);
    else if (id == "KAVOVignetteEffect")
        panel = addFilterAndFindPanel<VXVignetteEffectViewController>(doc, id);
    else if (id == "KAVOSplitToningEffect")
        panel = addFilterAndFindPanel<VXSplitToningEffectViewController>(doc, id);
    else if (id == "KAVOBiColorEffect")
        panel = addFilterAndFindPanel<VXBiColorToningViewController>(doc, id);
    ASSERT_NE(panel, nullptr) << "the filter body shows no panel of its own for " << id;
    GetParam().drive(*this);
    if (HasFatalFailure())
        return;
    const std::string out = outFolder + "/" + GetParam().name + ".png";
    ASSERT_TRUE(exportAsPNG(*doc, out));
    gfx::Image exported = readUpright(out);
    ASSERT_EQ(exported.pixelWidth(), 160);
    ASSERT_EQ(exported.pixelHeight(), 100);
    GetParam().check(exported);
}

// Patches of the four-patch photograph: columns 0..39 light grey, 40..79 dark grey, 80..119
// red, 120..159 blue; sampled away from the edges.
gfx::Color patch(const gfx::Image& image, int index) { return average(image, index * 40 + 10, 30, 20, 40); }

INSTANTIATE_TEST_SUITE_P(
    Panels, PanelExportTest,
    ::testing::Values(
        PanelExportCase { "vignetteAmount100DarkensCornersNotCentre", "KAVOVignetteEffect", true,
                          [](PanelExportTest& t) {
                              auto vignette = std::dynamic_pointer_cast<VXVignetteEffectViewController>(t.panel);
                              t.clickSlider(PanelExportTest::placedSlider(*vignette, "Amount"), 100);
                              EXPECT_DOUBLE_EQ(vignette->effect()->parameterWithIdentifier("Amount")->value(), 100);
                          },
                          [](const gfx::Image& out) {
                              const gfx::Color centre = average(out, 76, 46, 8, 8);
                              EXPECT_NEAR(centre.red(), 128 / 255.0, 2 / 255.0) << describe(centre);
                              for (auto [x, y] : { std::pair { 0, 0 }, { 156, 0 }, { 0, 96 }, { 156, 96 } }) {
                                  const gfx::Color corner = average(out, x, y, 4, 4);
                                  EXPECT_LT(corner.red(), 128 / 255.0 - 0.15) << "corner " << x << "," << y << ": " << describe(corner);
                              }
                          } },
        PanelExportCase { "vignetteCentrePlacedByAClickNearTheTopLeft", "KAVOVignetteEffect", true,
                          [](PanelExportTest& t) {
                              auto vignette = std::dynamic_pointer_cast<VXVignetteEffectViewController>(t.panel);
                              t.clickSlider(PanelExportTest::placedSlider(*vignette, "Amount"), 100);
                              auto place = vignette->operationButton.lock();
                              ASSERT_NE(place, nullptr);
                              t.clickCentre(place);
                              t.finishAnimations();
                              ASSERT_EQ(t.doc->appState()->currentMode(), kVXModeVignetteCenter);
                              auto preview = std::dynamic_pointer_cast<VXPreviewViewController>(t.mainViewOf(t.doc)->previewHandler());
                              auto canvas = preview->imageView();
                              // A fifth of the way in from the picture's top-left corner as the
                              // canvas shows it (the picture's own coordinates run upwards).
                              const ui::Rect shown = canvas->frameForImageVisiblePart();
                              const ui::Point spot = canvas->convertPointToView(
                                  { shown.x() + 0.2 * shown.width(), shown.maxY() - 0.2 * shown.height() }, nullptr);
                              t.click(t.window, spot);
                              t.finishAnimations();
                              EXPECT_EQ(t.doc->appState()->currentMode(), kVXModeMain);
                              EXPECT_FALSE(place->isPushed());
                          },
                          [](const gfx::Image& out) {
                              const gfx::Color nearCentre = average(out, 28, 16, 8, 8), farCorner = average(out, 152, 92, 8, 8);
                              EXPECT_NEAR(nearCentre.red(), 128 / 255.0, 3 / 255.0) << describe(nearCentre);
                              EXPECT_LT(farCorner.red(), 128 / 255.0 - 0.15) << describe(farCorner);
                              // Not mirrored: the bottom-left corner is darkened.
                              const gfx::Color mirrored = average(out, 28, 76, 8, 8);
                              EXPECT_LT(mirrored.red(), nearCentre.red() - 0.05) << describe(mirrored);
                          } },
        PanelExportCase { "vignetteLightStyleLightensCorners", "KAVOVignetteEffect", true,
                          [](PanelExportTest& t) {
                              auto vignette = std::dynamic_pointer_cast<VXVignetteEffectViewController>(t.panel);
                              // "Light" chosen from the style pop-up's menu.
                              std::shared_ptr<VXPopUpButton> style;
                              for (const auto& control : vignette->paramControllers())
                                  if (auto discrete = std::dynamic_pointer_cast<VXDiscreteParamViewController>(control);
                                      discrete && control->parameter()->identifier() == "DarkMode")
                                      style = discrete->popUp();
                              ASSERT_TRUE(style && style->window() == t.window);
                              style->onPopUpMenuItem(*style->popUpMenu()->items().at(1));
                              EXPECT_DOUBLE_EQ(vignette->effect()->parameterWithIdentifier("DarkMode")->value(), 10);
                              t.clickSlider(PanelExportTest::placedSlider(*vignette, "Amount"), 100);
                          },
                          [](const gfx::Image& out) {
                              EXPECT_NEAR(average(out, 76, 46, 8, 8).red(), 128 / 255.0, 2 / 255.0);
                              EXPECT_GT(average(out, 0, 0, 4, 4).red(), 128 / 255.0 + 0.15);
                          } },
        PanelExportCase { "blackAndWhiteRedFilterSwatchGivesGreysRedLighterThanBlue", "KAVOBWChannelsEffect", false,
                          [](PanelExportTest& t) {
                              auto header = std::dynamic_pointer_cast<VXBWHeaderViewController>(t.panel);
                              auto strip = header->presetsViewController();
                              auto grid = strip->collectionView();
                              const ui::Rect swatch = grid->frameForItem({ 0, 1 }); // "Red Filter"
                              t.clickAt(grid, swatch.center());
                              EXPECT_EQ(strip->currentIndex(), 1u);
                              EXPECT_DOUBLE_EQ(header->effect()->parameterWithIdentifier("Red")->value(), 90);
                          },
                          [](const gfx::Image& out) {
                              for (int y = 0; y < out.pixelHeight(); y += 7)
                                  for (int x = 0; x < out.pixelWidth(); x += 7) {
                                      gfx::Color c = out.pixel(x, y);
                                      ASSERT_NEAR(c.red(), c.green(), 1 / 255.0) << x << "," << y << ": " << describe(c);
                                      ASSERT_NEAR(c.blue(), c.green(), 1 / 255.0) << x << "," << y << ": " << describe(c);
                                  }
                              EXPECT_GT(patch(out, 2).red(), patch(out, 3).red() + 0.2)
                                  << "red " << describe(patch(out, 2)) << " blue " << describe(patch(out, 3));
                          } },
        PanelExportCase { "splitToningTintsHighlightsWarmAndShadowsCool", "KAVOSplitToningEffect", false,
                          [](PanelExportTest& t) {
                              auto split = std::dynamic_pointer_cast<VXSplitToningEffectViewController>(t.panel);
                              // Highlights hue 45 (orange) and shadows hue 220 (blue) are the defaults.
                              t.clickSlider(split->highlightsSatSlider.lock(), 100);
                              t.clickSlider(split->shadowsSatSlider.lock(), 100);
                          },
                          [](const gfx::Image& out) {
                              const gfx::Color light = patch(out, 0), dark = patch(out, 1);
                              EXPECT_GT(light.red(), light.blue() + 0.1) << describe(light);
                              EXPECT_GT(dark.blue(), dark.red() + 0.05) << describe(dark);
                          } },
        PanelExportCase { "splitToningWithoutSaturationLeavesGreysGrey", "KAVOSplitToningEffect", false,
                          [](PanelExportTest& t) {
                              auto split = std::dynamic_pointer_cast<VXSplitToningEffectViewController>(t.panel);
                              t.clickSlider(split->highlightsHueSlider.lock(), 300); // a hue alone tints nothing
                          },
                          [](const gfx::Image& out) {
                              for (int i : { 0, 1 }) {
                                  const gfx::Color c = patch(out, i);
                                  EXPECT_NEAR(c.red(), c.blue(), 2 / 255.0) << describe(c);
                              }
                          } },
        PanelExportCase { "twoColourCoolWarmPairBluesTopYellowsBottom", "KAVOBiColorEffect", true,
                          [](PanelExportTest& t) {
                              auto biColor = std::dynamic_pointer_cast<VXBiColorToningViewController>(t.panel);
                              t.clickCentre(biColor->presetButton.lock());
                              auto menu = biColor->presetsMenu();
                              ASSERT_TRUE(menu->isShown());
                              for (const auto& item : menu->itemArray())
                                  if (item->tag() == 4)
                                      menu->chooseItem(item);
                              base::RunLoop::main().runUntilIdle();
                              EXPECT_DOUBLE_EQ(biColor->effect()->parameterWithIdentifier("Preset")->value(), 40);
                          },
                          [](const gfx::Image& out) {
                              const gfx::Color top = average(out, 60, 2, 40, 10), bottom = average(out, 60, 88, 40, 10);
                              EXPECT_GT(top.blue(), top.red() + 0.1) << describe(top);
                              EXPECT_GT(bottom.red(), bottom.blue() + 0.1) << describe(bottom);
                          } },
        PanelExportCase { "twoColourTopColourOffLeavesTopGrey", "KAVOBiColorEffect", true,
                          [](PanelExportTest& t) {
                              auto biColor = std::dynamic_pointer_cast<VXBiColorToningViewController>(t.panel);
                              auto box = biColor->topColorCheckbox.lock();
                              ASSERT_TRUE(box->isPushed());
                              t.clickCentre(box);
                              EXPECT_DOUBLE_EQ(biColor->effect()->parameterWithIdentifier("TopColorEnabled")->value(), 0);
                          },
                          [](const gfx::Image& out) {
                              const gfx::Color top = average(out, 60, 2, 40, 10), bottom = average(out, 60, 88, 40, 10);
                              EXPECT_NEAR(top.red(), top.blue(), 2 / 255.0) << describe(top);
                              EXPECT_GT(bottom.blue(), bottom.red() + 0.1) << describe(bottom); // the default bottom hue is blue
                          } }),
    [](const ::testing::TestParamInfo<PanelExportCase>& info) { return info.param.name; });

} // namespace
