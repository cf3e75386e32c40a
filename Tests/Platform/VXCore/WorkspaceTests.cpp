#include "ProcessorTestFixture.h"

#include "FileManager.h"
#include "VXCoreStorage.h"
#include "VXWorkspaceService.h"

namespace {

class WorkspaceTest : public ProcessorTest {
protected:
    void SetUp() override
    {
        ProcessorTest::SetUp();
        VXCoreStorage::setContainerDirectory(temp.file("Container"));
    }
    void TearDown() override
    {
        VXCoreStorage::setContainerDirectory({});
        ProcessorTest::TearDown();
    }
};

} // namespace

TEST_F(WorkspaceTest, BundledUserDefaultAndMatching)
{
    auto p = loadSynthetic(60, 40);
    // Bundled sets differ for raw and other pictures, and each is built from the catalogue.
    auto plain = VXWorkspaceService::loadFromBundleForRaw(false, p);
    auto raw = VXWorkspaceService::loadFromBundleForRaw(true, p);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(raw.empty());
    EXPECT_NE(plain[0]->identifier, raw[0]->identifier);
    for (const auto& w : plain) {
        EXPECT_TRUE(w->isBuiltIn);
        EXPECT_FALSE(w->filters.empty()) << w->identifier;
    }
    EXPECT_TRUE(VXWorkspaceService::loadFromLocaleForRaw(false, p).empty());
    EXPECT_EQ(VXWorkspaceService::loadDefaultWorkspaceForRaw(false, p), nullptr);

    // A user workspace from the layer's filters: saved, listed, renamed, default, deleted.
    addFilter(*p, "KAVOContrastEffect", { { "Contrast", 40 } });
    addFilter(*p, "KAVOExposureEffect", { { "Exposure", -0.5 } });
    auto mine = VXWorkspaceService::createWithName("Mine", p->activeLayer()->subLayers());
    EXPECT_FALSE(VXWorkspaceService::save(plain[0]));
    ASSERT_TRUE(VXWorkspaceService::save(mine));
    auto listed = VXWorkspaceService::loadFromLocaleForRaw(false, p);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]->name, "Mine");
    EXPECT_EQ(listed[0]->filterIdentifiers(), (std::vector<std::string> { "KAVOContrastEffect", "KAVOExposureEffect" }));
    EXPECT_DOUBLE_EQ(listed[0]->filters[1]->effects()[0]->parameterWithIdentifier("Exposure")->value(), -0.5);
    ASSERT_TRUE(VXWorkspaceService::rename(listed[0], "Renamed"));
    EXPECT_EQ(VXWorkspaceService::loadFromLocaleForRaw(false, p)[0]->name, "Renamed");

    ASSERT_TRUE(VXWorkspaceService::saveDefaultWorkspaceByIdentifier(mine->identifier));
    auto def = VXWorkspaceService::loadDefaultWorkspaceForRaw(false, p);
    ASSERT_NE(def, nullptr);
    EXPECT_EQ(def->identifier, mine->identifier);
    ASSERT_TRUE(VXWorkspaceService::saveDefaultWorkspaceByIdentifier(plain[1]->identifier));
    EXPECT_EQ(VXWorkspaceService::loadDefaultWorkspaceForRaw(false, p)->identifier, plain[1]->identifier);
    ASSERT_TRUE(VXWorkspaceService::saveDefaultWorkspaceByIdentifier("empty"));
    EXPECT_TRUE(VXWorkspaceService::loadDefaultWorkspaceForRaw(false, p)->filters.empty());

    // Matching goes by the filters' identifiers in order.
    auto match = VXWorkspaceService::workspaceMatchingLayer(p->activeLayer(), false, p);
    ASSERT_NE(match, nullptr);
    EXPECT_EQ(match->identifier, mine->identifier);
    p->activeLayer()->moveLayer(p->activeLayer()->subLayers()[1], 0);
    EXPECT_EQ(VXWorkspaceService::workspaceMatchingLayer(p->activeLayer(), false, p), nullptr);
    p->activeLayer()->setWorkspace(plain[0]);
    EXPECT_EQ(VXWorkspaceService::workspaceMatchingLayer(p->activeLayer(), false, p)->identifier, plain[0]->identifier);
    p->activeLayer()->setWorkspace(VXWorkspaceService::loadEmptyWorkspace());
    EXPECT_EQ(VXWorkspaceService::workspaceMatchingLayer(p->activeLayer(), false, p)->identifier, "empty");

    // Deleting the default clears it; built-in ones and unsafe identifiers cannot be stored.
    ASSERT_TRUE(VXWorkspaceService::saveDefaultWorkspaceByIdentifier(mine->identifier));
    ASSERT_TRUE(VXWorkspaceService::deleteWorkspace(mine));
    EXPECT_TRUE(VXWorkspaceService::loadFromLocaleForRaw(false, p).empty());
    EXPECT_EQ(VXWorkspaceService::loadDefaultWorkspaceForRaw(false, p), nullptr);
    EXPECT_FALSE(VXWorkspaceService::deleteWorkspace(plain[0]));
    auto evil = VXWorkspaceService::createWithName("Evil", {});
    evil->identifier = "../../escape";
    EXPECT_FALSE(VXWorkspaceService::save(evil));
    EXPECT_FALSE(base::FileManager::fileExists(temp.file("escape.plist")));
}
