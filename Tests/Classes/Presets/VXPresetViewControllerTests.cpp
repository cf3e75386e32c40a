#include "../Main/MainTestSupport.h"
#include "ReferenceImage.h"

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Presets/VXPresetCollectionView.h"
#include "Application/UserStories/Presets/VXPresetGroupSelectionController.h"
#include "Application/UserStories/Presets/VXPresetHelpers.h"
#include "Application/UserStories/Presets/VXPresetViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Service/Services/VXExportService.h"
#include "Service/Services/VXKeyEventService.h"

#include "Controls/ImageView.h"
#include "Controls/Slider.h"
#include "PropertyList.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSolvaneSliderView.h"
#include "VXSuperPopoverController.h"
#include "Window.h"

#include <cmath>

namespace {

const char* const kPhoto = "photos/DSCN0010.jpg";

// The editing window with a photo, driven as the user drives it: mouse events on the
// window, the engine and the canvas rendering for real.
class PresetStripTest : public MainWindowTest {
protected:
    void open(const std::string& photo = kPhoto)
    {
        doc = openImage(testpaths::testdata(photo));
        ASSERT_FALSE(doc->isClosed());
        auto main = mainViewOf(doc);
        ASSERT_TRUE(main);
        panel = std::dynamic_pointer_cast<VXPresetViewController>(main->presetHandler());
        ASSERT_TRUE(panel);
        preview = std::dynamic_pointer_cast<VXPreviewViewController>(main->previewHandler());
        ASSERT_TRUE(preview);
        window = windowControllerOf(doc)->window();
        ASSERT_TRUE(window);
        finishAnimations();
        ASSERT_TRUE(waitForThumbnails());
    }

    std::shared_ptr<VXImageProcessorProtocol> processor() const { return doc->imageProcessor(); }
    std::shared_ptr<VXImageLayerProtocol> layer() const { return doc->imageProcessor()->activeLayer(); }

    // Every cell on screen shows its preset's picture.
    bool thumbnailsShown() const
    {
        auto grid = panel->collectionView();
        if (!grid || grid->indexPathsForVisibleItems().empty()
            || grid->numberOfItemsInSection(0) != panel->presets().size())
            return false;
        for (const auto& path : grid->indexPathsForVisibleItems()) {
            auto cell = panel->cellAtIndex(path.item);
            auto image = cell ? cell->imageView.lock() : nullptr;
            if (!image || image->isHidden() || image->image().isEmpty()
                || cell->representedObject() != panel->presets()[path.item])
                return false;
        }
        return true;
    }

    // Until the strip shows every visible cell's picture; with `since`, only after a
    // refresh later than that count.
    bool waitForThumbnails(int since = -1)
    {
        bool shown = waitForAnimated([&] { return panel->finishedThumbnailUpdates() > since && thumbnailsShown(); });
        finishAnimations();
        return shown;
    }

    // Until the engine and the canvas have nothing left to render.
    void settle()
    {
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(waitFor([&] { return !processor()->isProcessing(); }));
            clock->advance(1.1);
        }
        EXPECT_TRUE(waitFor([&] {
            return !processor()->isProcessing() && preview->pendingBackgroundRenders() == 0
                && preview->imageView()->croppedPreview();
        }));
        finishAnimations();
    }

    static double luminance(const gfx::Color& p) { return 255 * (0.2126 * p.red() + 0.7152 * p.green() + 0.0722 * p.blue()); }

    // Brightness samples of the canvas as the window shows it.
    std::vector<double> canvasSamples()
    {
        settle();
        window->displayIfNeeded();
        gfx::Image shot = window->snapshot();
        auto canvas = preview->imageView();
        ui::Rect r = canvas->convertRectToView(canvas->bounds(), nullptr);
        const double scale = double(shot.pixelWidth()) / window->contentView()->bounds().width();
        const double height = window->contentView()->bounds().height();
        std::vector<double> samples;
        for (int y = int((height - r.maxY()) * scale) + 10; y < int((height - r.minY()) * scale) - 10; y += 4)
            for (int x = int(r.minX() * scale) + 10; x < int(r.maxX() * scale) - 10; x += 4)
                samples.push_back(luminance(shot.pixel(x, y)));
        return samples;
    }

    static double difference(const std::vector<double>& a, const std::vector<double>& b)
    {
        if (a.size() != b.size() || a.empty())
            return -1;
        double sum = 0;
        for (size_t i = 0; i < a.size(); ++i)
            sum += std::fabs(a[i] - b[i]);
        return sum / double(a.size());
    }

    static std::vector<double> samplesOf(const gfx::Image& image)
    {
        std::vector<double> samples;
        for (int y = 0; y < image.pixelHeight(); y += 5)
            for (int x = 0; x < image.pixelWidth(); x += 5)
                samples.push_back(luminance(image.pixel(x, y)));
        return samples;
    }

    // The picture File > Export writes.
    gfx::Image exported()
    {
        gfx::Image result;
        bool answered = false;
        doc->exportService()->generateImageForExport([&](const gfx::Image& image) { result = image; answered = true; },
                                                     processor()->imageSize(), 1, 8, 0, true);
        EXPECT_TRUE(waitFor([&] { return answered; }));
        return result;
    }

    static double meanLuminance(const gfx::Image& image)
    {
        double sum = 0;
        int n = 0;
        for (int y = 0; y < image.pixelHeight(); y += 5)
            for (int x = 0; x < image.pixelWidth(); x += 5) {
                sum += luminance(image.pixel(x, y));
                ++n;
            }
        return n ? sum / n : 0;
    }

    void mouse(ui::EventType type, ui::Point p, const ui::WindowPtr& target = nullptr)
    {
        auto w = target ? target : window;
        w->sendEvent(*ui::Event::mouse(type, p, w));
        base::RunLoop::main().runUntilIdle();
    }
    void click(const ui::View& v)
    {
        auto w = v.window();
        if (w)
            w->displayIfNeeded(); // a window lays out before it shows
        const ui::Point p = centerOf(v);
        mouse(ui::EventType::MouseMoved, p, w);
        mouse(ui::EventType::LeftMouseDown, p, w);
        mouse(ui::EventType::LeftMouseUp, p, w);
    }
    static ui::Point centerOf(const ui::View& v) { return v.convertPointToView(v.bounds().center(), nullptr); }

    // Drags a cell's amount slider from its knob to value, as the pointer does.
    void dragAmount(VXPresetCellController& cell, double value)
    {
        auto sliderView = cell.amountSliderView.lock();
        ASSERT_TRUE(sliderView);
        auto track = sliderView->slider();
        const ui::Rect knob = track->knobRect();
        const ui::Rect rail = track->trackRect();
        ui::Point target { rail.minX() + rail.width() * value, knob.midY() };
        for (int i = 0; i < 4 && std::fabs(track->valueForPoint(target) - value) > 1e-3; ++i)
            target.x += (value - track->valueForPoint(target)) * rail.width();
        mouse(ui::EventType::LeftMouseDown, track->convertPointToView(knob.center(), nullptr));
        for (int step = 1; step <= 4; ++step) {
            clock->advance(0.05);
            const ui::Point p { knob.midX() + (target.x - knob.midX()) * step / 4.0, knob.midY() };
            mouse(ui::EventType::LeftMouseDragged, track->convertPointToView(p, nullptr));
        }
        mouse(ui::EventType::LeftMouseUp, track->convertPointToView(target, nullptr));
    }

    // The amount button of the layers list's header.
    std::shared_ptr<VXAbstractButton> layersHeaderAmountButton() const
    {
        auto side = std::dynamic_pointer_cast<VXToolbarViewController>(mainViewOf(doc)->toolHandler());
        auto list = side ? std::dynamic_pointer_cast<VXLayerListViewController>(side->layersList) : nullptr;
        auto header = list ? std::dynamic_pointer_cast<VXLayersListHeaderController>(list->header) : nullptr;
        return header ? header->opacityButton.lock() : nullptr;
    }

    int presetIndexNamed(const std::string& name) const
    {
        for (size_t i = 0; i < panel->presets().size(); ++i)
            if (panel->presets()[i]->name() == name)
                return int(i);
        return -1;
    }

    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<VXPresetViewController> panel;
    std::shared_ptr<VXPreviewViewController> preview;
    ui::WindowPtr window;
};

std::vector<std::string> namesOf(const std::vector<std::shared_ptr<VXPresetModelProtocol>>& presets)
{
    std::vector<std::string> names;
    for (const auto& p : presets)
        names.push_back(p->name());
    return names;
}

} // namespace

TEST_F(PresetStripTest, ClickAppliesAsOneStepAmountFavouriteAndTheWindowSnapshot)
{
    open();
    ASSERT_TRUE(doc->appState()->presetsVisible());

    // The default group is the bundled one: a cell per preset, each with the photo as the
    // preset makes it.
    EXPECT_EQ(panel->presetGroupIndex(), 4);
    ASSERT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Image Enhancer", "Soft", "Vivid" }));
    std::vector<gfx::Image> thumbnails;
    for (size_t i = 0; i < 3; ++i) {
        auto cell = panel->cellAtIndex(i);
        ASSERT_TRUE(cell) << i;
        EXPECT_FALSE(cell->pushed());
        thumbnails.push_back(cell->imageView.lock()->image());
        EXPECT_EQ(thumbnails.back().pixelWidth(), 450);
        EXPECT_EQ(thumbnails.back().pixelHeight(), 300);
    }
    EXPECT_FALSE(thumbnails[0].hasSamePixels(thumbnails[1]));
    EXPECT_FALSE(thumbnails[1].hasSamePixels(thumbnails[2]));
    EXPECT_GT(meanLuminance(thumbnails[0]), meanLuminance(thumbnails[1])) << "Image Enhancer brightens, Soft does not";

    // The window with the strip, checked by eye.
    window->displayIfNeeded();
    EXPECT_TRUE(solvane_test::matchesReference(window->snapshot(), "Tests/Classes/Presets/References/presets-strip-window.png"));

    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    const auto before = canvasSamples();
    const gfx::Image unedited = exported();
    ASSERT_FALSE(unedited.isEmpty());

    // A click on "Image Enhancer" puts its three filters on the layer as one named step;
    // the canvas and the export brighten.
    click(*panel->cellAtIndex(0));
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);
    EXPECT_EQ(history->undoActionName(), "Preset Image Enhancer: Activated");
    EXPECT_EQ(layer()->presetUUID(), "basic-image-enhancer");
    EXPECT_EQ(layer()->subLayers().size(), 3u);
    EXPECT_DOUBLE_EQ(layer()->amount(), 1.0);
    EXPECT_TRUE(panel->cellAtIndex(0)->pushed());
    EXPECT_FALSE(panel->cellAtIndex(1)->pushed());
    const auto applied = canvasSamples();
    const double canvasChange = difference(applied, before);
    EXPECT_GT(canvasChange, 2) << "the canvas shows the preset";
    const gfx::Image full = exported();
    const double exportChange = difference(samplesOf(full), samplesOf(unedited));
    EXPECT_GT(exportChange, 2) << "the export carries the preset";
    EXPECT_GT(meanLuminance(full), meanLuminance(unedited)) << "Image Enhancer brightens";

    // Clicking it again changes nothing.
    click(*panel->cellAtIndex(0));
    EXPECT_EQ(history->currentLevelOfHistory(), level + 1);

    // Undo from the top bar: back to the unedited picture in one step, and the strip
    // marks nothing.
    auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
    ASSERT_TRUE(topbar);
    click(*topbar->undoButton());
    EXPECT_EQ(history->currentLevelOfHistory(), level);
    EXPECT_TRUE(layer()->subLayers().empty());
    EXPECT_TRUE(exported().hasSamePixels(unedited));
    EXPECT_LT(difference(canvasSamples(), before), 0.5);
    ASSERT_TRUE(waitForThumbnails());
    EXPECT_FALSE(panel->selectedPresetUUID());
    EXPECT_FALSE(panel->cellAtIndex(0)->pushed());

    // Apply again and drag its amount to 50 %: the picture lands half way.
    click(*panel->cellAtIndex(0));
    ASSERT_EQ(layer()->presetUUID(), "basic-image-enhancer");
    auto cell = panel->cellAtIndex(0);
    ASSERT_TRUE(cell && cell->pushed());
    ASSERT_NO_FATAL_FAILURE(dragAmount(*cell, 0.5));
    EXPECT_NEAR(layer()->amount(), 0.5, 0.01);
    EXPECT_NEAR(panel->presets()[0]->amount(), 0.5, 0.01);
    const auto half = canvasSamples();
    EXPECT_NEAR(difference(half, before), canvasChange / 2, canvasChange / 4);
    const gfx::Image halfExport = exported();
    EXPECT_NEAR(difference(samplesOf(halfExport), samplesOf(unedited)), exportChange / 2, exportChange / 4);

    // Mark "Soft" a favourite with its star, then choose Favorite in the group chooser:
    // the strip shows it alone.
    const int soft = presetIndexNamed("Soft");
    ASSERT_GE(soft, 0);
    auto softCell = panel->cellAtIndex(size_t(soft));
    ASSERT_TRUE(softCell);
    auto star = softCell->favoriteButton.lock();
    mouse(ui::EventType::MouseMoved, centerOf(*softCell));
    finishAnimations();
    click(*star);
    EXPECT_TRUE(softCell->isFavorite());
    EXPECT_TRUE(VXPresetService::extractPresetWithUUID("basic-soft")->isFavorite());

    click(*panel->groupButton.lock());
    auto popover = panel->presetGroupsPopoverController();
    ASSERT_TRUE(popover && popover->isShown());
    finishAnimations();
    click(*panel->presetGroupSelectionController()->favoritePresetsButton.lock());
    EXPECT_FALSE(panel->presetGroupsPopoverController());
    EXPECT_EQ(panel->presetGroupIndex(), VXPresetGroupSelectionController::kFavoriteIndex);
    EXPECT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Soft" }));
    ASSERT_TRUE(waitForThumbnails());
    EXPECT_TRUE(panel->cellAtIndex(0)->isFavorite());
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(VXPresetGroupSelectionController::kSelectedIndexDefaultsKey),
              VXPresetGroupSelectionController::kFavoriteIndex);
}

TEST_F(PresetStripTest, GetMoreOpensThePacksPageAndKeepsTheShownGroup)
{
    std::vector<std::string> opened;
    QWCommon::setLinkOpener([&](const std::string& url) { opened.push_back(url); });
    open();
    const auto shown = namesOf(panel->presets());
    click(*panel->groupButton.lock());
    ASSERT_TRUE(panel->presetGroupsPopoverController());
    finishAnimations();
    auto tiles = panel->presetGroupSelectionController()->groupButtons();
    ASSERT_FALSE(tiles.empty());
    click(*tiles.back());
    QWCommon::setLinkOpener({});
    EXPECT_EQ(opened, (std::vector<std::string> { VXPresetViewController::kPresetPacksPageAddress }));
    EXPECT_EQ(panel->presetGroupIndex(), 4);
    EXPECT_EQ(namesOf(panel->presets()), shown);
    EXPECT_FALSE(panel->presetGroupsPopoverController());
}

TEST_F(PresetStripTest, UnmarkingAFavouriteLeavesTheFavoriteGroupAtOnceButStaysElsewhere)
{
    VXPresetService::setFavorite(true, "basic-vivid");
    VXPresetService::setFavorite(true, "basic-soft");
    base::UserDefaults::standard().setInteger(VXPresetGroupSelectionController::kFavoriteIndex,
                                              VXPresetGroupSelectionController::kSelectedIndexDefaultsKey);
    open();
    ASSERT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Soft", "Vivid" }));
    auto unmark = [&](size_t index) {
        auto cell = panel->cellAtIndex(index);
        ASSERT_TRUE(cell);
        mouse(ui::EventType::MouseMoved, centerOf(*cell));
        finishAnimations();
        click(*cell->favoriteButton.lock());
    };
    unmark(1);
    EXPECT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Soft" }));
    EXPECT_FALSE(VXPresetService::extractPresetWithUUID("basic-vivid")->isFavorite());
    ASSERT_TRUE(waitForThumbnails());
    EXPECT_TRUE(panel->cellAtIndex(0)->isFavorite()) << "the remaining cell keeps its star";

    panel->setPresetGroupIndex(0);
    ASSERT_TRUE(waitForThumbnails());
    const int soft = presetIndexNamed("Soft");
    ASSERT_GE(soft, 0);
    const size_t count = panel->presets().size();
    unmark(size_t(soft));
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(panel->presets().size(), count);
    EXPECT_FALSE(panel->cellAtIndex(size_t(soft))->isFavorite());
    EXPECT_FALSE(VXPresetService::extractPresetWithUUID("basic-soft")->isFavorite());

    // With no favourite left the Favorite group says so instead of an empty strip.
    panel->setPresetGroupIndex(VXPresetGroupSelectionController::kFavoriteIndex);
    EXPECT_TRUE(panel->presets().empty());
    auto text = panel->alertTextField.lock();
    ASSERT_TRUE(text);
    EXPECT_FALSE(text->isHidden());
    EXPECT_EQ(text->stringValue(), "You have no favorite presets");
}

TEST_F(PresetStripTest, TheMarkFollowsTheActiveLayerAndInstallsByOthers)
{
    open();
    auto base = layer();
    // A preset put on the layer by someone else is marked, and marking it leaves the
    // layer's amount alone.
    base->setAmount(0.6);
    auto vivid = VXPresetService::extractPresetWithUUID("basic-vivid");
    ASSERT_TRUE(vivid);
    VXPresetHelpers::installLayersCreatedWithPreset(vivid, processor());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(panel->selectedPresetUUID().value_or(""), "basic-vivid");
    const int index = presetIndexNamed("Vivid");
    ASSERT_GE(index, 0);
    EXPECT_TRUE(panel->cellAtIndex(size_t(index))->pushed());
    EXPECT_DOUBLE_EQ(base->amount(), 0.6);

    // A new layer without a preset clears the mark; going back marks the preset again,
    // selected in the strip, with the layer's amount untouched.
    auto added = processor()->createLayer();
    int updates = panel->finishedThumbnailUpdates();
    processor()->setActiveLayer(added);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(panel->selectedPresetUUID());
    EXPECT_FALSE(panel->cellAtIndex(size_t(index))->pushed());
    ASSERT_TRUE(waitForThumbnails(updates));
    EXPECT_TRUE(panel->collectionView()->selectionIndexPaths().empty());

    updates = panel->finishedThumbnailUpdates();
    processor()->setActiveLayer(base);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(panel->selectedPresetUUID().value_or(""), "basic-vivid");
    ASSERT_TRUE(waitForThumbnails(updates));
    EXPECT_TRUE(panel->cellAtIndex(size_t(index))->pushed());
    ASSERT_EQ(panel->collectionView()->selectionIndexPaths().size(), 1u);
    EXPECT_EQ(panel->collectionView()->selectionIndexPaths().begin()->item, size_t(index));
    EXPECT_DOUBLE_EQ(base->amount(), 0.6);
}

namespace {

base::Value packWithOnePreset(const std::string& identifier)
{
    base::Value value = base::Value::Dictionary();
    value.set("Value", 0.5);
    base::Value params = base::Value::Dictionary();
    params.set("Exposure", value);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", params);
    base::Value entry = base::Value::Dictionary();
    entry.set("Identifier", "KAVOExposureEffect");
    entry.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { entry });
    base::Value file = base::Value::Dictionary();
    file.set("FormatVersion", int64_t(1));
    file.set("UUID", identifier + "-look");
    file.set("Name", identifier + " Look");
    file.set("Amount", 1.0);
    file.set("Preset", preset);
    base::Value pack = base::Value::Dictionary();
    pack.set("FormatVersion", int64_t(1));
    pack.set("Identifier", identifier);
    pack.set("Name", identifier);
    pack.set("Presets", base::Value::Array { file });
    return pack;
}

} // namespace

namespace {

struct StartGroupRow {
    const char* name;
    std::optional<int64_t> stored;
    int64_t expected;
    std::vector<std::string> packs = {};
    std::string label = {};
};

class PresetStartGroupTest : public PresetStripTest, public ::testing::WithParamInterface<StartGroupRow> { };

} // namespace

TEST_P(PresetStartGroupTest, TheFirstGroupShownAndRemembered)
{
    const auto& row = GetParam();
    if (row.stored)
        base::UserDefaults::standard().setInteger(*row.stored, VXPresetGroupSelectionController::kSelectedIndexDefaultsKey);
    for (const auto& identifier : row.packs) {
        const std::string file = root + "/" + identifier + ".vxsolpack";
        ASSERT_TRUE(base::PropertyList::writeFile(packWithOnePreset(identifier), file, base::PropertyList::Format::XML));
        ASSERT_TRUE(VXPresetService::processPresetPackWithURL(file));
    }
    doc = openImage(writePNG(120, 80, "photo.png"));
    ASSERT_FALSE(doc->isClosed());
    panel = std::dynamic_pointer_cast<VXPresetViewController>(mainViewOf(doc)->presetHandler());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->presetGroupIndex(), row.expected);
    if (!row.label.empty()) {
        EXPECT_EQ(panel->groupLabel.lock()->stringValue(), row.label);
    }
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(VXPresetGroupSelectionController::kSelectedIndexDefaultsKey),
              row.expected);
}

INSTANTIATE_TEST_SUITE_P(Rows, PresetStartGroupTest,
                         ::testing::Values(StartGroupRow { "NothingStoredShowsTheFirstPackGroup", std::nullopt, 4 },
                                           StartGroupRow { "StoredUserGroup", 1, 1 },
                                           StartGroupRow { "StoredGroupPastTheLastFallsBack", 9, 4 },
                                           StartGroupRow { "StoredGetMoreFallsBack", 3, 4 },
                                           StartGroupRow { "PacksInstalledStillShowTheBuiltInGroup", std::nullopt, 4,
                                                           { "Alpha", "Zulu" }, "Basic" }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PresetStripTest, DeletingAnEarlierPackKeepsTheShownPackOnScreen)
{
    for (const char* identifier : { "Alpha", "Beta" }) {
        const std::string file = root + "/" + identifier + ".vxsolpack";
        ASSERT_TRUE(base::PropertyList::writeFile(packWithOnePreset(identifier), file, base::PropertyList::Format::XML));
        ASSERT_TRUE(VXPresetService::processPresetPackWithURL(file));
    }
    open();
    auto chooser = panel->presetGroupSelectionController();
    ASSERT_EQ(chooser->groupsWithoutCustom().size(), 3u);
    const int64_t betaIndex = 4 + 2;
    ASSERT_EQ(chooser->groupsWithoutCustom()[2]->name(), "Beta");
    panel->setPresetGroupIndex(betaIndex);
    ASSERT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Beta Look" }));

    // Remove "Alpha" from its tile's badge in the chooser and say Yes.
    alertAnswer = 0; // the first button, "Yes"
    click(*panel->groupButton.lock());
    ASSERT_TRUE(panel->presetGroupsPopoverController());
    finishAnimations();
    auto alpha = chooser->groupButtons()[1];
    ASSERT_TRUE(alpha->window());
    alpha->window()->displayIfNeeded();
    mouse(ui::EventType::MouseMoved, centerOf(*alpha), alpha->window());
    ASSERT_TRUE(alpha->deleteGroupButton && !alpha->deleteGroupButton->isHidden());
    click(*alpha->deleteGroupButton);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty() && !panel->presetGroupsPopoverController(); }, 10));
    EXPECT_EQ(alerts.back().message, "Are you sure you want to remove 'Alpha'?");
    EXPECT_EQ(panel->presetGroupIndex(), betaIndex - 1);
    EXPECT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Beta Look" }));
    EXPECT_EQ(chooser->groupsWithoutCustom().size(), 2u);
    EXPECT_EQ(base::UserDefaults::standard().integerForKey(VXPresetGroupSelectionController::kSelectedIndexDefaultsKey),
              betaIndex - 1);
}

TEST_F(PresetStripTest, APackWithoutPicturesShowsItsNameOnTheGroupButton)
{
    const std::string file = root + "/Plain.vxsolpack";
    ASSERT_TRUE(base::PropertyList::writeFile(packWithOnePreset("Plain"), file, base::PropertyList::Format::XML));
    ASSERT_TRUE(VXPresetService::processPresetPackWithURL(file));
    open();
    auto chooser = panel->presetGroupSelectionController();
    ASSERT_EQ(chooser->groupsWithoutCustom().size(), 2u);
    ASSERT_EQ(chooser->groupsWithoutCustom()[1]->name(), "Plain");
    auto button = panel->groupButton.lock();
    panel->setPresetGroupIndex(4 + 1);
    EXPECT_EQ(button->title(), "Plain");
    EXPECT_FALSE(button->image().isEmpty());
    // The built-in groups show their pictures alone.
    panel->setPresetGroupIndex(1);
    EXPECT_EQ(button->title(), "");

    // A pack installed while the window is open is the group shown, wherever it is listed.
    const std::string later = root + "/Later.vxsolpack";
    ASSERT_TRUE(base::PropertyList::writeFile(packWithOnePreset("Later"), later, base::PropertyList::Format::XML));
    ASSERT_TRUE(VXPresetService::processPresetPackWithURL(later));
    finishAnimations();
    ASSERT_EQ(chooser->groupsWithoutCustom().size(), 3u);
    ASSERT_EQ(chooser->groupsWithoutCustom()[1]->name(), "Later");
    EXPECT_EQ(panel->presetGroupIndex(), 4 + 1);
    EXPECT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Later Look" }));
}

TEST_F(PresetStripTest, UpdateWithCurrentSettingsRewritesTheUserPresetAndItsThumbnail)
{
    open();
    auto vivid = VXPresetService::extractPresetWithUUID("basic-vivid");
    VXPresetHelpers::installLayersCreatedWithPreset(vivid, processor());
    const std::string uuid = VXPresetHelpers::createPresetNamed("Mine", layer());
    ASSERT_FALSE(uuid.empty());
    base::RunLoop::main().runUntilIdle();
    panel->setPresetGroupIndex(VXPresetGroupSelectionController::kUserIndex);
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_EQ(namesOf(panel->presets()), (std::vector<std::string> { "Mine" }));
    auto cell = panel->cellAtIndex(0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->pushed()) << "the layer carries the new preset";
    const gfx::Image oldThumbnail = cell->imageView.lock()->image();

    // The user changes a filter, then picks "Update with current settings" and says OK.
    auto contrast = layer()->subLayers().front()->effects().front();
    auto parameter = contrast->parameterWithIdentifier("Contrast");
    ASSERT_TRUE(parameter);
    parameter->setValue(-60);
    base::RunLoop::main().runUntilIdle();
    ui::MenuItem update("Update with current settings");
    update.setTag(VXPresetCellController::Update);
    cell->itemSelected(update);
    base::RunLoop::main().runUntilIdle();

    auto stored = VXPresetService::extractPresetWithUUID(uuid);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->layersInfo(), layer()->serialize());
    EXPECT_EQ(layer()->presetUUID(), uuid);
    EXPECT_TRUE(cell->pushed());
    ASSERT_TRUE(waitForThumbnails());
    ASSERT_TRUE(waitFor([&] { return !panel->cellAtIndex(0)->imageView.lock()->image().hasSamePixels(oldThumbnail); }, 20));
}

TEST_F(PresetStripTest, ArrowKeysApplyTheNeighbouringPreset)
{
    open();
    auto history = doc->historyManager();
    const int level = history->currentLevelOfHistory();
    auto arrow = [&](bool left) {
        base::Value info = base::Value::Dictionary();
        info.set(kVXNotificationUserInfo, left);
        base::NotificationCenter::defaultCenter().post(VXKeyLeftOrRightArrowDidPressNotification, doc->appState(), info);
        base::RunLoop::main().runUntilIdle();
    };
    arrow(false);
    EXPECT_EQ(layer()->presetUUID(), "basic-image-enhancer");
    arrow(false);
    EXPECT_EQ(layer()->presetUUID(), "basic-soft");
    EXPECT_EQ(history->undoActionName(), "Preset Soft: Activated");
    arrow(true);
    EXPECT_EQ(layer()->presetUUID(), "basic-image-enhancer");
    arrow(true); // already the first: nothing more
    EXPECT_EQ(history->currentLevelOfHistory(), level + 3);
    EXPECT_TRUE(panel->cellAtIndex(0)->pushed());
    EXPECT_FALSE(panel->cellAtIndex(1)->pushed());
}

TEST_F(PresetStripTest, TheLayersHeaderShowsTheLayersAmountThroughUndoAndRedo)
{
    open();
    auto amount = layersHeaderAmountButton();
    ASSERT_TRUE(amount);
    auto history = doc->historyManager();
    auto topbar = std::dynamic_pointer_cast<VXTopbarViewController>(windowControllerOf(doc)->topbarController());
    ASSERT_TRUE(topbar);

    click(*panel->cellAtIndex(0));
    ASSERT_EQ(layer()->presetUUID(), "basic-image-enhancer");
    EXPECT_EQ(amount->title(), "100%");
    const int applied = history->currentLevelOfHistory();
    const auto full = canvasSamples();

    dragAmount(*panel->cellAtIndex(0), 0.56);
    ASSERT_NEAR(layer()->amount(), 0.56, 0.01);
    EXPECT_EQ(amount->title(), "56%");
    EXPECT_EQ(history->currentLevelOfHistory(), applied + 1);

    // Undo from the top bar: the layer, the canvas and the header are back at full amount.
    click(*topbar->undoButton());
    EXPECT_EQ(history->currentLevelOfHistory(), applied);
    EXPECT_DOUBLE_EQ(layer()->amount(), 1.0);
    EXPECT_LT(difference(canvasSamples(), full), 0.5);
    EXPECT_DOUBLE_EQ(layer()->amount(), 1.0);
    EXPECT_EQ(amount->title(), "100%");
    auto slider = panel->cellAtIndex(0)->amountSliderView.lock();
    EXPECT_NEAR(slider->slider()->doubleValue(), 1.0, 1e-6);

    // Redo brings the 56 % back everywhere.
    click(*topbar->redoButton());
    EXPECT_NEAR(layer()->amount(), 0.56, 0.01);
    EXPECT_EQ(amount->title(), "56%");
}

TEST_F(PresetStripTest, TheGroupChoosersCloseButtonClosesItOnTheShownGroup)
{
    open();
    const int64_t group = panel->presetGroupIndex();
    click(*panel->groupButton.lock());
    ASSERT_TRUE(panel->presetGroupsPopoverController() && panel->presetGroupsPopoverController()->isShown());
    finishAnimations();
    auto close = panel->presetGroupSelectionController()->closeButton.lock();
    ASSERT_TRUE(close && close->window());
    click(*close);
    EXPECT_FALSE(panel->presetGroupsPopoverController());
    EXPECT_EQ(panel->presetGroupIndex(), group);
}
