#include "ProcessorTestFixture.h"

#include "Clock.h"
#include "FileManager.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "Task.h"
#include "UUID.h"
#include "VXLayerMask.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iostream>
#include <poll.h>
#include <unistd.h>

namespace {

// A processor with a history manager whose folders live in the test's private folder.
class HistoryTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
    }
    void TearDown() override
    {
        base::Clock::setShared(nullptr);
        VXHistoryManager::setHistoryRootDirectory({});
        ProcessorTest::TearDown();
    }

    std::shared_ptr<VXKavoProcessor> loadWithHistory()
    {
        auto p = loadSynthetic(60, 40);
        p->setHistoryManager(std::make_shared<VXHistoryManager>());
        // A filter to edit, as the starting state.
        p->historyManager()->setDisableHistoryRegistration(true);
        addFilter(*p, "KAVOExposureEffect");
        p->historyManager()->setDisableHistoryRegistration(false);
        p->historyManager()->restoreHistory();
        return p;
    }

    static std::shared_ptr<VXImageLayerProtocol> firstFilter(VXKavoProcessor& p)
    {
        return p.layers()[0]->subLayers().at(0);
    }

    // The first filter's exposure set to 1.2 as one step, then one stroke of its mask through
    // `points`: the filter.
    static std::shared_ptr<VXImageLayerProtocol> exposeAndPaint(VXKavoProcessor& p, const std::vector<gfx::Point>& points)
    {
        auto filter = firstFilter(p);
        filter->effects()[0]->parameterWithIdentifier("Exposure")->setValue(1.2);
        p.historyManager()->endCoalescing();
        auto mask = filter->mask();
        mask->beginStroke();
        for (const gfx::Point& point : points)
            mask->updateAtRelativePoint(point, 0.25, 80, 60);
        mask->endStroke();
        return filter;
    }

    gfx::Image render(VXKavoProcessor& p) { return renderNow(p, {}, { 60, 40 }); }
};

struct Edit {
    const char* name;
    std::function<void(VXKavoProcessor&)> apply;
};

std::vector<Edit> edits()
{
    auto filter = [](VXKavoProcessor& p) { return p.layers()[0]->subLayers().at(0); };
    return {
        { "parameter", [=](VXKavoProcessor& p) { filter(p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(1.5); } },
        { "amount", [=](VXKavoProcessor& p) {
             filter(p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(1.0);
             p.historyManager()->endCoalescing();
             filter(p)->setAmount(0.3);
         } },
        { "blend mode", [=](VXKavoProcessor& p) {
             filter(p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(1.0);
             filter(p)->setBlendMode(VXBlendMode::blendModeWithIdentifier("Multiply"));
         } },
        { "layer add", [](VXKavoProcessor& p) {
             auto layer = p.createLayer();
             p.setActiveLayer(layer);
             auto f = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOContrastEffect", false);
             layer->addLayer(f);
         } },
        { "layer remove", [](VXKavoProcessor& p) { p.removeLayer(p.layers()[0]); } },
        { "layer move", [](VXKavoProcessor& p) {
             p.historyManager()->setDisableHistoryRegistration(true);
             auto layer = p.createLayer();
             layer->addLayer(VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOSaturationEffect", false));
             layer->subLayers()[0]->effects()[0]->parameters()[0]->setValue(-80);
             p.historyManager()->setDisableHistoryRegistration(false);
             p.historyManager()->saveCurrentSatateIfNeaded();
             p.moveLayer(layer, 0);
         } },
        { "mask stroke", [=](VXKavoProcessor& p) {
             filter(p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(2.0);
             auto mask = filter(p)->mask();
             mask->beginStroke();
             mask->updateAtRelativePoint({ 0.2, 0.5 }, 0.2, 100, 50);
             mask->updateAtRelativePoint({ 0.5, 0.5 }, 0.2, 100, 50);
             mask->endStroke();
         } },
        { "gradient", [=](VXKavoProcessor& p) {
             filter(p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(2.0);
             auto mask = filter(p)->mask();
             mask->generateGradientWithBlend(0.3, { 0.5, 0.5 }, 0.0, true, false);
             mask->applyGradient();
         } },
        { "crop", [](VXKavoProcessor& p) {
             auto crop = VXNCropDescription::descriptionForImageSize(p.canvasSize());
             crop->setCropRect({ 10, 5, 30, 20 });
             crop->setRotation(0.1);
             p.setCropDescription(crop);
         } },
        { "rotate", [](VXKavoProcessor& p) { p.rotateFlip(1); } },
    };
}

} // namespace

TEST_F(HistoryTest, UndoAndRedoRestoreWholeStatesForEveryKindOfEdit)
{
    for (const auto& edit : edits()) {
        SCOPED_TRACE(edit.name);
        auto p = loadWithHistory();
        auto history = p->historyManager();
        firstFilter(*p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.5);
        history->endCoalescing();
        const base::Value before = p->stateDictionary();
        const gfx::Image beforeImage = render(*p);
        const gfx::Size beforeSize = p->imageSize();
        const int levelBefore = history->currentLevelOfHistory();

        edit.apply(*p);
        history->saveCurrentSatateIfNeaded();
        const base::Value after = p->stateDictionary();
        const gfx::Image afterImage = render(*p);
        ASSERT_FALSE(after == before);
        ASSERT_GT(history->currentLevelOfHistory(), levelBefore);
        EXPECT_TRUE(history->canUndo());

        while (history->currentLevelOfHistory() > levelBefore)
            ASSERT_TRUE(history->undo());
        EXPECT_TRUE(p->stateDictionary() == before);
        EXPECT_EQ(p->imageSize(), beforeSize);
        EXPECT_LT(enginetest::meanDifference(render(*p), beforeImage), 0.01);
        EXPECT_TRUE(history->canRedo());

        while (history->canRedo())
            ASSERT_TRUE(history->redo());
        EXPECT_TRUE(p->stateDictionary() == after);
        EXPECT_LT(enginetest::meanDifference(render(*p), afterImage), 0.01);
        // Restored objects are live: editing after a redo records again.
        history->undo();
        p->rotateFlip(2);
        EXPECT_FALSE(history->canRedo());
    }
}

// Undo and redo of value changes keep the filter's parameters and change their values in
// place, announced as parameter changes: a slider bound to a parameter follows the undo, and
// the next drag on it edits the picture at once (not a parameter the picture no longer
// holds, lost until the panel is rebuilt). Undo of anything else builds the layers anew.
TEST_F(HistoryTest, UndoOfValueChangesKeepsTheParametersTheControlsAreBoundTo)
{
    auto p = loadWithHistory();
    auto history = p->historyManager();
    auto filter = firstFilter(*p);
    auto exposure = filter->effects()[0]->parameterWithIdentifier("Exposure");
    const double start = exposure->value();
    const gfx::Image startImage = render(*p);
    exposure->setValue(1.5);
    history->endCoalescing();
    const int edited = history->currentLevelOfHistory();

    int announced = 0;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXEffectParamDidChangeNotification, exposure, [&](const base::Notification&) { ++announced; });
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(firstFilter(*p), filter);
    EXPECT_EQ(exposure->value(), start);
    EXPECT_EQ(announced, 1) << "the slider does not hear of the undone value";
    EXPECT_LT(enginetest::meanDifference(render(*p), startImage), 0.01);

    // The next drag goes through the same parameter and is a step of the picture's.
    exposure->setValue(-1.0);
    base::NotificationCenter::defaultCenter().removeObserver(token);
    EXPECT_EQ(history->currentLevelOfHistory(), edited);
    EXPECT_FALSE(history->canRedo());
    EXPECT_GT(enginetest::meanDifference(render(*p), startImage), 0.01);
    ASSERT_TRUE(history->undo());
    EXPECT_EQ(exposure->value(), start);

    // A filter added and undone: the layers are built anew from the step.
    auto added = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOContrastEffect", false);
    p->layers()[0]->addLayer(added);
    ASSERT_TRUE(history->undo());
    EXPECT_NE(firstFilter(*p), filter);
    EXPECT_EQ(p->layers()[0]->subLayers().size(), 1u);
}

TEST_F(HistoryTest, StepsAreNamedAndADragIsOneStep)
{
    auto clock = std::make_shared<base::ManualClock>(100.0);
    auto p = loadWithHistory();
    base::Clock::setShared(clock);
    auto history = p->historyManager();
    history->setFirstHistoryStepName("Image opened");
    auto exposure = firstFilter(*p)->effects()[0]->parameterWithIdentifier("Exposure");
    std::vector<std::string> levels;
    auto token = base::NotificationCenter::defaultCenter().addObserver(
        VXHistoryCurrentLevelDidChangeNotification, history, [&](const base::Notification&) { levels.push_back("x"); });

    history->registerHistoryWithActionName("Exposure: Drag", base::Value("info"));
    for (int i = 1; i <= 20; ++i) {
        exposure->setValue(i * 0.05);
        clock->advance(0.05);
    }
    EXPECT_EQ(history->levelsOfHistory(), 2);
    EXPECT_EQ(history->actionNameOfLevel(0), "Image opened");
    EXPECT_EQ(history->actionNameOfLevel(1), "Exposure: Drag");
    EXPECT_EQ(history->additionalInfoOfLevel(1), "info");
    // A pause longer than the interval, or an explicit end, starts a new step.
    clock->advance(5);
    exposure->setValue(0.2);
    EXPECT_EQ(history->levelsOfHistory(), 3);
    history->endCoalescing();
    exposure->setValue(0.3);
    EXPECT_EQ(history->levelsOfHistory(), 4);
    EXPECT_EQ(history->actionNameOfLevel(3), "Exposure: Exposure");
    // Undo of the drag goes back to before it in one step.
    ASSERT_TRUE(history->setCurrentLevelOfHistory(1));
    EXPECT_DOUBLE_EQ(firstFilter(*p)->effects()[0]->parameterWithIdentifier("Exposure")->value(), 1.0);
    ASSERT_TRUE(history->undo());
    EXPECT_DOUBLE_EQ(firstFilter(*p)->effects()[0]->parameterWithIdentifier("Exposure")->value(), 0.0);
    EXPECT_FALSE(history->canUndo());
    EXPECT_EQ(levels.size(), 5u);

    // Registration off: no step, but the change rides along into the next one.
    history->redo();
    history->setDisableHistoryRegistration(true);
    firstFilter(*p)->setAmount(0.5);
    EXPECT_EQ(history->levelsOfHistory(), 4); // redo steps are kept until a step is made
    history->setDisableHistoryRegistration(false);
    history->saveCurrentSatateIfNeaded();
    EXPECT_EQ(history->levelsOfHistory(), 3);
    EXPECT_DOUBLE_EQ(firstFilter(*p)->amount(), 0.5);
    // The saved level follows the document.
    history->setLastSavedLevel(history->currentLevelOfHistory());
    EXPECT_EQ(history->lastSavedLevel(), 2);
    history->undo();
    firstFilter(*p)->setEnabled(false); // drops the saved level's branch
    EXPECT_EQ(history->lastSavedLevel(), -1);
}

TEST_F(HistoryTest, UnnamedStepsAreNamedInWordsNotByTheirChange)
{
    auto p = loadWithHistory();
    auto history = p->historyManager();
    auto layer = p->createLayer();
    EXPECT_EQ(history->undoActionName(), "Layers");
    p->moveLayer(layer, 0);
    EXPECT_EQ(history->undoActionName(), "Layer Order");
    auto crop = VXNCropDescription::descriptionForImageSize(p->canvasSize());
    crop->setCropRect({ 10, 5, 30, 20 });
    p->setCropDescription(crop);
    EXPECT_EQ(history->undoActionName(), "Crop");
    p->rotateFlip(1);
    EXPECT_EQ(history->undoActionName(), "Rotate");
    // A step somebody named keeps its name.
    history->registerHistoryWithActionName("New Layer");
    p->createLayer();
    EXPECT_EQ(history->undoActionName(), "New Layer");
}

TEST_F(HistoryTest, TemporaryHistoryAppliesAsOneStepAndCancelRestoresExactly)
{
    auto p = loadWithHistory();
    auto history = p->historyManager();
    const int start = history->currentLevelOfHistory();
    const base::Value startState = p->stateDictionary();
    const gfx::Image startImage = render(*p);

    auto edit = [&] {
        history->registerHistoryWithActionName("Transform: Apply");
        firstFilter(*p)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(1.0);
        p->rotateFlip(0);
        auto layer = p->createLayer();
        auto mask = layer->mask();
        mask->fillMask();
        p->historyManager()->setDisableHistoryRegistration(true);
        layer->setAmount(0.4);
        p->historyManager()->setDisableHistoryRegistration(false);
    };

    ASSERT_TRUE(history->startTemporaryHistoryMode());
    EXPECT_FALSE(history->startTemporaryHistoryMode());
    edit();
    EXPECT_GT(history->levelsOfHistory(), start + 2);
    ASSERT_TRUE(history->cancelTemporaryHistory());
    EXPECT_EQ(history->currentLevelOfHistory(), start);
    EXPECT_EQ(history->levelsOfHistory(), start + 1);
    EXPECT_TRUE(p->stateDictionary() == startState);
    EXPECT_LT(enginetest::meanDifference(render(*p), startImage), 0.001);

    ASSERT_TRUE(history->startTemporaryHistoryMode());
    edit();
    const base::Value endState = p->stateDictionary();
    ASSERT_TRUE(history->applyTemporaryHistory());
    EXPECT_EQ(history->currentLevelOfHistory(), start + 1);
    EXPECT_EQ(history->levelsOfHistory(), start + 2);
    EXPECT_EQ(history->actionNameOfLevel(start + 1), "Transform: Apply");
    EXPECT_TRUE(p->stateDictionary() == endState);
    ASSERT_TRUE(history->undo());
    EXPECT_TRUE(p->stateDictionary() == startState);
    ASSERT_TRUE(history->redo());
    EXPECT_TRUE(p->stateDictionary() == endState); // the unregistered amount is in the step
    EXPECT_FALSE(history->applyTemporaryHistory());
}

TEST_F(HistoryTest, AlternateManagerRecordsOnlyItsOwnProcessor)
{
    auto p = loadWithHistory();
    auto own = p->historyManager();
    auto tool = std::make_shared<VXHistoryManager>();
    tool->setFirstHistoryStepName("Tool mode entered");
    p->setHistoryManager(tool);
    firstFilter(*p)->setAmount(0.2);
    EXPECT_EQ(tool->levelsOfHistory(), 2);
    EXPECT_EQ(tool->actionNameOfLevel(0), "Tool mode entered");
    EXPECT_EQ(own->levelsOfHistory(), 1);
    tool->undo();
    EXPECT_DOUBLE_EQ(firstFilter(*p)->amount(), 1.0);
    p->setHistoryManager(own);
    tool->clearHistory();
    EXPECT_EQ(tool->levelsOfHistory(), 1);
}

TEST_F(HistoryTest, HistoryFolderRestoresInAFreshProcessorWithIdenticalRenders)
{
    auto p = loadWithHistory();
    auto history = p->historyManager();
    exposeAndPaint(*p, { { 0.3, 0.4 }, { 0.7, 0.6 } })->mask()->setFeather(200);
    auto crop = VXNCropDescription::descriptionForImageSize(p->canvasSize());
    crop->setCropRect({ 4, 2, 50, 34 });
    p->setCropDescription(crop);
    history->undo(); // the saved history keeps the redo step too
    // A texture is copied into the history's resources.
    const std::string texture = temp.file("texture.png");
    ASSERT_TRUE(enginetest::syntheticImage(8, 8).writePNG(texture));
    const std::string cached = history->updateCacheTextureWithPath(texture);
    ASSERT_FALSE(cached.empty());
    EXPECT_EQ(cached.rfind(history->resourcesPath(), 0), 0u);
    EXPECT_EQ(history->cachedPathForTextureWithPath(texture), cached);
    EXPECT_TRUE(history->updateCacheTextureWithPath(temp.file("missing.png")).empty());

    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    const gfx::Image expected = render(*p);
    const base::Value dict = history->historyDictWithResourcesData(false, true);
    EXPECT_EQ(dict["LevelsCount"].asInt(), history->levelsOfHistory());
    EXPECT_TRUE(base::PropertyList::canStore(dict));
    double size = -1;
    history->historySizeInBytesAllSteps(true, [&](double bytes) { size = bytes; });
    base::RunLoop::main().runUntilIdle();
    EXPECT_GT(size, 60 * 40 * 4); // at least the mask's pixels

    // A fresh processor and manager, as a document package read restores them.
    auto fresh = loadSynthetic(60, 40);
    auto restored = VXHistoryManager::initHistoryInfoDict(dict);
    ASSERT_NE(restored, nullptr);
    ASSERT_TRUE(base::FileManager::copyItem(history->historyPath(), restored->historyPath()));
    fresh->setHistoryManager(restored);
    ASSERT_TRUE(restored->restoreHistory());
    EXPECT_EQ(restored->levelsOfHistory(), history->levelsOfHistory());
    EXPECT_EQ(restored->currentLevelOfHistory(), history->currentLevelOfHistory());
    EXPECT_EQ(enginetest::meanDifference(render(*fresh), expected), 0.0);
    EXPECT_FALSE(restored->cachedPathForTextureWithPath(texture).empty());
    ASSERT_TRUE(restored->redo());
    ASSERT_TRUE(history->redo());
    EXPECT_EQ(enginetest::meanDifference(render(*fresh), render(*p)), 0.0);

    // The one-step form holds the current state alone.
    ASSERT_TRUE(history->makeOneStepHistoryFolderIfNeaded());
    auto single = VXHistoryManager::initHistoryInfoDict(history->historyDictWithResourcesData(false, false));
    ASSERT_TRUE(base::FileManager::copyItem(history->oneStepHistoryPath(), single->historyPath()));
    auto third = loadSynthetic(60, 40);
    third->setHistoryManager(single);
    ASSERT_TRUE(single->restoreHistory());
    EXPECT_EQ(single->levelsOfHistory(), 1);
    EXPECT_EQ(enginetest::meanDifference(render(*third), render(*p)), 0.0);

    // Clearing leaves the folders of managers in use and removes them once they are gone.
    const std::string folder = history->historyPath();
    VXHistoryManager::clearStoredHistory();
    EXPECT_TRUE(base::FileManager::fileExists(folder + "/History.plist"));
    p.reset();
    history.reset();
    VXHistoryManager::clearStoredHistory();
    EXPECT_FALSE(base::FileManager::fileExists(folder));
}

// A damaged file of a stored history: which file, and how many leading steps survive.
struct DamageCase {
    std::string name;
    // The damaged file, relative to the history folder with the given listing.
    std::function<std::string(const std::string& folder, const base::Value& index)> file;
    int keptLevels;                                            // 0: nothing usable
};

class HistoryDamageTest : public HistoryTest, public ::testing::WithParamInterface<DamageCase> { };

TEST_P(HistoryDamageTest, ADamagedFileEndsTheHistoryAndTheStepsBeforeItAreKept)
{
    const auto& row = GetParam();
    auto p = loadWithHistory();
    auto history = p->historyManager();
    // Level 1: an amount; level 2: a mask stroke; level 3: another amount.
    history->registerHistoryWithActionName("Half");
    firstFilter(*p)->setAmount(0.5);
    history->registerHistoryWithActionName("Stroke");
    auto mask = firstFilter(*p)->mask();
    mask->beginStroke();
    mask->updateAtRelativePoint({ 0.3, 0.4 }, 0.25, 80, 60);
    mask->endStroke();
    history->registerHistoryWithActionName("Quarter");
    firstFilter(*p)->setAmount(0.25);
    ASSERT_EQ(history->levelsOfHistory(), 4);
    ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
    auto index = base::PropertyList::fromFile(history->historyPath() + "/History.plist");
    ASSERT_TRUE(index);
    const std::string damaged = history->historyPath() + "/" + row.file(history->historyPath(), *index);
    auto bytes = base::FileManager::readFile(damaged);
    ASSERT_TRUE(bytes) << damaged;
    bytes->resize(bytes->size() / 2);
    ASSERT_TRUE(base::FileManager::writeAtomically(damaged, *bytes));

    auto fresh = loadSynthetic(60, 40);
    auto restored = VXHistoryManager::initHistoryInfoDict(history->historyDictWithResourcesData(false, true));
    ASSERT_TRUE(base::FileManager::copyItem(history->historyPath(), restored->historyPath()));
    fresh->setHistoryManager(restored);
    const base::Value bare = fresh->stateDictionary();
    EXPECT_EQ(restored->restoreHistory(), row.keptLevels > 0);
    EXPECT_FALSE(restored->restoreProblem().empty());
    if (row.keptLevels == 0) {
        EXPECT_EQ(restored->levelsOfHistory(), 1);
        EXPECT_TRUE(fresh->stateDictionary() == bare);
        return;
    }
    EXPECT_EQ(restored->levelsOfHistory(), row.keptLevels);
    EXPECT_EQ(restored->unreadableStepsCount(), 4 - row.keptLevels);
    EXPECT_EQ(restored->currentLevelOfHistory(), row.keptLevels - 1);
    EXPECT_EQ(restored->actionNameOfLevel(row.keptLevels - 1), history->actionNameOfLevel(row.keptLevels - 1));
    // A saved level among the lost steps is gone: the restored history is then not the saved one.
    EXPECT_EQ(restored->lastSavedLevel(), history->lastSavedLevel() < row.keptLevels ? history->lastSavedLevel() : -1);
    // The processor shows the last readable step, and undo walks the rest.
    ASSERT_TRUE(history->setCurrentLevelOfHistory(row.keptLevels - 1));
    EXPECT_EQ(enginetest::meanDifference(render(*fresh), render(*p)), 0.0);
    EXPECT_EQ(restored->undo(), row.keptLevels > 1);
}

std::function<std::string(const std::string&, const base::Value&)> stepFile(size_t level)
{
    return [level](const std::string&, const base::Value& index) {
        return "steps/" + index["Steps"].at(level)["File"].asString();
    };
}

INSTANTIATE_TEST_SUITE_P(Files, HistoryDamageTest,
    ::testing::Values(DamageCase { "first_step", stepFile(0), 0 }, DamageCase { "second_step", stepFile(1), 1 },
        DamageCase { "last_step", stepFile(3), 3 },
        // The stroke's mask file, shared by the last two steps.
        DamageCase { "mask",
            [](const std::string& folder, const base::Value&) {
                const auto masks = base::FileManager::contentsOfDirectory(folder + "/masks");
                EXPECT_EQ(masks.size(), 1u);
                return "masks/" + (masks.empty() ? std::string() : masks[0]);
            },
            2 },
        DamageCase { "index", [](const std::string&, const base::Value&) { return std::string("History.plist"); }, 0 }),
    [](const auto& info) { return info.param.name; });

TEST_F(HistoryTest, StoredTextureNamesStayInsideTheResources)
{
    // A stored texture name that would leave the resources folder is not taken.
    base::Value dict = base::Value::Dictionary();
    base::Value textures = base::Value::Dictionary();
    textures.set("/x.png", "../../escape.png");
    dict.set("cachedTexturesDict", textures);
    auto m = VXHistoryManager::initHistoryInfoDict(dict);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->cachedPathForTextureWithPath("/x.png").empty());
    EXPECT_EQ(VXHistoryManager::initHistoryInfoDict(base::Value("not a dictionary")), nullptr);
}

namespace {

// A tool that records its steps in its own history while the document's history is in
// temporary mode: applying still leaves one step (the registered name) holding the state
// reached, cancelling restores the start, and with no change at all apply adds nothing.
TEST_F(HistoryTest, TemporaryApplyKeepsChangesAToolHistoryRecorded)
{
    auto p = loadWithHistory();
    auto own = p->historyManager();
    const int start = own->currentLevelOfHistory();
    const base::Value startState = p->stateDictionary();
    auto session = [&](bool change) {
        EXPECT_TRUE(own->startTemporaryHistoryMode());
        own->registerHistoryWithActionName("Transform: Apply");
        auto tool = std::make_shared<VXHistoryManager>();
        p->setHistoryManager(tool);
        if (change)
            firstFilter(*p)->setAmount(0.3);
        p->setHistoryManager(own);
    };

    session(false);
    ASSERT_TRUE(own->applyTemporaryHistory());
    EXPECT_EQ(own->levelsOfHistory(), start + 1);

    session(true);
    ASSERT_TRUE(own->cancelTemporaryHistory());
    EXPECT_TRUE(p->stateDictionary() == startState);
    EXPECT_EQ(own->levelsOfHistory(), start + 1);

    session(true);
    const base::Value endState = p->stateDictionary();
    ASSERT_TRUE(own->applyTemporaryHistory());
    EXPECT_EQ(own->levelsOfHistory(), start + 2);
    EXPECT_EQ(own->actionNameOfLevel(start + 1), "Transform: Apply");
    ASSERT_TRUE(own->undo());
    EXPECT_TRUE(p->stateDictionary() == startState);
    ASSERT_TRUE(own->redo());
    EXPECT_TRUE(p->stateDictionary() == endState);
}

} // namespace

// --- Two instances of the application on one history root

namespace {

// In the environment of the second process the test below starts: the history root it
// shares with the test.
constexpr const char* kSharedHistoryRootVariable = "SOLVANE_TEST_SHARED_HISTORY_ROOT";

// Reads the child's output until a whole line starts with `prefix` (that line is the
// answer), the child closes its output or the time runs out (empty answer). Everything read
// is kept in `output`, to be shown when something fails.
std::string readLineStartingWith(int fd, const std::string& prefix, std::string& output, double limitSeconds = 120)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    size_t searched = 0;
    for (;;) {
        for (size_t end; (end = output.find('\n', searched)) != std::string::npos; searched = end + 1)
            if (output.compare(searched, prefix.size(), prefix) == 0)
                return output.substr(searched, end - searched);
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        pollfd input { fd, POLLIN, 0 };
        if (::poll(&input, 1, 200) <= 0)
            continue;
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return {};
        output.append(buffer, size_t(got));
    }
}

std::vector<std::string> sortedContents(const std::string& folder)
{
    auto names = base::FileManager::contentsOfDirectory(folder, true, true);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A second instance starts while the first edits: its launch clears the stored histories of
// earlier runs, crashed instances and closed documents, and leaves alone the folders the
// first one (another process) and it itself use, so the first one's history goes on working.
TEST_F(HistoryTest, ClearingAtLaunchLeavesTheHistoriesOfRunningInstances)
{
    if (const char* shared = std::getenv(kSharedHistoryRootVariable)) {
        // The first instance: a document with a masked filter and a texture in its history's
        // resources, written to its folder.
        VXHistoryManager::setHistoryRootDirectory(shared);
        auto p = loadWithHistory();
        auto history = p->historyManager();
        auto filter = exposeAndPaint(*p, { { 0.3, 0.4 } });
        const std::string texture = temp.file("texture.png");
        ASSERT_TRUE(enginetest::syntheticImage(8, 8).writePNG(texture));
        ASSERT_FALSE(history->updateCacheTextureWithPath(texture).empty());
        ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
        const auto written = sortedContents(history->historyPath());
        std::cout << "holding " << history->historyPath() << std::endl;
        std::string line;
        std::getline(std::cin, line); // the other instance has launched

        EXPECT_EQ(sortedContents(history->historyPath()), written) << "files of the history went";
        ASSERT_TRUE(history->undo());
        ASSERT_TRUE(history->redo());
        filter->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.4);
        ASSERT_TRUE(history->saveCurrentSatateIfNeaded());
        // Read back as a saved document's history is.
        auto restored = VXHistoryManager::initHistoryInfoDict(history->historyDictWithResourcesData(false, true));
        ASSERT_TRUE(restored);
        ASSERT_TRUE(base::FileManager::copyItem(history->historyPath(), restored->historyPath()));
        auto fresh = loadSynthetic(60, 40);
        fresh->setHistoryManager(restored);
        ASSERT_TRUE(restored->restoreHistory()) << restored->restoreProblem();
        EXPECT_EQ(restored->levelsOfHistory(), history->levelsOfHistory());
        EXPECT_FALSE(restored->cachedPathForTextureWithPath(texture).empty());
        EXPECT_EQ(enginetest::meanDifference(render(*fresh), render(*p)), 0.0);
        std::cout << (HasFailure() ? "broken" : "intact") << std::endl;
        std::getline(std::cin, line); // ended by the test
        return;
    }

    const std::string shared = temp.file("History");
    // Folders no running instance holds: of an earlier run (no lock beside it), of an
    // instance that crashed (its lock file left, held by no one) and of a closed document.
    const std::string earlier = shared + "/" + base::makeUUIDString();
    const std::string crashed = shared + "/" + base::makeUUIDString();
    ASSERT_TRUE(base::FileManager::createDirectory(earlier + "/steps", true));
    ASSERT_TRUE(base::FileManager::createDirectory(crashed + "-onestep", true));
    ASSERT_TRUE(base::FileManager::writeAtomically(crashed + ".lock", std::string_view("")));
    std::string closed;
    {
        auto manager = std::make_shared<VXHistoryManager>();
        closed = manager->historyPath();
        ASSERT_TRUE(base::FileManager::createDirectory(closed + "/steps", true));
    }
    // This instance's own document.
    auto own = loadWithHistory();
    own->historyManager()->endCoalescing();
    firstFilter(*own)->effects()[0]->parameterWithIdentifier("Exposure")->setValue(0.7);
    ASSERT_TRUE(own->historyManager()->saveCurrentSatateIfNeaded());
    const std::string ownFolder = own->historyManager()->historyPath();

    // The first instance: this test again in a process of its own, with a home and runtime
    // folder of its own, on the same history root.
    base::Task first({ std::filesystem::read_symlink("/proc/self/exe").string(),
                       "--gtest_filter=HistoryTest.ClearingAtLaunchLeavesTheHistoriesOfRunningInstances" });
    auto environment = base::Task::currentEnvironment();
    environment[kSharedHistoryRootVariable] = shared;
    for (const char* variable : { "HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME" }) {
        const std::string folder = temp.file(std::string("first-") + variable);
        ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
        environment[variable] = folder;
    }
    first.setEnvironment(environment);
    first.setStandardInput(base::Task::Stream::Pipe);
    first.setStandardOutput(base::Task::Stream::Pipe);
    first.setStartsProcessGroup(true);
    ASSERT_TRUE(first.launch());
    std::string output;
    const std::string holding = readLineStartingWith(first.standardOutput(), "holding ", output);
    ASSERT_FALSE(holding.empty()) << output;
    const std::string firstFolder = holding.substr(std::string("holding ").size());
    ASSERT_TRUE(base::FileManager::fileExists(firstFolder + "/History.plist"));

    // This instance's launch step.
    VXHistoryManager::clearStoredHistory();
    EXPECT_TRUE(base::FileManager::fileExists(firstFolder + "/History.plist")) << "the running instance's history went";
    EXPECT_TRUE(base::FileManager::fileExists(ownFolder + "/History.plist")) << "this instance's history went";
    EXPECT_FALSE(base::FileManager::fileExists(earlier));
    EXPECT_FALSE(base::FileManager::fileExists(crashed + "-onestep"));
    EXPECT_FALSE(base::FileManager::fileExists(crashed + ".lock"));
    EXPECT_FALSE(base::FileManager::fileExists(closed));

    // The first instance's history still works.
    ASSERT_EQ(::write(first.standardInput(), "launched\n", 9), 9);
    EXPECT_EQ(readLineStartingWith(first.standardOutput(), "intact", output), "intact") << output;

    // Ended as by a crash: the system lets go of its lock, and the next launch clears its
    // folders.
    first.kill();
    first.waitUntilExit();
    VXHistoryManager::clearStoredHistory();
    EXPECT_FALSE(base::FileManager::fileExists(firstFolder));
    EXPECT_FALSE(base::FileManager::fileExists(firstFolder + ".lock"));
    EXPECT_TRUE(base::FileManager::fileExists(ownFolder + "/History.plist"));
}
