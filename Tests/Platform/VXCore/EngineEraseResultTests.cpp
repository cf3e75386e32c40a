// What an erase leaves for the erase tool to hand over: the filled picture as one image
// layer on top whose pixels are a file in the history's resources, and exactly one of the
// two answers.

#include "ProcessorTestFixture.h"

#include "FileManager.h"
#include "Pipeline/VXMaskBuffer.h"
#include "VXHistoryManager.h"
#include "VXLayerMaskProtocol.h"

namespace {

class EngineEraseResultTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXHistoryManager::setHistoryRootDirectory(temp.file("History"));
    }
    void TearDown() override
    {
        VXHistoryManager::setHistoryRootDirectory({});
        ProcessorTest::TearDown();
    }

    std::shared_ptr<VXKavoProcessor> workingCopy()
    {
        auto p = loadSynthetic(80, 40);
        std::shared_ptr<VXKavoProcessor> copy;
        p->obtainProcessorWithRasterizedImage([&](auto c) { copy = std::static_pointer_cast<VXKavoProcessor>(c); });
        EXPECT_TRUE(enginetest::runUntil([&] { return copy != nullptr; }));
        if (!copy)
            return nullptr;
        copy->setHistoryManager(std::make_shared<VXHistoryManager>());
        copy->historyManager()->restoreHistory();
        return copy;
    }

    static void mark(VXKavoProcessor& p, double x)
    {
        auto mask = p.editedLayer()->mask();
        mask->beginStroke();
        mask->updateAtRelativePoint({ x, 0.5 }, 6.0 / 40, 100, 0);
        mask->endStroke();
    }

    struct Answer {
        int successes = 0, failures = 0;
        std::shared_ptr<VXImageLayerProtocol> result;
        std::string title, message;
    };
    static void erase(VXKavoProcessor& p, Answer& answer)
    {
        p.applyErase(
            [&](auto layer) {
                ++answer.successes;
                answer.result = layer;
            },
            [&](const std::string& title, const std::string& message) {
                ++answer.failures;
                answer.title = title;
                answer.message = message;
            });
        EXPECT_TRUE(enginetest::runUntil([&] { return answer.successes + answer.failures > 0; }));
        base::RunLoop::main().runUntilIdle();
    }
};

TEST_F(EngineEraseResultTest, FillIsOneLayerOnTopWhosePixelsAreAFileInTheHistory)
{
    auto p = workingCopy();
    ASSERT_TRUE(p);
    auto eraseLayer = p->makeNewEraseLayer();
    ASSERT_EQ(p->editedLayer(), eraseLayer) << "the erase brush and lasso mark the erase layer";
    const size_t layers = p->layers().size();

    Answer nothing;
    erase(*p, nothing);
    EXPECT_EQ(nothing.failures, 1);
    EXPECT_EQ(nothing.successes, 0);
    EXPECT_FALSE(nothing.message.empty());
    EXPECT_EQ(p->layers().size(), layers);

    std::string firstFile;
    for (double x : { 0.3, 0.7 }) {
        mark(*p, x);
        Answer answer;
        erase(*p, answer);
        ASSERT_EQ(answer.successes, 1);
        EXPECT_EQ(answer.failures, 0);
        ASSERT_TRUE(answer.result);
        // A later fill replaces the earlier result: it already holds it.
        EXPECT_EQ(p->layers().size(), layers + 1);
        EXPECT_EQ(p->layers().back(), answer.result);
        EXPECT_FALSE(answer.result->isAdjustmentLayer());
        const std::string file = p->historyManager()->resourcesPath() + "/" + answer.result->historyTextureName();
        EXPECT_TRUE(base::FileManager::fileExists(file));
        EXPECT_NE(answer.result->historyTextureName(), firstFile);
        firstFile = answer.result->historyTextureName();
        auto marked = eraseLayer->mask()->buffer();
        EXPECT_TRUE(!marked || marked->isAllZero()) << "the marked area is empty for the next erase";
    }
}

} // namespace
