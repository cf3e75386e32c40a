#include "../Histogram/PanelTestDocument.h"

#include "Application/UserStories/Toolbar/Curves/VXCurveEffectViewController.h"
#include "Application/UserStories/Toolbar/Curves/VXCurveView.h"
#include "Application/UserStories/Toolbar/Curves/VXToneCurve.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramView.h"

#include "Controls/SegmentedControl.h"
#include "TestPaths.h"
#include "VXCoreNotifications.h"
#include "VXIPEffectsProvider.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace paneltest;

namespace {

base::Value storedList(std::initializer_list<double> values)
{
    base::Value::Array list;
    for (double v : values)
        list.push_back(v);
    return list;
}

class VXCurveEffectViewControllerTest : public PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        doc = std::make_shared<Document>();
        doc->processor = processorWith(gradient());
        ASSERT_TRUE(doc->processor);
        doc->thumbnail = VXImage::create(gradient());
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOCurveEffect", false);
        ASSERT_TRUE(filter);
        doc->processor->activeLayer()->addLayer(filter);
        effect = filter->effects().front();
        panel = std::make_shared<VXCurveEffectViewController>();
        panel->setDocument(doc);
        panel->setEffect(effect);
        window->contentView()->addSubview(panel->contentView());
        curveView = panel->curveView.lock();
        histogram = panel->histogramView.lock();
        ASSERT_TRUE(curveView && histogram);
    }

    ui::Point at(double rx, double ry) const
    {
        return curveView->convertPointToView(VXCurveView::convertRelativePointToRect({ rx, ry }, VXCurveView::curveBounds()), nullptr);
    }
    void mouse(ui::EventType type, ui::Point p) { window->sendEvent(*ui::Event::mouse(type, p, window)); }
    void chooseSegment(int segment)
    {
        auto segments = panel->segmentedControl.lock();
        click(*segments, segments->rectForSegment(segment).center());
    }

    std::shared_ptr<Document> doc;
    std::shared_ptr<VXImageEffectProtocol> effect;
    std::shared_ptr<VXCurveEffectViewController> panel;
    std::shared_ptr<VXCurveView> curveView;
    std::shared_ptr<VXHistogramView> histogram;
};

} // namespace

TEST_F(VXCurveEffectViewControllerTest, EffectWithoutCurveDataShowsFourIdentityCurvesOverTheLuminance)
{
    ASSERT_EQ(panel->curves().size(), 4u);
    for (const auto& curve : panel->curves())
        EXPECT_TRUE(curve->isIdentical());
    EXPECT_EQ(panel->sourceCurveIndex(), 0);
    EXPECT_EQ(histogram->type(), VXHistogramView::Luminance);
    EXPECT_TRUE(histogram->curveHistogram());
    EXPECT_EQ(curveView->curveColor(), gfx::Color::whiteColor());
    EXPECT_EQ(panel->preferredContentSize(), ui::Size(293, 285));
}

TEST_F(VXCurveEffectViewControllerTest, ChoosingGreenShowsItsCurveChannelAndTheOthersThinly)
{
    chooseSegment(2);
    EXPECT_EQ(panel->sourceCurveIndex(), 2);
    EXPECT_EQ(curveView->curveColor(), gfx::Color(0, 1, 0, 1));
    EXPECT_EQ(histogram->type(), VXHistogramView::Green);
    ASSERT_EQ(curveView->additionalCurves().size(), 3u);
    EXPECT_EQ(curveView->additionalCurves()[1], panel->curves()[1]);
    EXPECT_EQ(curveView->additionalCurvesColors(),
              (std::vector<gfx::Color> { gfx::Color::whiteColor(), gfx::Color(1, 0, 0, 1), gfx::Color(0, 0, 1, 1) }));
    EXPECT_EQ(curveView->toneCurve(), panel->curves()[2]);
}

TEST_F(VXCurveEffectViewControllerTest, DragWritesTheWholeListEveryStepAndTheRenderFollowsTheModel)
{
    auto rgb = effect->parameters()[0];
    std::vector<base::Value> written;
    auto token = base::NotificationCenter::defaultCenter().addObserver(VXEffectPramaDidChangeOptionalData, rgb,
        [&](const base::Notification&) { written.push_back(rgb->optionalData()); });

    mouse(ui::EventType::LeftMouseDown, at(0.25, 0.25));
    mouse(ui::EventType::LeftMouseDragged, at(0.25, 0.4));
    mouse(ui::EventType::LeftMouseDragged, at(0.26, 0.5));
    mouse(ui::EventType::LeftMouseUp, at(0.26, 0.5));

    ASSERT_GE(written.size(), 4u);
    for (const auto& list : written) {
        ASSERT_EQ(list.count(), 7u); // power and three points, every time
        for (const auto& element : list.asArray())
            EXPECT_TRUE(element.isDouble());
    }
    EXPECT_EQ(rgb->optionalDataType(), VXToneCurve::kStoredListType);
    EXPECT_NEAR(written.back().at(4).asDouble(), 0.5, 0.003);
    // The panel holds the stored values again, read at single precision.
    auto shown = panel->curves()[0];
    EXPECT_FALSE(shown->isEdited());
    EXPECT_EQ(curveView->knots()[1].y, double(float(written.back().at(4).asDouble())));
    // The other parameters were not written.
    EXPECT_TRUE(panel->curves()[1]->isIdentical());

    // The engine renders the gradient through the same curve the editor draws.
    gfx::Image out = renderNow(*doc->processor);
    auto table = shown->tableWithNumberOfElements(1023);
    ASSERT_EQ(out.pixelWidth(), 256);
    for (int x = 0; x < 256; ++x) {
        double e = x / 255.0 * 1023;
        int i = std::min(int(e), 1022);
        double expected = (*table)[i] + ((*table)[i + 1] - (*table)[i]) * (e - i);
        ASSERT_NEAR(out.pixel(x, 20).red(), expected, 2.5 / 255) << "column " << x;
    }
}

TEST_F(VXCurveEffectViewControllerTest, StoredChangesFromElsewhereAreShown)
{
    // The edited curve: the editor shows the announced one.
    effect->parameters()[0]->setOptionalData(storedList({ 0.6, 0, 0, 0.5, 0.8, 1, 1 }), 1);
    ASSERT_EQ(curveView->knots().size(), 3u);
    EXPECT_EQ(curveView->knots()[1], (gfx::Point { 0.5, double(0.8f) }));
    EXPECT_EQ(curveView->power(), double(0.6f));

    // Another curve: only its thin curve changes.
    effect->parameters()[1]->setOptionalData(storedList({ 0.5, 0, 0.2, 1, 1 }), 1);
    EXPECT_EQ(curveView->knots().size(), 3u);
    EXPECT_EQ(curveView->additionalCurves()[0]->controlPoints()[0], (gfx::Point { 0, double(0.2f) }));
    EXPECT_FALSE(curveView->additionalCurves()[0]->isIdentical());
}

TEST_F(VXCurveEffectViewControllerTest, ResetReturnsToRGBAndTheDefaultCurves)
{
    chooseSegment(3);
    effect->parameters()[3]->setOptionalData(storedList({ 0.5, 0, 0.3, 1, 0.7 }), 1);
    EXPECT_FALSE(panel->curves()[3]->isIdentical());
    effect->resetParams();
    EXPECT_EQ(panel->sourceCurveIndex(), 0);
    EXPECT_EQ(panel->segmentedControl.lock()->selectedSegment(), 0);
    EXPECT_EQ(histogram->type(), VXHistogramView::Luminance);
    EXPECT_TRUE(panel->curves()[3]->isIdentical());
}

TEST_F(VXCurveEffectViewControllerTest, NewThumbnailReplacesTheHistogramPictureAtOnce)
{
    auto next = VXImage::create(gradient(64, 64));
    doc->setProcessedThumbnail(next);
    EXPECT_EQ(histogram->image(), next);
}

// The panel over a photograph's histogram, with an S-shaped RGB curve, a red curve behind it
// and the green channel selected, compared with a reference checked by eye.
TEST_F(VXCurveEffectViewControllerTest, SnapshotOverAPhotosHistogram)
{
    auto photo = VXKavoProcessor::initWithURL(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_TRUE(photo);
    doc->setProcessedThumbnail(photo->originalImage());
    effect->parameters()[0]->setOptionalData(storedList({ 0.5, 0, 0.05, 0.25, 0.15, 0.75, 0.9, 1, 0.95 }), 1);
    effect->parameters()[1]->setOptionalData(storedList({ 0.6, 0, 0, 0.5, 0.6, 1, 1 }), 1);
    chooseSegment(2);
    effect->parameters()[2]->setOptionalData(storedList({ 0.5, 0.1, 0, 0.4, 0.3, 1, 1 }), 1);
    base::RunLoop::main().advance(0.2);
    ASSERT_TRUE(histogram->histogramImage());

    gfx::Image shot = window->snapshot();
    const ui::Rect frame = panel->contentView()->frame();
    gfx::Image panelShot = shot.cropped({ int(frame.origin.x), int(shot.pixelHeight() - frame.maxY()), int(frame.size.width),
                                          int(frame.size.height) });
    const std::string reference = testpaths::source("Tests/Classes/Toolbar/Curves/References/curves-panel.png");
    if (std::getenv("SOLVANE_UPDATE_REFERENCES")) {
        ASSERT_TRUE(panelShot.writePNG(reference));
    }
    gfx::Image expected = gfx::Image::readPNG(reference);
    ASSERT_FALSE(expected.isEmpty()) << "missing " << reference;
    ASSERT_EQ(expected.pixelWidth(), panelShot.pixelWidth());
    ASSERT_EQ(expected.pixelHeight(), panelShot.pixelHeight());
    int differing = 0;
    for (int y = 0; y < expected.pixelHeight(); ++y)
        for (int x = 0; x < expected.pixelWidth(); ++x)
            differing += panelShot.pixel(x, y).isEqual(expected.pixel(x, y), 4.0 / 255) ? 0 : 1;
    // Text edges may differ a little between font builds; everything else must match.
    EXPECT_LT(differing, expected.pixelWidth() * expected.pixelHeight() / 100);
}
