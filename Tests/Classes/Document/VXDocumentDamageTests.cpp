#include "DocumentTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Document/FileWrapper.h"
#include "PropertyList.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"

#include <filesystem>
#include <map>

namespace {

void cutInHalf(const std::string& path)
{
    auto bytes = base::FileManager::readFile(path);
    ASSERT_TRUE(bytes) << path;
    bytes->resize(bytes->size() / 2);
    ASSERT_TRUE(base::FileManager::writeAtomically(path, *bytes));
}

// Opening what a cut-off save, a damaged history or a damaged cached original left behind:
// the user keeps what can be read, is told what could not, and the package on disk stays
// as it was until the user saves.
class VXDocumentDamageTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vxController = std::make_shared<VXDocumentController>();
        controller = vxController;
        ui::DocumentController::setShared(vxController);
        photo = root + "/photo.jpg";
        base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo);
        base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
    }

    void TearDown() override
    {
        ui::FileWrapper::setWriteFaultsForTesting({});
        DocumentTest::TearDown();
    }

    // Four steps after the opening one: a filter, its value, a mask stroke, a crop.
    void edit(VXDocument& doc)
    {
        auto processor = doc.imageProcessor();
        auto history = doc.ownHistoryManager();
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                      false);
        ASSERT_TRUE(filter);
        processor->activeLayer()->addLayer(filter);
        base::RunLoop::main().runUntilIdle();
        history->registerHistoryWithActionName("Exposure");
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(0.8);
        base::RunLoop::main().runUntilIdle();
        auto mask = filter->mask();
        mask->beginStroke();
        mask->updateAtRelativePoint({ 0.2, 0.5 }, 0.2, 100, 0);
        mask->updateAtRelativePoint({ 0.6, 0.5 }, 0.2, 100, 0);
        mask->endStroke();
        base::RunLoop::main().runUntilIdle();
        auto crop = VXNCropDescription::descriptionForImageSize(processor->canvasSize());
        gfx::Size size = processor->canvasSize();
        crop->setCropRect({ size.width * 0.1, size.height * 0.1, size.width * 0.7, size.height * 0.6 });
        processor->setCropDescription(crop);
        base::RunLoop::main().runUntilIdle();
        history->saveCurrentSatateIfNeaded();
    }

    gfx::Image render(VXDocument& doc)
    {
        gfx::Image out;
        doc.imageProcessor()->processLowResWithCompletionHandler(
            [&](auto image, auto, auto, auto, auto) {
                if (image)
                    out = image->CGImage();
            },
            false);
        return out;
    }

    static bool sameImage(const gfx::Image& a, const gfx::Image& b)
    {
        if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight() || a.isEmpty())
            return false;
        for (int y = 0; y < a.pixelHeight(); ++y)
            for (int x = 0; x < a.pixelWidth(); ++x)
                if (!(a.pixel(x, y) == b.pixel(x, y)))
                    return false;
        return true;
    }

    bool save(VXDocument& doc, const std::string& package)
    {
        bool done = false, saved = false;
        doc.saveToURL(package, VXDocument::kPackageDocumentType, ui::SaveOperation::SaveAs,
                      [&](bool ok, const std::string&) {
                          done = true;
                          saved = ok;
                      });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return saved;
    }

    // Opens the package as the document controller does, and waits for the load.
    std::shared_ptr<VXDocument> open(const std::string& package)
    {
        auto doc = std::make_shared<VXDocument>();
        std::string error;
        if (!doc->readFromURL(package, VXDocument::kPackageDocumentType, &error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        doc->setFileURL(package);
        doc->setFileType(VXDocument::kPackageDocumentType);
        controller->addDocument(doc);
        doc->makeWindowControllers();
        EXPECT_TRUE(waitFor([&] { return doc->isClosed() || (doc->imageProcessor() && !doc->isLoading()
                                                                 && doc->appState()->currentMode() == kVXModeMain); }));
        return doc;
    }

    // Every file of the package with its bytes.
    static std::map<std::string, std::vector<uint8_t>> snapshot(const std::string& package)
    {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(package))
            if (entry.is_regular_file())
                files[entry.path().string()] = *base::FileManager::readFile(entry.path().string());
        return files;
    }

    std::shared_ptr<VXDocumentController> vxController;
    std::string photo;
};

TEST_F(VXDocumentDamageTest, ASaveCutOffBetweenItsMovesOpensWithTheSavedState)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(save(*doc, package));
    // One more step, saved by a write that stops between moving the old package aside and
    // putting the new one in its place, on a file system without the one-step exchange.
    doc->imageProcessor()->rotateFlip(0);
    base::RunLoop::main().runUntilIdle();
    ui::FileWrapper::setWriteFaultsForTesting({ true, true });
    EXPECT_FALSE(save(*doc, package));
    ui::FileWrapper::setWriteFaultsForTesting({});
    ASSERT_FALSE(base::FileManager::fileExists(package));
    const gfx::Image expected = render(*doc);
    const int levels = doc->ownHistoryManager()->levelsOfHistory();
    doc->close();
    alerts.clear();

    auto again = open(package);
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->isClosed());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(again->ownHistoryManager()->levelsOfHistory(), levels);
    EXPECT_TRUE(sameImage(render(*again), expected));
    const auto left = base::FileManager::contentsOfDirectory(root, true);
    EXPECT_EQ(std::count_if(left.begin(), left.end(), [](const std::string& n) { return n.starts_with(".edit.slvn"); }), 0);
}

// The photo of a saved edit was moved and the package keeps no copy of it: the alert says
// the original was not found and where it was looked for; the package stays as it was.
TEST_F(VXDocumentDamageTest, AMovedOriginalIsNamedWhereItWasExpected)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(save(*doc, package));
    doc->close();
    ASSERT_TRUE(base::FileManager::moveItem(photo, root + "/moved.jpg"));
    const auto before = snapshot(package);
    alerts.clear();

    auto again = open(package);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The original photo of \"edit.slvn\" was not found.");
    EXPECT_NE(alerts[0].informative.find("\"" + photo + "\""), std::string::npos) << alerts[0].informative;
    EXPECT_EQ(alerts[0].informative.find("damaged"), std::string::npos) << alerts[0].informative;
    // The open panel comes back (and is answered with nothing).
    clock->advance(VXDocumentController::kOpenDelay + 0.1);
    base::RunLoop::main().runUntilIdle();
    EXPECT_FALSE(VXDocument::isReopenPending());
    EXPECT_EQ(snapshot(package), before);
}

// A photo cut short still decodes, grey below the cut: it opens, and the user is told the
// picture is incomplete.
TEST_F(VXDocumentDamageTest, ACutShortPhotoOpensWithAnAlertThatItIsIncomplete)
{
    const std::string cut = root + "/cut.jpg";
    ASSERT_TRUE(base::FileManager::copyItem(photo, cut));
    cutInHalf(cut);
    alerts.clear();
    auto doc = openImage(cut);
    ASSERT_FALSE(doc->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The picture in \"cut.jpg\" is incomplete.");
    EXPECT_NE(alerts[0].informative.find("damaged or missing"), std::string::npos) << alerts[0].informative;
    ASSERT_TRUE(doc->imageProcessor()->originalImage());
    EXPECT_FALSE(doc->imageProcessor()->loadedImageDamage().empty());

    // The whole photo opens without a word.
    alerts.clear();
    auto whole = openImage(photo);
    ASSERT_FALSE(whole->isClosed());
    EXPECT_TRUE(alerts.empty());
}

// What is done to the saved package's history, and how many steps still open.
struct HistoryDamageCase {
    std::string name;
    std::function<void(const std::string& history, const base::Value& index)> damage;
    int keptLevels; // 1: the bare picture; below 1: that many levels fewer than saved
};

class VXDocumentHistoryDamageTest : public VXDocumentDamageTest,
                                    public ::testing::WithParamInterface<HistoryDamageCase> { };

TEST_P(VXDocumentHistoryDamageTest, ReadableStepsOpenWithAnAlertAndThePackageStaysUntouched)
{
    const auto& row = GetParam();
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    const int levels = doc->ownHistoryManager()->levelsOfHistory();
    ASSERT_GE(levels, 5);
    const int kept = row.keptLevels >= 1 ? row.keptLevels : levels + row.keptLevels;
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(save(*doc, package));
    ASSERT_TRUE(doc->ownHistoryManager()->setCurrentLevelOfHistory(kept - 1));
    const gfx::Image expected = render(*doc);
    doc->close();
    const std::string history = package + "/Contents/History";
    auto index = base::PropertyList::fromFile(history + "/History.plist");
    ASSERT_TRUE(index);
    row.damage(history, *index);
    const auto before = snapshot(package);
    alerts.clear();

    auto again = open(package);
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->isClosed());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Some edits in \"edit.slvn\" could not be read.");
    EXPECT_NE(alerts[0].informative.find("stays as it is until you save"), std::string::npos) << alerts[0].informative;
    auto restored = again->ownHistoryManager();
    EXPECT_EQ(restored->levelsOfHistory(), kept);
    EXPECT_EQ(restored->currentLevelOfHistory(), kept - 1);
    EXPECT_TRUE(sameImage(render(*again), expected));
    // Opening, undoing and closing without saving leave every byte of the package as it was.
    restored->undo();
    base::RunLoop::main().runUntilIdle();
    again->close();
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(snapshot(package), before);
}

std::function<void(const std::string&, const base::Value&)> cutStepOfLevel(size_t level)
{
    return [level](const std::string& history, const base::Value& index) {
        cutInHalf(history + "/steps/" + index["Steps"].at(level)["File"].asString());
    };
}

INSTANTIATE_TEST_SUITE_P(Files, VXDocumentHistoryDamageTest,
    ::testing::Values(HistoryDamageCase { "third_step", cutStepOfLevel(3), 3 },
        HistoryDamageCase { "mask",
            [](const std::string& history, const base::Value&) {
                const auto masks = base::FileManager::contentsOfDirectory(history + "/masks");
                ASSERT_FALSE(masks.empty());
                cutInHalf(history + "/masks/" + masks.front());
            },
            -2 }, // the stroke and the crop after it hold the mask
        HistoryDamageCase { "first_step", cutStepOfLevel(0), 1 },
        HistoryDamageCase { "index",
            [](const std::string& history, const base::Value&) { cutInHalf(history + "/History.plist"); },
            1 },
        HistoryDamageCase { "index_missing",
            [](const std::string& history, const base::Value&) {
                ASSERT_TRUE(base::FileManager::removeItem(history + "/History.plist"));
            },
            1 },
        HistoryDamageCase { "folder_missing",
            [](const std::string& history, const base::Value&) { ASSERT_TRUE(base::FileManager::removeItem(history)); },
            1 },
        HistoryDamageCase { "folder_is_a_link",
            [](const std::string& history, const base::Value&) {
                const std::string elsewhere = history + "-elsewhere";
                ASSERT_TRUE(base::FileManager::moveItem(history, elsewhere));
                std::error_code ec;
                std::filesystem::create_directory_symlink(elsewhere, history, ec);
                ASSERT_FALSE(ec) << ec.message();
            },
            1 },
        HistoryDamageCase { "current_step_emptied",
            [](const std::string& history, const base::Value& index) {
                const size_t last = index["Steps"].count() - 1;
                auto empty = base::PropertyList::toData(base::Value::Dictionary(), base::PropertyList::Format::XML);
                ASSERT_TRUE(empty);
                ASSERT_TRUE(base::FileManager::writeAtomically(
                    history + "/steps/" + index["Steps"].at(last)["File"].asString(), *empty));
            },
            -1 }),
    [](const auto& info) { return info.param.name; });

struct CachedOriginalCase {
    std::string name;
    bool originalThere;
    bool cutShort; // the copy is a JPEG cut short, which still decodes in part
};

class VXDocumentCachedOriginalTest : public VXDocumentDamageTest,
                                     public ::testing::WithParamInterface<CachedOriginalCase> { };

TEST_P(VXDocumentCachedOriginalTest, ADamagedCachedOriginalIsNamedAndTheOriginalTakesItsPlace)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    ASSERT_FALSE(doc->ownHistoryManager()->updateCacheTextureWithPath(photo).empty());
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(save(*doc, package));
    const int levels = doc->ownHistoryManager()->levelsOfHistory();
    doc->close();
    auto info = base::PropertyList::fromFile(package + "/Contents/Info.plist");
    ASSERT_TRUE(info);
    const std::string cached = (*info)["VXHistoryDict"]["cachedTexturesDict"][photo].asString();
    ASSERT_FALSE(cached.empty());
    const std::string copy = package + "/Contents/History/resources/" + cached;
    if (GetParam().cutShort)
        cutInHalf(copy);
    else // bytes that are no picture at all
        ASSERT_TRUE(base::FileManager::writeAtomically(copy, std::string_view("\x01\x02 not a picture any more")));
    if (!GetParam().originalThere) {
        ASSERT_TRUE(base::FileManager::removeItem(photo));
    }
    alerts.clear();

    auto again = open(package);
    ASSERT_TRUE(again);
    ASSERT_FALSE(alerts.empty());
    EXPECT_EQ(alerts[0].message, "The copy of the original kept in \"edit.slvn\" is damaged.");
    if (GetParam().originalThere) {
        EXPECT_FALSE(again->isClosed());
        EXPECT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].informative.find(photo), std::string::npos);
        EXPECT_EQ(again->ownHistoryManager()->levelsOfHistory(), levels);
    } else {
        EXPECT_TRUE(again->isClosed());
        EXPECT_NE(alerts[0].informative.find("cannot be found"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Original, VXDocumentCachedOriginalTest,
    ::testing::Values(CachedOriginalCase { "at_its_path", true, false }, CachedOriginalCase { "gone", false, false },
        CachedOriginalCase { "cut_short_original_at_its_path", true, true }),
    [](const auto& info) { return info.param.name; });

} // namespace
