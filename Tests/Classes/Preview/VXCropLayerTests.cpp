#include "Application/UserStories/Preview/Views/VXCropSide.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCropLayer.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXOriginalImageLayer.h"

#include "GraphicsContext.h"
#include "QRRect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// One drag step of the crop frame, from a save point, on a canvas whose rotating layer is
// 1080 × 880 points (a 2000 × 1600 image fits at 0.5 points per pixel).
struct DragRow {
    const char* name;
    ui::Size image;
    ui::Rect saved;       // relative rectangle at the save point
    ui::Size ratio;
    double savedRotation;
    unsigned side;
    ui::Point start;      // offset of the press from the frame's centre, points
    ui::Point end;        // offset of the pointer from the frame's centre, points
    ui::Rect cropRect;    // expected crop, pixels
    double rotation;      // expected rotation
    ui::Size reported;    // expected ratio in the description
};

class CropLayerDrag : public ::testing::TestWithParam<DragRow> {
protected:
    void SetUp() override
    {
        view = ui::Layer::create();
        view->setBounds(ui::Rect(0, 0, 1080, 880));
        rotating = ui::Layer::create();
        rotating->setBounds(ui::Rect(0, 0, 1080, 880));
        rotating->setPosition({ 540, 440 });
        view->addSublayer(rotating);
        original = std::make_shared<VXOriginalImageLayer>();
        rotating->addSublayer(original);
        crop = std::make_shared<VXCropLayer>();
        rotating->addSublayer(crop);
    }

    ui::LayerPtr view, rotating;
    std::shared_ptr<VXOriginalImageLayer> original;
    std::shared_ptr<VXCropLayer> crop;
};

TEST_P(CropLayerDrag, StepFromTheSavePoint)
{
    const DragRow& row = GetParam();
    original->setOBounds(ui::Rect({ 0, 0 }, row.image));
    crop->setAspectRatio(row.ratio);
    crop->setRelativeRect(row.saved);
    crop->setRotation(row.savedRotation);
    crop->saveRotationAndRelativeRect();
    crop->setActiveSide(row.side);
    // Pointer positions in the view layer, taken into the rotating layer as the canvas does.
    ui::Point c = rotating->convertPointToLayer(crop->boundsInOriginalImageLayer(*original).center(), view.get());
    ui::Point start = rotating->convertPointFromLayer({ c.x + row.start.x, c.y + row.start.y }, view.get());
    crop->setStartDragLocation(start);
    crop->setPrevDragLocation(start);

    auto d = crop->dragForLocation({ c.x + row.end.x, c.y + row.end.y }, *original);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->cropRect(), row.cropRect) << d->cropRect().toString();
    EXPECT_NEAR(d->rotation(), row.rotation, 1e-6);
    EXPECT_EQ(d->aspectRatio(), row.reported);
    EXPECT_EQ(d->imageSize(), row.image);
    EXPECT_EQ(crop->originalSize(), row.image);
    // The shown crop changes only when the step is accepted.
    EXPECT_EQ(crop->relativeRect(), row.saved);
    crop->applyCurrentDescription();
    ui::Rect rel = crop->relativeRect();
    EXPECT_NEAR(rel.width() * row.image.width, d->cropRect().width(), 1.0);
    EXPECT_NEAR(rel.height() * row.image.height, d->cropRect().height(), 1.0);
}

const ui::Size k2000x1600 { 2000, 1600 };
const ui::Rect kMiddle { 0.25, 0.25, 0.5, 0.5 }; // (500, 400, 1000, 800) pixels
const ui::Rect kMiddlePixels { 500, 400, 1000, 800 };
const ui::Size kFree = VXAspectRatioFreeform;

// A point far left of the frame's centre, then turned a quarter towards the top: half of it.
const ui::Point kLeftOfCentre { -600, 0 };
const ui::Point kLeftAbove { -600, 600 };
const ui::Point kLeftBelow { -600, -600 };

INSTANTIATE_TEST_SUITE_P(
    Table, CropLayerDrag,
    ::testing::Values(
        // The region moves against the pointer: +30 points at 0.5 is −60 pixels.
        DragRow { "MoveAgainstThePointer", k2000x1600, kMiddle, kFree, 0, 64, { 0, 0 }, { 30, 0 }, { 440, 400, 1000, 800 }, 0, kFree },
        DragRow { "MoveStopsAtTheImageEdge", k2000x1600, kMiddle, kFree, 0, 64, { 0, 0 }, { 400, 0 }, { 0, 400, 1000, 800 }, 0, kFree },
        // The right edge +10 points grows the width by 40 pixels with the left edge fixed.
        DragRow { "RightEdgeKeepsTheLeftEdge", k2000x1600, kMiddle, kFree, 0, 8, { 0, 0 }, { 10, 0 }, { 500, 400, 1040, 800 }, 0, kFree },
        DragRow { "LeftEdgeStopsAtFiftyPixels", k2000x1600, kMiddle, kFree, 0, 32, { 0, 0 }, { 600, 0 }, { 1450, 400, 50, 800 }, 0, kFree },
        DragRow { "TopEdgeKeepsTheBottom", k2000x1600, kMiddle, kFree, 0, 4, { 0, 0 }, { 0, 10 }, { 500, 400, 1000, 840 }, 0, kFree },
        DragRow { "BottomEdgeKeepsTheTop", k2000x1600, kMiddle, kFree, 0, 16, { 0, 0 }, { 0, -10 }, { 500, 360, 1000, 840 }, 0, kFree },
        DragRow { "TopRightCornerKeepsBottomLeft", k2000x1600, kMiddle, kFree, 0, 12, { 0, 0 }, { 10, 10 }, { 500, 400, 1040, 840 }, 0, kFree },
        DragRow { "BottomLeftCornerKeepsTopRight", k2000x1600, kMiddle, kFree, 0, 48, { 0, 0 }, { -10, -10 }, { 460, 360, 1040, 840 }, 0, kFree },
        DragRow { "CornerGrowsNoFurtherThanTheImage", k2000x1600, kMiddle, kFree, 0, 12, { 0, 0 }, { 1000, 1000 }, { 500, 400, 1500, 1200 }, 0, kFree },
        // A locked ratio follows the larger change.
        DragRow { "LockedRatioFollowsTheCorner", k2000x1600, kMiddle, { 5, 4 }, 0, 12, { 0, 0 }, { 50, 0 }, { 500, 400, 1200, 960 }, 0, ui::Size(5, 4) },
        // Turning: the frame follows half of the pointer's turn about its centre.
        DragRow { "RotationHalfThePointersTurn", k2000x1600, kMiddle, kFree, 0, 34, kLeftOfCentre, kLeftAbove, { 500, 400, 1000, 800 }, kPi / 8, kFree },
        DragRow { "RotationTheOtherWayWraps", k2000x1600, kMiddle, kFree, 0, 34, kLeftOfCentre, kLeftBelow, { 500, 400, 1000, 800 }, 2 * kPi - kPi / 8, kFree },
        DragRow { "RotationBeyondFortyFiveIsDropped", k2000x1600, kMiddle, kFree, kPi / 8, 34, kLeftOfCentre, { 600, 0.001 }, { 500, 400, 1000, 800 }, kPi / 8, kFree },
        DragRow { "RotateZoneAloneDoesNothing", k2000x1600, kMiddle, kFree, 0, 2, { 0, 0 }, { 300, 300 }, { 500, 400, 1000, 800 }, 0, kFree },
        // Original and Transposed name the crop's orientation, whichever was given.
        DragRow { "OriginalOnAPortraitCropIsTransposed", k2000x1600, { 0.25, 0.25, 0.32, 0.5 }, VXAspectRatioOriginal, 0, 2, {}, {}, { 500, 400, 640, 800 }, 0, VXAspectRatioTransposed },
        DragRow { "TransposedOnALandscapeCropIsOriginal", k2000x1600, kMiddle, VXAspectRatioTransposed, 0, 2, {}, {}, kMiddlePixels, 0, VXAspectRatioOriginal },
        // Pixels: the origin rounded up and the size down, never beyond the image.
        DragRow { "RoundsOriginUpAndSizeDown", { 1001, 1001 }, { 0.1, 0.1, 0.5, 0.5 }, kFree, 0, 2, {}, {}, { 101, 101, 500, 500 }, 0, kFree }),
    [](const ::testing::TestParamInfo<DragRow>& info) { return std::string(info.param.name); });

TEST(CropLayer, NewLayerDescribesTheWholeImage)
{
    VXCropLayer crop;
    EXPECT_EQ(crop.relativeRect(), ui::Rect(0, 0, 1, 1));
    EXPECT_EQ(crop.savedRelativeRect(), ui::Rect(0, 0, 1, 1));
    EXPECT_EQ(crop.rotation(), 0);
    EXPECT_EQ(crop.aspectRatio(), VXAspectRatioFreeform);
    EXPECT_EQ(crop.guidesType(), 0u);
    EXPECT_EQ(crop.activeSide(), 0u);
}

TEST(CropLayer, UpdateSessionRectLimitsToTheMaximumSize)
{
    VXCropLayer crop;
    auto r = QRRect::rectWithCGRect({ 100, 100, 1200, 900 }, VXAspectRatioFreeform);
    crop.updateSessionRect(*r, { 2000, 1000 }, { 1000, 800 });
    EXPECT_EQ(crop.relativeRect(), ui::Rect(0.05, 0.1, 0.5, 0.8));
    crop.updateSessionRect(*r, { 2000, 1000 });
    EXPECT_EQ(crop.relativeRect(), ui::Rect(0.05, 0.1, 0.6, 0.9));
    // A locked layer takes over the rectangle's ratio; a sentinel stays.
    crop.setAspectRatio({ 3, 2 });
    crop.updateSessionRect(*QRRect::rectWithCGRect({ 0, 0, 160, 90 }, { 16, 9 }), { 2000, 1000 });
    EXPECT_EQ(crop.aspectRatio(), ui::Size(16, 9));
    crop.setAspectRatio(VXAspectRatioOriginal);
    crop.updateSessionRect(*QRRect::rectWithCGRect({ 0, 0, 160, 90 }, { 16, 9 }), { 2000, 1000 });
    EXPECT_EQ(crop.aspectRatio(), VXAspectRatioOriginal);
}

TEST(CropLayer, SessionStartsAtTheSavePointEvenAfterARefusedStep)
{
    VXCropLayer crop;
    crop.setRelativeRect({ 0.25, 0.25, 0.5, 0.5 });
    crop.setRotation(0.1);
    crop.saveRotationAndRelativeRect();
    crop.setRelativeRect({ 0, 0, 1, 1 });
    crop.setRotation(0);
    auto r = crop.sessionRectWithBounds({ 0, 0, 2000, 1600 });
    EXPECT_EQ(r->rect(), ui::Rect(500, 400, 1000, 800));
    EXPECT_DOUBLE_EQ(r->rotation(), 0.1);
}

// --- Drawing

// The frame of a 2000 × 1600 picture at 0.5 in a 1080 × 880 rotating layer, cropped to its
// middle half: (290, 240) to (790, 640) in points.
class CropLayerDrawing : public CropLayerDrag {
protected:
    gfx::Image draw(unsigned activeSide, unsigned guidesType)
    {
        original->setOBounds(ui::Rect(0, 0, 2000, 1600));
        crop->setFrame(rotating->bounds());
        crop->setRelativeRect(kMiddle);
        crop->setActiveSide(activeSide);
        crop->setGuidesType(guidesType);
        gfx::Image image(1080, 880, gfx::PixelFormat::RGBA8Premultiplied);
        gfx::GraphicsContext context(image);
        crop->drawGrid(context, *original);
        return image;
    }
    // y up, as the layer draws.
    static gfx::Color at(const gfx::Image& image, int x, int y) { return image.pixel(x, image.pixelHeight() - 1 - y); }
};

TEST_F(CropLayerDrawing, DarkensAroundTheFrameAndMarksTheActiveHandle)
{
    gfx::Image image = draw(VXCropLayer::SideRight, 0);
    EXPECT_TRUE(at(image, 100, 100).isEqual(gfx::Color(0, 0, 0, 0.75), 2.0 / 255)) << "darkened outside";
    EXPECT_EQ(at(image, 400, 300).alpha(), 0) << "clear inside";
    EXPECT_TRUE(at(image, 400, 640).isEqual(gfx::Color::whiteColor(), 2.0 / 255)) << "white frame";
    // Guides at a third and two thirds of the width (290 + 500 / 3 ≈ 456.7).
    EXPECT_GT(at(image, 457, 420).alpha(), 0.5);
    EXPECT_EQ(at(image, 477, 420).alpha(), 0);
    // The right handle is orange, the left one white.
    EXPECT_TRUE(at(image, 791, 440).isEqual(VXCropLayer::activeHandleColor(), 2.0 / 255));
    EXPECT_TRUE(at(image, 289, 440).isEqual(gfx::Color::whiteColor(), 2.0 / 255));
}

TEST_F(CropLayerDrawing, RotationZoneGreysTheFrameAndGoldenGuidesMove)
{
    gfx::Image image = draw(VXCropLayer::SideRotate, 1);
    gfx::Color frame = at(image, 400, 640);
    EXPECT_LT(frame.red(), 0.8);
    EXPECT_GT(frame.red(), 0.5);
    for (int x : { 289, 791 })
        EXPECT_TRUE(at(image, x, 440).isEqual(gfx::Color::whiteColor(), 2.0 / 255)) << "no orange handle";
    // Golden guides at 37.5 % (477.5) rather than a third.
    EXPECT_EQ(at(image, 457, 420).alpha(), 0);
    EXPECT_GT(std::max(at(image, 477, 420).alpha(), at(image, 478, 420).alpha()), 0.5);
}

TEST_F(CropLayerDrawing, TurningShowsAFortyPointGridCentredOnACell)
{
    crop->setIsAdjustingRotation(true);
    gfx::Image image = draw(VXCropLayer::SideRotate | VXCropLayer::SideLeft, 0);
    // The centre (540, 440) lies in the middle of a cell: lines 20 points either side.
    for (int x : { 500, 520, 560, 780 })
        EXPECT_GT(at(image, x, 300).alpha(), 0.5) << x;
    for (int y : { 420, 460, 260 })
        EXPECT_GT(at(image, 400, y).alpha(), 0.5) << y;
    EXPECT_EQ(at(image, 540, 430).alpha(), 0) << "no line through the centre";
    EXPECT_EQ(at(image, 457, 430).alpha(), 0) << "no guides while turning";
}

// --- Hit test and orientation

struct SideRow {
    const char* name;
    ui::Point point;
    unsigned side;
};

class CropSideHit : public ::testing::TestWithParam<SideRow> {};

TEST_P(CropSideHit, SideForPoint)
{
    EXPECT_EQ(VXCropSide::sideForPoint(GetParam().point, { 0, 0, 100, 100 }), GetParam().side);
}

INSTANTIATE_TEST_SUITE_P(Table, CropSideHit,
                         ::testing::Values(SideRow { "Inside", { 50, 50 }, 64 }, SideRow { "LeftEdge", { 5, 50 }, 32 },
                                           SideRow { "TopRightCorner", { 95, 98 }, 12 }, SideRow { "JustOutsideLeft", { -10, 50 }, 32 },
                                           SideRow { "RotateLeft", { -30, 50 }, 34 }, SideRow { "RotateBottomLeft", { -30, -30 }, 50 },
                                           SideRow { "FarAway", { 300, 50 }, 2 }),
                         [](const ::testing::TestParamInfo<SideRow>& info) { return std::string(info.param.name); });

TEST(CropSide, OrientationTurnsTheEdges)
{
    EXPECT_EQ(VXCropSide::side(34, 6), 6u);  // rotate + left -> rotate + top
    EXPECT_EQ(VXCropSide::side(40, 6), 20u); // left + right -> top + bottom
    EXPECT_EQ(VXCropSide::side(12, 3), 48u); // top right -> bottom left
    EXPECT_EQ(VXCropSide::side(32, 2), 8u);
    EXPECT_EQ(VXCropSide::side(4, 4), 16u);
    EXPECT_EQ(VXCropSide::side(64, 6), 64u);
    for (unsigned o : { 1u, 9u })
        for (unsigned s : { 2u, 12u, 34u, 64u })
            EXPECT_EQ(VXCropSide::side(s, o), s);
}

} // namespace
