// Every tool that changes the picture under the pointer, on every kind of picture, in the
// real document window: the tool is chosen on the tool strip (or, for the vignette's centre,
// from its filter) and used with mouse events sent to the window; afterwards the canvas shows
// what the export has, and the change is where the pointer was.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/Preview/Views/VXCloneAndStampView.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Toolbar/CustomEffects/VXVignetteEffectViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustViewController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXBrushSettings.h"
#include "Service/Settings/VXCloneAndStampSettings.h"
#include "Service/Settings/VXEraseSettings.h"

#include "Application.h"
#include "Lists/ScrollView.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RowName.h"
#include "VXAbstractButton.h"
#include "VXEffectParameterProtocol.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

namespace {

enum class Tool { Brush, Linear, Radial, Clone, EraseBrush, EraseLasso, Denoise, VignetteCentre };

const char* toolName(Tool tool)
{
    switch (tool) {
    case Tool::Brush: return "brush";
    case Tool::Linear: return "linear";
    case Tool::Radial: return "radial";
    case Tool::Clone: return "clone";
    case Tool::EraseBrush: return "eraseBrush";
    case Tool::EraseLasso: return "eraseLasso";
    case Tool::Denoise: return "denoise";
    case Tool::VignetteCentre: return "vignetteCentre";
    }
    return "";
}

struct PictureCase {
    const char* name;
    bool turnedByExif;   // stored on its side with EXIF orientation 6
    gfx::Rect crop;      // upright picture pixels; empty: no crop
    double rotation = 0; // the crop's turn, radians
};

struct ToolTableCase {
    PictureCase picture;
    Tool tool;
};

std::string caseName(const ::testing::TestParamInfo<ToolTableCase>& info)
{
    return std::string(info.param.picture.name) + "_" + toolName(info.param.tool);
}

// What the picture holds, as fractions of the picture as shown (x right, y down): a light disc
// (what clone copies and erase removes). For denoise it is grainy all over, each channel on
// its own as a sensor's noise is: grain the tool tells from texture.
constexpr double kDiscX = 0.3, kDiscY = 0.35, kDiscRadius = 0.025; // the radius as a fraction of the shown width
// Where the grain is measured.
constexpr double kNoiseX0 = 0.55, kNoiseY0 = 0.2, kNoiseX1 = 0.85, kNoiseY1 = 0.5;

class CanvasToolTableTest : public CanvasWindowTest, public ::testing::WithParamInterface<ToolTableCase> {
protected:
    // The shown picture's rectangle in the upright picture (y up) and its turn.
    static gfx::Rect shownRect(const PictureCase& picture)
    {
        return picture.crop.isEmpty() ? gfx::Rect(0, 0, 320, 200) : picture.crop;
    }

    // A grey picture 320 × 200 as the user sees it, with what the tool needs drawn where the
    // crop shows it. Turned by EXIF, it is stored 200 × 320 with orientation 6 in a JPEG, so a
    // tool that ignores the orientation puts its change elsewhere than under the pointer.
    std::string writePicture(const ToolTableCase& row)
    {
        const PictureCase& picture = row.picture;
        const int level = row.tool == Tool::Brush || row.tool == Tool::Linear || row.tool == Tool::Radial ? 70 : 110;
        const bool disc = row.tool == Tool::Clone || row.tool == Tool::EraseBrush || row.tool == Tool::EraseLasso;
        const bool noise = row.tool == Tool::Denoise;
        const gfx::Rect shown = shownRect(picture);
        const double c = std::cos(picture.rotation), s = std::sin(picture.rotation);
        std::mt19937 random(7);
        std::normal_distribution<double> grain(0, 22);
        // The upright picture, rows from the top, three channels.
        std::vector<uint8_t> upright(320 * 200 * 3, uint8_t(level));
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                // Where the pixel shows, as fractions of the shown picture.
                const double px = x + 0.5 - shown.midX(), py = 200 - (y + 0.5) - shown.midY();
                const double fx = (px * c + py * s) / shown.width() + 0.5;
                const double fy = 0.5 - (-px * s + py * c) / shown.height();
                for (int k = 0; k < 3; ++k) {
                    double value = level;
                    if (disc
                        && std::hypot((fx - kDiscX) * shown.width(), (fy - kDiscY) * shown.height()) < kDiscRadius * shown.width())
                        value = 235;
                    if (noise)
                        value = level + grain(random);
                    upright[(y * 320 + x) * 3 + k] = uint8_t(std::clamp(std::lround(value), 0L, 255L));
                }
            }
        const int w = picture.turnedByExif ? 200 : 320, h = picture.turnedByExif ? 320 : 200;
        gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Stored on its side: a stored row is an upright column from the right.
                const uint8_t* v = &upright[(picture.turnedByExif ? x * 320 + (319 - y) : y * 320 + x) * 3];
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = v[0], p[1] = v[1], p[2] = v[2];
                p[3] = 255;
            }
        if (!picture.turnedByExif) {
            const std::string path = root + "/picture.png";
            EXPECT_TRUE(image.writePNG(path));
            return path;
        }
        const std::string path = root + "/picture6.jpg";
        auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
        gfx::ImageDestinationOptions best;
        best.quality = 1.0;
        destination->addImage(image, best);
        EXPECT_TRUE(destination->finalize());
        std::vector<uint8_t> jpeg = destination->data();
        // An EXIF block whose only entry is the orientation, right after the start marker.
        const std::vector<uint8_t> exif = {
            0xFF, 0xE1, 0x00, 0x22, 'E', 'x', 'i', 'f', 0, 0,                 // APP1, length 34
            'I', 'I', 0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,                     // little-endian TIFF, IFD at 8
            0x01, 0x00,                                                       // one entry
            0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, // orientation 6
            0x00, 0x00, 0x00, 0x00,                                           // no next IFD
        };
        EXPECT_GT(jpeg.size(), 2u);
        jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        return path;
    }

    std::shared_ptr<VXImageLayerProtocol> addFilter(const std::shared_ptr<VXDocument>& doc, const char* identifier,
                                                    const char* parameter, double value, const char* step,
                                                    bool edit = true)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, false);
        if (!filter)
            return nullptr;
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        filter->effects().front()->parameterWithIdentifier(parameter)->setValue(value);
        doc->historyManager()->registerHistoryWithActionName(step);
        if (edit)
            doc->imageProcessor()->setEditedLayer(filter);
        base::RunLoop::main().runUntilIdle();
        return filter;
    }

    // Whether a click in the middle of the view reaches it (shown, not covered).
    static bool reaches(const std::shared_ptr<ui::View>& view)
    {
        auto window = view->window();
        if (!window)
            return false;
        const ui::Point at = view->convertPointToView(view->bounds().center(), nullptr);
        for (auto v = window->contentView()->hitTest(window->contentView()->convertPointFromView(at, nullptr)); v; v = v->superview())
            if (v == view)
                return true;
        return false;
    }

    // The side panel's panel of a vignette filter.
    std::shared_ptr<VXVignetteEffectViewController> vignettePanel(const std::shared_ptr<VXDocument>& doc,
                                                                  const std::shared_ptr<VXImageLayerProtocol>& filter)
    {
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = side ? std::dynamic_pointer_cast<VXAdjustListViewController>(side->adjusterList) : nullptr;
        if (!list)
            return nullptr;
        for (size_t i = 0; i < list->headers().size(); ++i)
            if (auto body = list->bodyOfHeader(i))
                for (const auto& panel : body->panels())
                    if (auto p = std::dynamic_pointer_cast<VXVignetteEffectViewController>(panel);
                        p && p->effect() == filter->effects().front())
                        return p;
        return nullptr;
    }

    template <class Panel> std::shared_ptr<Panel> panelOf(const std::shared_ptr<VXDocument>& doc)
    {
        auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
        return host ? std::dynamic_pointer_cast<Panel>(host->currentContainer()) : nullptr;
    }

    bool choose(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        auto state = doc->appState();
        switch (tool) {
        case Tool::Brush: clickView(strip->brushButton()); return settleIn(doc, kVXModeBrush);
        case Tool::Linear: clickView(strip->gradientButton()); return settleIn(doc, kVXModeGradient);
        case Tool::Radial: clickView(strip->radialButton()); return settleIn(doc, kVXModeRadialGradient);
        case Tool::Clone: {
            clickView(strip->cloneButton());
            auto canvas = canvasOf(doc);
            return waitForAnimated([&] {
                return state->currentMode() == kVXModeCloneAndStamp && state->transitStep() == 0
                    && canvas->cloneAndStampProcessor() && canvas->cloneAndStampPreviewImage();
            });
        }
        case Tool::EraseBrush:
        case Tool::EraseLasso:
            clickView(strip->eraseButton());
            return settleIn(doc, kVXModeErase) && canvasOf(doc)->eraseModeController();
        case Tool::Denoise:
            clickView(strip->denoiseButton());
            return settleIn(doc, kVXModeDenoise) && waitForAnimated([&] { return canvasRendered(doc); });
        case Tool::VignetteCentre: {
            // A vignette at its full amount, then "Place Center" on its panel.
            auto vignette = addFilter(doc, "KAVOVignetteEffect", "Amount", 100, "Vignette", false);
            std::shared_ptr<VXAbstractButton> place;
            // The side panel shows the new filter's last rows: the wheel scrolls back to its head.
            if (!vignette || !waitForAnimated([&] {
                    auto panel = vignettePanel(doc, vignette);
                    place = panel ? panel->operationButton.lock() : nullptr;
                    if (!place || reaches(place))
                        return place != nullptr;
                    for (auto v = place->superview(); v; v = v->superview())
                        if (auto scroll = std::dynamic_pointer_cast<ui::ScrollView>(v)) {
                            auto window = scroll->window();
                            const ui::Point at = scroll->convertPointToView(scroll->bounds().center(), nullptr);
                            if (auto passed = ui::Application::shared()->applyLocalMonitors(
                                    ui::Event::scrollWheel(at, 0, 40, true, ui::EventPhase::None, ui::EventPhase::None, window)))
                                window->sendEvent(*passed);
                            break;
                        }
                    return false;
                }))
                return false;
            clickView(place);
            return settleIn(doc, kVXModeVignetteCenter) && waitForAnimated([&] { return canvasRendered(doc); });
        }
        }
        return false;
    }

    void drag(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& fractions, uint64_t flags = 0)
    {
        auto window = windowOf(doc);
        auto send = [&](ui::EventType type, ui::Point fraction) {
            const ui::Point at = inWindow(doc, fraction.x, fraction.y);
            ui::Event::setMouseLocation(window->convertPointToScreen(at));
            if (auto passed = ui::Application::shared()->applyLocalMonitors(ui::Event::mouse(type, at, window, flags)))
                window->sendEvent(*passed);
            base::RunLoop::main().runUntilIdle();
        };
        send(ui::EventType::MouseMoved, fractions.front());
        send(ui::EventType::LeftMouseDown, fractions.front());
        for (size_t i = 1; i < fractions.size(); ++i)
            send(ui::EventType::LeftMouseDragged, fractions[i]);
        send(ui::EventType::LeftMouseUp, fractions.back());
    }
    void modifiers(const std::shared_ptr<VXDocument>& doc, uint64_t flags)
    {
        auto window = windowOf(doc);
        ui::Event::setCurrentModifierFlags(flags);
        if (auto passed = ui::Application::shared()->applyLocalMonitors(ui::Event::flagsChanged(flags, window)))
            window->sendEvent(*passed);
        base::RunLoop::main().runUntilIdle();
    }

    // The erase tool's Erase, then its Apply, clicked on its panel.
    void eraseAndApply(const std::shared_ptr<VXDocument>& doc)
    {
        auto panel = panelOf<VXEraseModeOptionSegment>(doc);
        ASSERT_TRUE(panel);
        ASSERT_TRUE(panel->hasMarkedArea()) << "the tool marked nothing";
        clickView(panel->fillButton.lock());
        auto progress = doc->appState()->currentWindow();
        ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(progress); }));
        ASSERT_EQ(doc->historyManager()->undoActionName(), "Erase: Apply") << "Erase did not fill";
        clickView(panel->applyButton.lock());
    }

    static double level(const gfx::Color& c) { return (c.red() + c.green() + c.blue()) / 3; }

    // The mean and the spread of the levels on a grid of points of a part of the picture as
    // shown (fractions), read by `at`.
    template <class At> static std::pair<double, double> spread(At at, double x0, double y0, double x1, double y1)
    {
        double sum = 0, squares = 0;
        int n = 0;
        for (int j = 0; j < 12; ++j)
            for (int i = 0; i < 12; ++i) {
                const double v = at(x0 + (x1 - x0) * (i + 0.5) / 12, y0 + (y1 - y0) * (j + 0.5) / 12);
                sum += v;
                squares += v * v;
                ++n;
            }
        const double mean = sum / n;
        return { mean, std::sqrt(std::max(0.0, squares / n - mean * mean)) };
    }
};

TEST_P(CanvasToolTableTest, CanvasEqualsTheExportAndTheChangeIsUnderThePointer)
{
    const auto& row = GetParam();
    auto doc = openImage(writePicture(row));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto processor = doc->imageProcessor();
    const gfx::Size upright = processor->canvasSize();
    ASSERT_EQ(upright.width, 320) << "the picture as the user sees it";
    ASSERT_EQ(upright.height, 200);
    if (!row.picture.crop.isEmpty()) {
        auto crop = VXNCropDescription::descriptionForImageSize(upright);
        crop->setCropRect(row.picture.crop);
        crop->setRotation(row.picture.rotation);
        processor->setCropDescription(crop);
        ASSERT_TRUE(waitForAnimated([&] { return canvasOf(doc)->pendingBackgroundRenders() == 0; }));
    }
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_FALSE(before.isEmpty());
    const bool mask = row.tool == Tool::Brush || row.tool == Tool::Linear || row.tool == Tool::Radial;
    if (mask) {
        ASSERT_TRUE(addFilter(doc, "KAVOExposureEffect", "Exposure", 2.0, "Exposure"));
    }
    // The noisy patch's spread on the canvas, read from one snapshot of the window.
    const double x0 = kNoiseX0 + 0.03, y0 = kNoiseY0 + 0.05, x1 = kNoiseX1 - 0.03, y1 = kNoiseY1 - 0.05;
    auto shownSpread = [&] {
        auto window = windowOf(doc);
        const gfx::Image shot = window->snapshot();
        const double f = window->backingScaleFactor();
        const double height = window->contentView()->bounds().height();
        return spread(
            [&](double fx, double fy) {
                const ui::Point at = inWindow(doc, fx, fy);
                return level(shot.pixel(std::clamp(int(at.x * f), 0, shot.pixelWidth() - 1),
                                        std::clamp(int((height - at.y) * f), 0, shot.pixelHeight() - 1)));
            },
            x0, y0, x1, y1);
    };
    const auto noisyShownBefore = row.tool == Tool::Denoise ? shownSpread() : std::pair { 0.0, 0.0 };
    ASSERT_TRUE(choose(doc, row.tool));
    auto canvas = canvasOf(doc);
    auto state = doc->appState();
    // Picture pixels (of the shown picture) to the window's points.
    const double scale = canvas->imageView()->croppedImageScale();
    const double discRadius = kDiscRadius * shownRect(row.picture).width();

    // Where the tool is used, a point its change covers and points it leaves alone, as
    // fractions of the picture as shown (y down).
    std::vector<ui::Point> path;
    ui::Point in;
    std::vector<ui::Point> outside;
    bool changesUnderThePointer = true;
    switch (row.tool) {
    case Tool::Brush: {
        auto brush = state->brushSettings();
        brush->setBrushRadius(14);
        brush->setOpacity(100);
        brush->setSoftness(0);
        path = { { 0.1, 0.3 }, { 0.2, 0.3 }, { 0.3, 0.3 }, { 0.4, 0.3 } };
        in = { 0.25, 0.3 };
        outside = { { 0.75, 0.3 }, { 0.25, 0.8 }, { 0.8, 0.8 } };
        drag(doc, path);
        break;
    }
    case Tool::Linear:
        path = { { 0.5, 0.2 }, { 0.5, 0.4 }, { 0.5, 0.6 }, { 0.5, 0.8 } };
        in = { 0.4, 0.93 };
        outside = { { 0.4, 0.07 }, { 0.8, 0.07 } };
        drag(doc, path);
        break;
    case Tool::Radial:
        path = { { 0.3, 0.35 }, { 0.31, 0.35 }, { 0.34, 0.35 }, { 0.38, 0.35 } };
        in = { 0.3, 0.35 };
        outside = { { 0.85, 0.85 }, { 0.85, 0.15 } };
        drag(doc, path);
        break;
    case Tool::Clone: {
        // The disc is picked as the source with an Alt-click and stamped on the plain grey.
        auto settings = state->cloneAndStampSettings();
        settings->setBrushRadius(1.6 * discRadius * scale);
        settings->setSoftness(0);
        settings->setOpacity(100);
        const uint64_t alt = ui::ModifierFlags::Option;
        modifiers(doc, alt);
        drag(doc, { { kDiscX, kDiscY } }, alt);
        modifiers(doc, 0);
        ASSERT_EQ(canvas->cloneAndStampView()->mode(), 1) << "the source is not chosen";
        in = { 0.7, 0.65 };
        drag(doc, { in, { in.x + 0.002, in.y }, in });
        ASSERT_EQ(canvas->cloneAndStampView()->mode(), 2) << "nothing was stamped";
        outside = { { kDiscX, kDiscY }, { 0.1, 0.85 }, { 0.9, 0.1 } };
        break;
    }
    case Tool::EraseBrush: {
        auto settings = state->eraseSettings();
        ASSERT_EQ(settings->drawMode(), VXEraseSettings::Brush);
        settings->setBrushRadius(std::max(10.0, 2.2 * discRadius * scale));
        in = { kDiscX, kDiscY };
        drag(doc, { { kDiscX - 0.01, kDiscY }, in, { kDiscX + 0.01, kDiscY } });
        eraseAndApply(doc);
        outside = { { 0.7, 0.65 }, { 0.1, 0.85 }, { 0.9, 0.1 } };
        break;
    }
    case Tool::EraseLasso: {
        auto panel = panelOf<VXEraseModeOptionSegment>(doc);
        ASSERT_TRUE(panel);
        clickView(panel->poligonButton.lock());
        ASSERT_EQ(state->eraseSettings()->drawMode(), VXEraseSettings::Polygon);
        const double d = 0.1;
        for (auto [x, y] : { std::pair { kDiscX - d, kDiscY - d }, { kDiscX + d, kDiscY - d }, { kDiscX + d, kDiscY + d },
                             { kDiscX - d, kDiscY + d }, { kDiscX - d, kDiscY - d } })
            drag(doc, { { x, y } });
        in = { kDiscX, kDiscY };
        eraseAndApply(doc);
        outside = { { 0.7, 0.65 }, { 0.1, 0.85 }, { 0.9, 0.1 } };
        break;
    }
    case Tool::Denoise: {
        auto panel = panelOf<VXDenoiseModeViewController>(doc);
        ASSERT_TRUE(panel);
        // The strongest of the strengths: the grain is that of a high ISO.
        ASSERT_FALSE(panel->strengthPresets().empty());
        panel->applyStrengthPreset(panel->strengthPresets().back());
        ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
        clickView(panel->btnDone.lock());
        // No pointer and grain everywhere: the change is checked by the grain's spread below.
        changesUnderThePointer = false;
        break;
    }
    case Tool::VignetteCentre:
        // The click places the light centre: it stays as it was there while its mirror across
        // the middle row and the far corner go dark.
        in = { 0.2, 0.25 };
        drag(doc, { in });
        changesUnderThePointer = false;
        break;
    }
    if (row.tool == Tool::Linear || row.tool == Tool::Radial || row.tool == Tool::Clone)
        state->onSubbarApplyOrCancel(true);
    if (row.tool != Tool::Brush) {
        ASSERT_TRUE(settleIn(doc, kVXModeMain)) << state->currentMode();
    }
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    EXPECT_TRUE(alerts.empty());
    const gfx::Image after = exported(doc, "after.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());

    // The points the canvas is compared at. After a placed vignette centre the canvas's last
    // render can come a moment after it reports none pending: it is read once it shows the
    // export or the wait has ended.
    std::vector<ui::Point> compared = outside;
    if (row.tool != Tool::Denoise)
        compared.push_back(in);
    if (row.tool == Tool::VignetteCentre)
        compared.insert(compared.end(), { { in.x, 1 - in.y }, { 0.95, 0.95 } });
    std::vector<gfx::Color> shown;
    auto readCanvas = [&] {
        shown.clear();
        bool same = true;
        for (ui::Point p : compared) {
            shown.push_back(shownColor(doc, p.x, p.y));
            same = same && std::abs(level(shown.back()) - lightness(after, p.x, p.y)) <= 3.0 / 255;
        }
        return same;
    };
    waitForAnimated(readCanvas);
    for (size_t i = 0; i < compared.size(); ++i)
        EXPECT_NEAR(level(shown[i]), lightness(after, compared[i].x, compared[i].y), 3.0 / 255)
            << "the canvas differs from the export at " << compared[i].x << "," << compared[i].y;

    if (changesUnderThePointer) {
        EXPECT_GT(std::abs(lightness(after, in.x, in.y) - lightness(before, in.x, in.y)), 0.1) << "no change under the pointer";
    }
    for (ui::Point p : outside)
        EXPECT_NEAR(lightness(after, p.x, p.y), lightness(before, p.x, p.y), 3.0 / 255) << "changed at " << p.x << "," << p.y;
    if (row.tool == Tool::VignetteCentre) {
        EXPECT_NEAR(lightness(after, in.x, in.y), lightness(before, in.x, in.y), 3.0 / 255) << "the centre is not at the click";
        EXPECT_LT(lightness(after, 0.95, 0.95), lightness(before, 0.95, 0.95) - 0.1) << "the far corner is not darkened";
        EXPECT_LT(lightness(after, in.x, 1 - in.y), lightness(after, in.x, in.y) - 0.02) << "the mirrored point is lit";
    }
    if (row.tool == Tool::Denoise) {
        // The noisy patch is smoothed in the export and on the canvas alike, its mean kept.
        const auto exportBefore = spread([&](double fx, double fy) { return lightness(before, fx, fy); }, x0, y0, x1, y1);
        const auto exportAfter = spread([&](double fx, double fy) { return lightness(after, fx, fy); }, x0, y0, x1, y1);
        const auto shownAfter = shownSpread();
        EXPECT_LT(exportAfter.second, 0.7 * exportBefore.second) << "the export is not smoothed";
        EXPECT_LT(shownAfter.second, 0.7 * noisyShownBefore.second) << "the canvas is not smoothed";
        EXPECT_NEAR(shownAfter.first, exportAfter.first, 3.0 / 255) << "the canvas differs from the export";
        EXPECT_NEAR(exportAfter.first, exportBefore.first, 3.0 / 255);
    }
}

const PictureCase kPictures[] = {
    { "upright", false, {} },
    { "turnedByExif6", true, {} },
    { "cropped", false, gfx::Rect(80, 0, 240, 200) },
    { "cropTurnedLeft", false, gfx::Rect(80, 60, 160, 80), 0.3 },
    { "cropTurnedRight", false, gfx::Rect(80, 60, 160, 80), -0.3 },
};

std::vector<ToolTableCase> allCases()
{
    std::vector<ToolTableCase> cases;
    for (const auto& picture : kPictures)
        for (Tool tool : { Tool::Brush, Tool::Linear, Tool::Radial, Tool::Clone, Tool::EraseBrush, Tool::EraseLasso,
                           Tool::Denoise, Tool::VignetteCentre })
            cases.push_back({ picture, tool });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasToolTableTest, ::testing::ValuesIn(allCases()), caseName);

} // namespace
