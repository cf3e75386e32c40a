// Every mask tool on every kind of picture, in the real document window: the tool is chosen
// on the tool strip and used with mouse events sent to the window; afterwards the canvas
// shows what the export has, and the change is where the pointer was.

#include "CanvasWindowTestSupport.h"

#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXBrushSettings.h"

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "RowName.h"
#include "VXAbstractButton.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXNCropDescription.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

enum class Tool { Brush, Linear, Radial };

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
    const char* tool = info.param.tool == Tool::Brush ? "brush" : info.param.tool == Tool::Linear ? "linear" : "radial";
    return std::string(info.param.picture.name) + "_" + tool;
}

class CanvasToolTableTest : public CanvasWindowTest, public ::testing::WithParamInterface<ToolTableCase> {
protected:
    // A flat grey picture 320 × 200 as the user sees it. Turned by EXIF, it is stored 200 ×
    // 320 with orientation 6 in a JPEG, so a tool that ignores the orientation puts its change
    // elsewhere than under the pointer.
    std::string writePicture(const PictureCase& picture)
    {
        constexpr int kLevel = 70;
        const int w = picture.turnedByExif ? 200 : 320, h = picture.turnedByExif ? 320 : 200;
        gfx::Image image(w, h, gfx::PixelFormat::RGBA8);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = image.mutableRow(y) + x * 4;
                p[0] = p[1] = p[2] = kLevel;
                p[3] = 255;
            }
        if (!picture.turnedByExif) {
            const std::string path = root + "/flat.png";
            EXPECT_TRUE(image.writePNG(path));
            return path;
        }
        const std::string path = root + "/flat6.jpg";
        auto destination = gfx::ImageDestination::createWithData(gfx::ImageType::JPEG);
        destination->addImage(image, {});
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

    std::shared_ptr<VXImageLayerProtocol> addExposure(const std::shared_ptr<VXDocument>& doc)
    {
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect", false);
        if (!filter)
            return nullptr;
        doc->imageProcessor()->activeLayer()->addLayer(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(2.0);
        doc->historyManager()->registerHistoryWithActionName("Exposure");
        doc->imageProcessor()->setEditedLayer(filter);
        base::RunLoop::main().runUntilIdle();
        return filter;
    }

    bool choose(const std::shared_ptr<VXDocument>& doc, Tool tool)
    {
        auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
        if (!strip)
            return false;
        switch (tool) {
        case Tool::Brush: clickView(strip->brushButton()); return settleIn(doc, kVXModeBrush);
        case Tool::Linear: clickView(strip->gradientButton()); return settleIn(doc, kVXModeGradient);
        case Tool::Radial: clickView(strip->radialButton()); return settleIn(doc, kVXModeRadialGradient);
        }
        return false;
    }

    void drag(const std::shared_ptr<VXDocument>& doc, const std::vector<ui::Point>& fractions)
    {
        auto window = windowOf(doc);
        deliver(window, ui::EventType::MouseMoved, inWindow(doc, fractions.front().x, fractions.front().y));
        deliver(window, ui::EventType::LeftMouseDown, inWindow(doc, fractions.front().x, fractions.front().y));
        for (size_t i = 1; i < fractions.size(); ++i)
            deliver(window, ui::EventType::LeftMouseDragged, inWindow(doc, fractions[i].x, fractions[i].y));
        deliver(window, ui::EventType::LeftMouseUp, inWindow(doc, fractions.back().x, fractions.back().y));
    }

    static double level(const gfx::Color& c) { return (c.red() + c.green() + c.blue()) / 3; }
};

TEST_P(CanvasToolTableTest, CanvasEqualsTheExportAndTheChangeIsUnderThePointer)
{
    const auto& row = GetParam();
    auto doc = openImage(writePicture(row.picture));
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
    const gfx::Image before = exported(doc, "before.png");
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(addExposure(doc));
    ASSERT_TRUE(choose(doc, row.tool));

    // Where the tool is used, a point its change covers and points it leaves alone, as
    // fractions of the picture as shown (y down).
    std::vector<ui::Point> path;
    ui::Point in;
    std::vector<ui::Point> outside;
    switch (row.tool) {
    case Tool::Brush: {
        auto brush = doc->appState()->brushSettings();
        brush->setBrushRadius(14);
        brush->setOpacity(100);
        brush->setSoftness(0);
        path = { { 0.1, 0.3 }, { 0.2, 0.3 }, { 0.3, 0.3 }, { 0.4, 0.3 } };
        in = { 0.25, 0.3 };
        outside = { { 0.75, 0.3 }, { 0.25, 0.8 }, { 0.8, 0.8 } };
        break;
    }
    case Tool::Linear:
        path = { { 0.5, 0.2 }, { 0.5, 0.4 }, { 0.5, 0.6 }, { 0.5, 0.8 } };
        in = { 0.4, 0.93 };
        outside = { { 0.4, 0.07 }, { 0.8, 0.07 } };
        break;
    case Tool::Radial:
        path = { { 0.3, 0.35 }, { 0.31, 0.35 }, { 0.34, 0.35 }, { 0.38, 0.35 } };
        in = { 0.3, 0.35 };
        outside = { { 0.85, 0.85 }, { 0.85, 0.15 } };
        break;
    }
    drag(doc, path);
    if (row.tool != Tool::Brush) {
        doc->appState()->onSubbarApplyOrCancel(true);
        ASSERT_TRUE(settleIn(doc, kVXModeMain));
    }
    ASSERT_TRUE(waitForAnimated([&] { return canvasRendered(doc); }));
    std::vector<std::pair<ui::Point, gfx::Color>> shown;
    for (ui::Point p : outside)
        shown.emplace_back(p, shownColor(doc, p.x, p.y));
    shown.emplace_back(in, shownColor(doc, in.x, in.y));

    const gfx::Image after = exported(doc, "after.png");
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    EXPECT_GT(lightness(after, in.x, in.y), lightness(before, in.x, in.y) + 0.1) << "no change under the pointer";
    for (ui::Point p : outside)
        EXPECT_NEAR(lightness(after, p.x, p.y), lightness(before, p.x, p.y), 3.0 / 255) << "changed at " << p.x << "," << p.y;
    for (const auto& [p, colour] : shown)
        EXPECT_NEAR(level(colour), lightness(after, p.x, p.y), 3.0 / 255) << "the canvas differs from the export at " << p.x
                                                                           << "," << p.y;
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
        for (Tool tool : { Tool::Brush, Tool::Linear, Tool::Radial })
            cases.push_back({ picture, tool });
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Pictures, CanvasToolTableTest, ::testing::ValuesIn(allCases()), caseName);

} // namespace
