#include "DocumentTestSupport.h"

#include "Application/Document/VXDocumentPackage.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/VXExportDocumentAccessoryController/VXExportDocumentAccessoryController.h"
#include "Controls/Button.h"
#include "Controls/ProgressIndicator.h"
#include "Document/FileWrapper.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "PropertyList.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXNCropDescription.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Modal/Menu.h"
#include "Modal/ModalSession.h"
#include "Modal/PanelButton.h"
#include "Task.h"
#include "Text.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class VXDocumentPackageTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        vxController = std::make_shared<VXDocumentController>();
        controller = vxController;
        ui::DocumentController::setShared(vxController);
        photo = root + "/photo.jpg";
        base::FileManager::copyItem(testpaths::testdata("photos/DSCN0010.jpg"), photo);
    }

    // A filter with a mask stroke, and a crop.
    void edit(VXDocument& doc)
    {
        auto processor = doc.imageProcessor();
        auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier("KAVOExposureEffect",
                                                                                                      false);
        ASSERT_TRUE(filter);
        filter->effects().front()->parameterWithIdentifier("Exposure")->setValue(0.8);
        processor->activeLayer()->addLayer(filter);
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
        doc.ownHistoryManager()->saveCurrentSatateIfNeaded();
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

    // Saves through Save As with the panel answered by path; true when it saved.
    bool saveAs(VXDocument& doc, const std::string& path)
    {
        ui::SavePanel::setTestResponder([path](const ui::SavePanel&) { return std::vector<std::string> { path }; });
        bool done = false, saved = false;
        doc.ui::Document::runModalSavePanelForSaveOperation(ui::SaveOperation::SaveAs, [&](bool ok, const std::string&) {
            done = true;
            saved = ok;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return saved;
    }

    std::shared_ptr<VXDocument> reopen(const std::string& package)
    {
        auto doc = std::make_shared<VXDocument>();
        std::string error;
        EXPECT_TRUE(doc->readFromURL(package, VXDocument::kPackageDocumentType, &error)) << error;
        doc->setFileURL(package);
        doc->setFileType(VXDocument::kPackageDocumentType);
        controller->addDocument(doc);
        doc->makeWindowControllers();
        EXPECT_TRUE(waitFor([&] { return doc->isClosed() || (doc->imageProcessor() && !doc->isLoading()
                                                                 && doc->appState()->currentMode() == kVXModeMain); }));
        return doc;
    }

    base::Value packageInfo(const std::string& package)
    {
        auto info = base::PropertyList::fromFile(package + "/Contents/Info.plist");
        return info ? *info : base::Value();
    }

    std::shared_ptr<VXDocumentController> vxController;
    std::string photo;
};

struct HistoryCase {
    const char* name;
    bool fullHistory;
};

class VXDocumentRoundTripTest : public VXDocumentPackageTest, public ::testing::WithParamInterface<HistoryCase> { };

TEST_P(VXDocumentRoundTripTest, SaveCloseReopenGivesSameRenderAndLevels)
{
    base::UserDefaults::standard().setBool(GetParam().fullHistory, VXDocument::kSaveHistoryToDocumentKey);
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    ASSERT_TRUE(doc->isDocumentEdited());
    const gfx::Image before = render(*doc);
    const int levels = doc->ownHistoryManager()->levelsOfHistory();
    const int current = doc->ownHistoryManager()->currentLevelOfHistory();
    ASSERT_GE(levels, 3);

    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(saveAs(*doc, root + "/edit"));
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_EQ(doc->fileURL(), package);
    EXPECT_EQ(vxController->lastSavedFileDirectoryURL(), root);
    EXPECT_TRUE(doc->documentAccessoryController());
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));

    // The layout and the keys of the package.
    base::Value info = packageInfo(package);
    ASSERT_TRUE(info.isDictionary());
    EXPECT_EQ(info["VXOriginalImagePath"].asString(), photo);
    EXPECT_TRUE(info["VXHistoryDict"].isDictionary());
    EXPECT_TRUE(info["VXSaveHistoryToDocument"].isBool());
    EXPECT_EQ(info["VXSaveHistoryToDocument"].asBool(), GetParam().fullHistory);
    EXPECT_EQ(info["CFBundlePackageType"].asString(), "BNDL"); // from the template
    EXPECT_TRUE(info["VXQuickLookThumbnailSize"].asString().starts_with("{"));
    auto pkgInfo = base::FileManager::readFile(package + "/Contents/PkgInfo");
    ASSERT_TRUE(pkgInfo);
    EXPECT_EQ(std::string(pkgInfo->begin(), pkgInfo->end()), "BNDL????");
    auto thumbnail = gfx::ImageSource::createWithFile(package + "/Contents/Thumbnail");
    ASSERT_TRUE(thumbnail);
    EXPECT_EQ(thumbnail->type(), gfx::ImageType::TIFF);
    EXPECT_TRUE(base::FileManager::isDirectory(package + "/Contents/History"));
    auto raw = base::FileManager::readFile(package + "/Contents/Info.plist");
    EXPECT_EQ(std::string(raw->begin(), raw->begin() + 5), "<?xml");

    doc->close();
    auto again = reopen(package);
    ASSERT_FALSE(again->isClosed());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(again->needSaveFullHistoryToDocument(), GetParam().fullHistory);
    const gfx::Image after = render(*again);
    ASSERT_EQ(after.pixelWidth(), before.pixelWidth());
    ASSERT_EQ(after.pixelHeight(), before.pixelHeight());
    int differing = 0;
    for (int y = 0; y < after.pixelHeight(); ++y)
        for (int x = 0; x < after.pixelWidth(); ++x)
            differing += !(after.pixel(x, y) == before.pixel(x, y));
    EXPECT_EQ(differing, 0);
    auto history = again->ownHistoryManager();
    if (GetParam().fullHistory) {
        EXPECT_EQ(history->levelsOfHistory(), levels);
        EXPECT_EQ(history->currentLevelOfHistory(), current);
    } else {
        EXPECT_EQ(history->levelsOfHistory(), 1);
    }
    EXPECT_FALSE(again->isDocumentEdited());
}

INSTANTIATE_TEST_SUITE_P(History, VXDocumentRoundTripTest,
                         ::testing::Values(HistoryCase { "fullHistory", true }, HistoryCase { "oneStep", false }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXDocumentPackageTest, MovedOriginalOpensFromCachedCopyAndHostImageTakesItsPlace)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    // The history keeps a copy of the original (as a host hand-over does).
    ASSERT_FALSE(doc->ownHistoryManager()->updateCacheTextureWithPath(photo).empty());
    const gfx::Image before = render(*doc);
    base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
    const std::string package = root + "/moved.slvn";
    ASSERT_TRUE(saveAs(*doc, package));
    doc->close();

    ASSERT_TRUE(base::FileManager::moveItem(photo, root + "/elsewhere.jpg"));
    auto again = reopen(package);
    ASSERT_FALSE(again->isClosed());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(again->originalImagePath(), photo);
    const gfx::Image after = render(*again);
    EXPECT_EQ(after.pixelWidth(), before.pixelWidth());
    again->close();

    // A host's stored state: the cached original is left out, and the host's current image
    // lands under the cached name when the state is read back.
    auto state = std::make_shared<VXDocument>();
    auto wrapper = ui::FileWrapper::readFromPath(package);
    ASSERT_TRUE(wrapper);
    base::Value info = packageInfo(package);
    const std::string cachedName = info["VXHistoryDict"]["cachedTexturesDict"][photo].asString();
    ASSERT_FALSE(cachedName.empty());
    const std::string hostImage = testpaths::testdata("photos/BlueSquare.jpg");
    std::string error;
    ASSERT_TRUE(state->readFromFileWrapper(wrapper, VXDocument::kPackageDocumentType, hostImage, &error)) << error;
    const std::string landed = state->ownHistoryManager()->historyPath() + "/resources/" + cachedName;
    EXPECT_EQ(base::FileManager::readFile(landed), base::FileManager::readFile(hostImage));
}

// A sparse file of `size` bytes: no disk, but reading it would cost `size` of memory and time.
void sparseFile(const std::string& path, off_t size)
{
    base::FileManager::removeItem(path);
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
}

TEST_F(VXDocumentPackageTest, HugeThumbnailAndPkgInfoAreNeverRead)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
    const std::string package = root + "/thumb.slvn";
    ASSERT_TRUE(saveAs(*doc, package));
    const int levels = doc->ownHistoryManager()->levelsOfHistory();
    doc->close();
    // Both over the per-file limit: reading either would refuse the package.
    sparseFile(package + "/Contents/Thumbnail", off_t(VXDocumentPackage::kMaximumFileBytes) + 1);
    sparseFile(package + "/Contents/PkgInfo", off_t(VXDocumentPackage::kMaximumFileBytes) + 1);

    auto wrapper = VXDocumentPackage::readPackage(package);
    ASSERT_TRUE(wrapper);
    EXPECT_FALSE(wrapper->fileWrapperNamed("Contents")->fileWrapperNamed("Thumbnail"));
    auto again = reopen(package);
    ASSERT_FALSE(again->isClosed());
    EXPECT_TRUE(alerts.empty());
    EXPECT_EQ(again->ownHistoryManager()->levelsOfHistory(), levels);
    EXPECT_FALSE(render(*again).isEmpty());
}

struct OverLimitCase {
    const char* name;
    std::function<void(const std::string& contents)> grow;
    const char* cause; // in the alert's explanation
};

class VXDocumentOverLimitTest : public VXDocumentPackageTest, public ::testing::WithParamInterface<OverLimitCase> { };

TEST_P(VXDocumentOverLimitTest, OpeningIsRefusedWithAnAlertThatSaysWhy)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    ASSERT_FALSE(doc->ownHistoryManager()->updateCacheTextureWithPath(photo).empty());
    base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
    const std::string package = root + "/big.slvn";
    ASSERT_TRUE(saveAs(*doc, package));
    doc->close();
    ASSERT_TRUE(controller->documents().empty());
    GetParam().grow(package + "/Contents");

    vxController->openDocumentsWithContentsOfURLs({ package }, true);
    base::RunLoop::main().runUntilIdle();
    // Only the welcome window shows after the alert: nothing holds the package.
    for (const auto& open : controller->documents())
        EXPECT_TRUE(open->fileURL().empty()) << open->fileURL();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "The file \"big.slvn\" could not be opened.");
    EXPECT_NE(alerts[0].informative.find(GetParam().cause), std::string::npos) << alerts[0].informative;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, VXDocumentOverLimitTest,
    ::testing::Values(
        OverLimitCase { "tooManyFiles",
                        [](const std::string& c) {
                            const std::string folder = c + "/History/resources";
                            base::FileManager::createDirectory(folder, true);
                            for (size_t i = 0; i <= VXDocumentPackage::kMaximumFileCount; ++i)
                                ::close(::open((folder + "/f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644));
                        },
                        "more than 10000 files and folders" },
        OverLimitCase { "historyIndexOverThePropertyListLimit",
                        [](const std::string& c) {
                            sparseFile(c + "/History/History.plist", off_t(base::PropertyList::kMaximumFileBytes) + 1);
                        },
                        "Contents/History/History.plist: larger than" },
        OverLimitCase { "resourceOverTheFileLimit",
                        [](const std::string& c) {
                            sparseFile(c + "/History/resources/huge.tif", off_t(VXDocumentPackage::kMaximumFileBytes) + 1);
                        },
                        "Contents/History/resources/huge.tif: larger than" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXDocumentPackageTest, FailedSaveKeepsEditsMarkedAndOldPackageWhole)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    // A name just short of the file-name limit: the package can be made once, but the new
    // one cannot be built beside it.
    const std::string package = root + "/" + std::string(240, 'e') + ".slvn";
    ASSERT_TRUE(base::FileManager::createDirectory(package + "/Contents", true));
    ASSERT_TRUE(base::FileManager::writeAtomically(package + "/Contents/Info.plist", std::string_view("old")));
    bool done = false, saved = true;
    doc->saveToURL(package, VXDocument::kPackageDocumentType, ui::SaveOperation::SaveAs,
                   [&](bool ok, const std::string&) {
                       done = true;
                       saved = ok;
                   });
    ASSERT_TRUE(waitFor([&] { return done; }));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(doc->isDocumentEdited());
    ASSERT_EQ(alerts.size(), 1u); // the failure is shown
    auto old = base::FileManager::readFile(package + "/Contents/Info.plist");
    ASSERT_TRUE(old);
    EXPECT_EQ(std::string(old->begin(), old->end()), "old");
    EXPECT_FALSE(VXProgress::isProgressActive(doc->appState()->currentWindow()));
}

struct BadPackageCase {
    const char* name;
    std::function<void(const std::string& contents)> damage;
};

class VXDocumentBadPackageTest : public VXDocumentPackageTest, public ::testing::WithParamInterface<BadPackageCase> { };

TEST_P(VXDocumentBadPackageTest, ReadFailsAndWritesNothingOutside)
{
    // A good package first, then damaged.
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    ASSERT_FALSE(doc->ownHistoryManager()->updateCacheTextureWithPath(photo).empty());
    const std::string package = root + "/bad.slvn";
    ASSERT_TRUE(saveAs(*doc, package));
    doc->close();
    GetParam().damage(package + "/Contents");

    auto reader = std::make_shared<VXDocument>();
    std::string error;
    EXPECT_FALSE(reader->readFromURL(package, VXDocument::kPackageDocumentType, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(base::FileManager::fileExists(base::FileManager::cachesDirectory() + "/x"));
    EXPECT_FALSE(base::FileManager::fileExists(VXHistoryManager::historyRootDirectory() + "/x"));
    // The host-state form cannot place its image outside the resources either.
    auto wrapper = ui::FileWrapper::readFromPath(package);
    ASSERT_TRUE(wrapper);
    EXPECT_FALSE(reader->readFromFileWrapper(wrapper, VXDocument::kPackageDocumentType,
                                             testpaths::testdata("photos/BlueSquare.jpg"), &error));
    EXPECT_FALSE(base::FileManager::fileExists(VXHistoryManager::historyRootDirectory() + "/x"));
}

void rewriteInfo(const std::string& contents, const std::function<void(base::Value&)>& change)
{
    auto info = base::PropertyList::fromFile(contents + "/Info.plist");
    ASSERT_TRUE(info);
    change(*info);
    ASSERT_TRUE(base::PropertyList::writeFile(*info, contents + "/Info.plist", base::PropertyList::Format::XML));
}

INSTANTIATE_TEST_SUITE_P(
    Damage, VXDocumentBadPackageTest,
    ::testing::Values(
        BadPackageCase { "cachedNameLeavesResources",
                         [](const std::string& c) {
                             rewriteInfo(c, [](base::Value& info) {
                                 base::Value history = info["VXHistoryDict"];
                                 base::Value cached = base::Value::Dictionary();
                                 for (const auto& [k, v] : history["cachedTexturesDict"].asDictionary())
                                     cached.set(k, "../x");
                                 history.set("cachedTexturesDict", cached);
                                 info.set("VXHistoryDict", history);
                             });
                         } },
        BadPackageCase { "missingOriginalPath",
                         [](const std::string& c) { rewriteInfo(c, [](base::Value& info) { info.remove("VXOriginalImagePath"); }); } },
        BadPackageCase { "truncatedInfo",
                         [](const std::string& c) {
                             auto bytes = base::FileManager::readFile(c + "/Info.plist");
                             bytes->resize(bytes->size() / 2);
                             base::FileManager::writeAtomically(c + "/Info.plist", *bytes);
                         } },
        BadPackageCase { "garbageInfo",
                         [](const std::string& c) {
                             base::FileManager::writeAtomically(c + "/Info.plist", std::string_view("\x01\x02garbage"));
                         } },
        BadPackageCase { "noInfo", [](const std::string& c) { base::FileManager::removeItem(c + "/Info.plist"); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(VXDocumentPackageTest, FlatPropertyListNeedsTheOriginalPath)
{
    base::Value flat = base::Value::Dictionary();
    flat.set("VXHistoryDict", base::Value::Dictionary());
    auto data = base::PropertyList::toData(flat, base::PropertyList::Format::XML);
    auto doc = std::make_shared<VXDocument>();
    std::string error;
    EXPECT_FALSE(doc->readFromData(*data, VXDocument::kPackageDocumentType, &error));
    EXPECT_TRUE(doc->originalImagePath().empty());
    flat.set("VXOriginalImagePath", 42);
    data = base::PropertyList::toData(flat, base::PropertyList::Format::XML);
    EXPECT_FALSE(doc->readFromData(*data, VXDocument::kPackageDocumentType, &error));
    flat.set("VXOriginalImagePath", photo);
    data = base::PropertyList::toData(flat, base::PropertyList::Format::XML);
    EXPECT_TRUE(doc->readFromData(*data, VXDocument::kPackageDocumentType, &error)) << error;
    EXPECT_EQ(doc->originalImagePath(), photo);
    EXPECT_FALSE(doc->readFromData(*data, "ImageType", &error));
}

TEST_F(VXDocumentPackageTest, NoticeOnceThenSaveRunsAtTheMainModeTransitEnd)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    doc->setDisplayNameWhenUrlOfContents(photo);
    auto state = doc->appState();
    int panels = 0;
    ui::SavePanel::setTestResponder([&](const ui::SavePanel& panel) {
        ++panels;
        EXPECT_EQ(panel.nameFieldStringValue(), "photo"); // no extension
        return std::vector<std::string> { root + "/saved" };
    });
    auto enterBrush = [&] {
        state->transitStart(kVXModeBrush);
        state->transitRelease("test");
        ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeBrush; }));
    };

    // First time: the notice, answered Cancel; nothing is saved, and the key is set.
    enterBrush();
    alertAnswer = 1;
    doc->saveDocumentAs(nullptr);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Important notice!");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Continue", "Cancel" }));
    EXPECT_NE(alerts[0].informative.find("\u201CSave As...\u201D will save your image as .slvn (Solvane native format)."),
              std::string::npos);
    EXPECT_NE(alerts[0].informative.find(".\n\nIf you are finished"), std::string::npos);
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(VXDocument::kSaveWarningWasShowKey));
    EXPECT_EQ(doc->saveState(), 0u);
    EXPECT_EQ(state->currentMode(), kVXModeBrush);

    // Again: no notice; the move to the main mode runs and the save follows at its end.
    doc->saveDocumentAs(nullptr);
    EXPECT_EQ(alerts.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return panels == 1 && !doc->isDocumentEdited(); }));
    EXPECT_EQ(state->currentMode(), kVXModeMain);
    EXPECT_EQ(doc->saveState(), 0u);
    EXPECT_TRUE(base::FileManager::isDirectory(root + "/saved.slvn"));

    // A refused move to the main mode drops the pending save: no panel turns up later.
    enterBrush();
    auto cancel = base::NotificationCenter::defaultCenter().addObserver(
        kVXTransitChangeCheckNotification, state, [&](const base::Notification&) { state->transitCancel(); });
    doc->saveDocument(nullptr);
    ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeBrush && doc->saveState() == 0; }));
    cancel.remove();
    state->transitStart(kVXModeMain);
    state->transitRelease("test");
    ASSERT_TRUE(waitForAnimated([&] { return state->currentMode() == kVXModeMain; }));
    EXPECT_EQ(panels, 1);
}

// The estimate: history plus the package preview; the preview is rendered once and its
// size reused when the box changes; while an estimate runs the size hides behind a spinner.
TEST_F(VXDocumentPackageTest, AccessoryShowsTheSizeOfTheChosenHistory)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    base::UserDefaults::standard().setBool(false, VXDocument::kSaveHistoryToDocumentKey);
    auto accessory = std::make_shared<VXExportDocumentAccessoryController>(doc);
    accessory->view();
    EXPECT_TRUE(accessory->documentSizeTextField()->isHidden());
    EXPECT_TRUE(accessory->progressIndicator()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return accessory->estimatedSize().has_value(); }));
    EXPECT_FALSE(accessory->documentSizeTextField()->isHidden());
    EXPECT_FALSE(accessory->progressIndicator()->isAnimating());
    const double oneStep = *accessory->estimatedSize();
    const auto preview = accessory->thumbDataLength();
    EXPECT_GT(preview, 0u);
    EXPECT_EQ(accessory->lowResRenderCount(), 1);

    // The box, clicked as the user does, writes the user default before the estimate reads it.
    accessory->historyCheckBox()->performClick();
    EXPECT_TRUE(base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey));
    EXPECT_TRUE(accessory->progressIndicator()->isAnimating());
    ASSERT_TRUE(waitFor([&] { return accessory->estimatedSize().has_value(); }));
    const double full = *accessory->estimatedSize();
    EXPECT_GT(full, oneStep);
    // Masks are stored compressed: a small edit's full history may be under a megabyte.
    const std::string shown = accessory->documentSizeTextField()->stringValue();
    EXPECT_TRUE(shown.find("MB") != std::string::npos || shown.find("KB") != std::string::npos) << shown;

    accessory->historyCheckBox()->performClick();
    EXPECT_FALSE(base::UserDefaults::standard().boolForKey(VXDocument::kSaveHistoryToDocumentKey));
    ASSERT_TRUE(waitFor([&] { return accessory->estimatedSize().has_value(); }));
    EXPECT_DOUBLE_EQ(*accessory->estimatedSize(), oneStep);
    EXPECT_EQ(accessory->lowResRenderCount(), 1);
    EXPECT_EQ(accessory->thumbDataLength(), preview);

}

// --- Saving a package another window or program saves too

class VXDocumentSaveOverTest : public VXDocumentPackageTest {
protected:
    void SetUp() override
    {
        VXDocumentPackageTest::SetUp();
        // The full history, so each save's steps tell whose it was.
        base::UserDefaults::standard().setBool(true, VXDocument::kSaveHistoryToDocumentKey);
        menus = VXMainMenuController::create();
        VXMenu::setMainMenu(menus->mainMenu());
    }
    void TearDown() override
    {
        if (holder && holder->isRunning())
            holder->terminate();
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        VXDocumentPackageTest::TearDown();
    }

    static ui::WindowPtr windowOf(VXDocument& doc) { return doc.appState()->currentWindow(); }

    // File > Save with the document's window in front, as the user chooses it; the save
    // has begun when this returns (its progress sheet shows).
    void chooseSave(VXDocument& doc)
    {
        windowOf(doc)->makeKeyAndOrderFront();
        auto file = menus->submenuWithTag(VXMainMenuController::kFileMenuTag);
        ASSERT_TRUE(file);
        for (const auto& item : file->items())
            if (item->action() == "saveDocument:") {
                ASSERT_TRUE(item->performAction());
                return;
            }
        FAIL() << "no File > Save";
    }

    // Runs the loop (and the clock, for the save's looks at the lock) until the save ended.
    bool saveEnded(VXDocument& doc)
    {
        return waitFor([&] { return !VXProgress::isProgressActive(windowOf(doc)); }, 60,
                       [this] { clock->advance(ui::Document::kWriteLockPollInterval); });
    }

    // Two windows on one package: the first saved its edit as the package, the second
    // opened it, and the first then saved another edit over it.
    void twoWindowsOnOnePackage(std::shared_ptr<VXDocument>& first, std::shared_ptr<VXDocument>& second,
                                const std::string& package)
    {
        first = openImage(photo);
        ASSERT_FALSE(first->isClosed());
        edit(*first);
        ASSERT_TRUE(saveAs(*first, package));
        second = reopen(package);
        ASSERT_FALSE(second->isClosed());
        edit(*first);
        chooseSave(*first);
        ASSERT_TRUE(saveEnded(*first));
    }

    int levelsInPackage(const std::string& package)
    {
        return static_cast<int>(packageInfo(package)["VXHistoryDict"]["LevelsCount"].asInt(-1));
    }

    // The other program: flock(1) holding the lock file a save takes, until terminated.
    void holdLock(const std::string& lockFile)
    {
        ASSERT_TRUE(base::FileManager::writeAtomically(lockFile, std::string_view("")));
        holder = std::make_unique<base::Task>(std::vector<std::string> { "flock", "--exclusive", lockFile, "sleep", "600" });
        auto environment = base::Task::currentEnvironment();
        environment["HOME"] = root + "/holder";
        environment["XDG_RUNTIME_DIR"] = root + "/holder-run";
        holder->setEnvironment(environment);
        holder->setStartsProcessGroup(true);
        ASSERT_TRUE(holder->launch());
        // Held once a lock of our own cannot be had on the same file.
        ASSERT_TRUE(waitFor([&] {
            const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC);
            const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            if (fd >= 0)
                ::close(fd); // lets go of any lock it took
            return held;
        }, 30));
    }

    // Runs the loop and the clock until the window shows a progress sheet with Cancel.
    std::shared_ptr<VXProgressWithPercentsWindow> waitingSheet(const ui::WindowPtr& window)
    {
        std::shared_ptr<VXProgressWithPercentsWindow> sheet;
        const bool shown = waitFor([&] {
            sheet = VXProgress::progressWindowForWindow(window);
            return sheet && sheet->cancelButton();
        }, 60, [this] { clock->advance(ui::Document::kWriteLockPollInterval); });
        return shown ? sheet : nullptr;
    }

    // The sheet's title is laid out whole: its field is as tall as the text wrapped at its
    // width, and lies inside the sheet above the Cancel button.
    static void expectWholeTitleShown(const std::shared_ptr<VXProgressWindow>& sheet)
    {
        auto label = sheet->titleTextField.lock();
        ASSERT_TRUE(label);
        EXPECT_EQ(label->stringValue(), sheet->progressTitle());
        const gfx::Size text = gfx::Text::measure(label->stringValue(), label->font(), label->bounds().width() - 4);
        EXPECT_GE(label->bounds().height(), std::ceil(text.height)) << "the title is cut";
        const ui::Rect inSheet = label->convertRectToView(label->bounds(), nullptr);
        const ui::Rect content = sheet->contentView()->bounds();
        EXPECT_TRUE(content.contains(inSheet)) << "the title runs out of the sheet";
        if (auto cancel = sheet->cancelButton()) {
            EXPECT_GE(inSheet.minY(), cancel->convertRectToView(cancel->bounds(), nullptr).maxY());
        }
    }

    std::shared_ptr<VXMainMenuController> menus;
    std::unique_ptr<base::Task> holder;
};

// Two windows on one package: the second to save is asked instead of silently writing over
// the first's save, and each answer does what it says. Nothing is written while asking.
TEST_F(VXDocumentSaveOverTest, SavingOverAnotherWindowsSaveAsksFirst)
{
    const std::string package = root + "/edit.slvn";
    std::shared_ptr<VXDocument> first, second;
    ASSERT_NO_FATAL_FAILURE(twoWindowsOnOnePackage(first, second, package));
    // The first has saved again; the second, edited meanwhile, saves next.
    ASSERT_TRUE(alerts.empty()) << alerts.front().message;
    EXPECT_FALSE(first->isDocumentEdited());
    const auto firstSave = ui::FileWrapper::versionOfPath(package);
    const int firstLevels = levelsInPackage(package);
    ASSERT_EQ(firstLevels, first->ownHistoryManager()->levelsOfHistory());
    edit(*second);
    edit(*second);
    ASSERT_NE(second->ownHistoryManager()->levelsOfHistory(), firstLevels);

    alertAnswer = 2; // Cancel
    chooseSave(*second);
    ASSERT_TRUE(saveEnded(*second));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "\u201Cedit.slvn\u201D was changed by another window or program since this window "
                                 "opened or saved it.");
    EXPECT_EQ(alerts[0].buttons, (std::vector<std::string> { "Keep Mine", "Reload", "Cancel" }));
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), firstSave) << "written over while asking";
    EXPECT_EQ(levelsInPackage(package), firstLevels);
    EXPECT_TRUE(second->isDocumentEdited());

    // Keep Mine writes this window's edit, once asked; the next save of it asks nothing.
    alertAnswer = 0;
    chooseSave(*second);
    ASSERT_TRUE(saveEnded(*second));
    EXPECT_EQ(alerts.size(), 2u);
    EXPECT_FALSE(second->isDocumentEdited());
    const int secondLevels = second->ownHistoryManager()->levelsOfHistory();
    EXPECT_EQ(levelsInPackage(package), secondLevels);
    edit(*second);
    chooseSave(*second);
    ASSERT_TRUE(saveEnded(*second));
    EXPECT_EQ(alerts.size(), 2u);
    const int secondAgain = second->ownHistoryManager()->levelsOfHistory();
    EXPECT_EQ(levelsInPackage(package), secondAgain);
    second->close();

    // Reload: the first window, edited on top of what it last saved, shows the package as
    // the other window left it.
    edit(*first);
    alertAnswer = 1;
    chooseSave(*first);
    ASSERT_TRUE(saveEnded(*first));
    EXPECT_EQ(alerts.size(), 3u);
    EXPECT_EQ(levelsInPackage(package), secondAgain);
    EXPECT_TRUE(first->isClosed());
    std::shared_ptr<VXDocument> reloaded;
    ASSERT_TRUE(waitFor([&] {
        for (const auto& d : controller->documents())
            if (auto doc = std::dynamic_pointer_cast<VXDocument>(d); doc && doc != first && doc->fileURL() == package)
                reloaded = doc;
        return reloaded && reloaded->imageProcessor() && !reloaded->isLoading()
            && reloaded->appState()->currentMode() == kVXModeMain;
    }));
    EXPECT_EQ(reloaded->ownHistoryManager()->levelsOfHistory(), secondAgain);
    EXPECT_FALSE(reloaded->isDocumentEdited());
    EXPECT_EQ(alerts.size(), 3u);
}

// The same question answered from the keyboard in its window, as the display hands the keys
// over: Return and Escape both cancel (nothing written, the edit kept), since Return out of
// habit must not write over the other's save; Keep Mine, clicked, still writes this edit.
TEST_F(VXDocumentSaveOverTest, ReturnAndEscapeOnTheChangedFileQuestionWriteNothing)
{
    const std::string package = root + "/edit.slvn";
    std::shared_ptr<VXDocument> first, second;
    ASSERT_NO_FATAL_FAILURE(twoWindowsOnOnePackage(first, second, package));
    const auto firstSave = ui::FileWrapper::versionOfPath(package);
    edit(*second);

    // The display's modal loop: the question's window gets the key (or the click) and the
    // session ends with the answer.
    ui::Alert::setTestResponder(nullptr);
    struct RunnerReset {
        ~RunnerReset() { ui::ModalSession::setRunner(nullptr); }
    } reset;
    std::string answer;
    std::vector<std::string> asked;
    ui::ModalSession::setRunner([&](const ui::WindowPtr& window, const std::function<bool()>& isDone) {
        asked.push_back(window->title());
        auto app = ui::Application::shared();
        if (answer == "Keep Mine") {
            std::shared_ptr<ui::PanelButton> keepMine;
            for (const auto& view : window->contentView()->subviews())
                if (auto button = std::dynamic_pointer_cast<ui::PanelButton>(view); button && button->title() == answer)
                    keepMine = button;
            ASSERT_TRUE(keepMine);
            const ui::Point at = keepMine->convertPointToView(keepMine->bounds().center(), nullptr);
            app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, window));
            app->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, window));
        } else {
            const uint16_t code = answer == "\r" ? 36 : 53;
            app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, answer, answer, code, 0, window));
            app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, answer, answer, code, 0, window));
        }
        EXPECT_TRUE(isDone()) << "the question was not answered";
    });

    for (const std::string key : { "\r", "\x1b" }) {
        answer = key;
        const size_t before = asked.size();
        chooseSave(*second);
        ASSERT_TRUE(saveEnded(*second));
        ASSERT_EQ(asked.size(), before + 1) << "not asked";
        EXPECT_NE(asked.back().find("was changed by another window or program"), std::string::npos) << asked.back();
        EXPECT_EQ(ui::FileWrapper::versionOfPath(package), firstSave) << (key == "\r" ? "Return" : "Escape")
                                                                      << " wrote over the other save";
        EXPECT_TRUE(second->isDocumentEdited());
        EXPECT_FALSE(second->isClosed()) << "reloaded";
    }

    answer = "Keep Mine";
    chooseSave(*second);
    ASSERT_TRUE(saveEnded(*second));
    EXPECT_EQ(asked.size(), 3u);
    EXPECT_NE(ui::FileWrapper::versionOfPath(package), firstSave);
    EXPECT_FALSE(second->isDocumentEdited());
    EXPECT_EQ(levelsInPackage(package), second->ownHistoryManager()->levelsOfHistory());
}

// Another program holds the package's lock (it is saving it): the save waits without holding
// up the window, under a sheet whose Cancel stops it with nothing written; once the other
// lets go, the save goes through.
TEST_F(VXDocumentSaveOverTest, SaveWaitsForAnotherWriterWithoutFreezingAndCanBeCancelled)
{
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    const std::string package = root + "/edit.slvn";
    ASSERT_TRUE(saveAs(*doc, package));
    const auto saved = ui::FileWrapper::versionOfPath(package);

    // The other program: flock(1) holding the lock file a save takes.
    const std::string lockFile = root + "/.edit.slvn.lock";
    holdLock(lockFile);

    edit(*doc);
    chooseSave(*doc);
    auto window = windowOf(*doc);
    std::shared_ptr<VXProgressWithPercentsWindow> sheet;
    ASSERT_TRUE(waitFor([&] {
        sheet = VXProgress::progressWindowForWindow(window);
        return sheet && sheet->cancelButton();
    }, 60, [this] { clock->advance(ui::Document::kWriteLockPollInterval); }));
    EXPECT_EQ(sheet->progressTitle(), "Waiting for another window or program to finish saving \u201Cedit.slvn\u201D...");
    expectWholeTitleShown(sheet);

    // The main thread goes on: posted work and timers run, the window draws, and the save
    // keeps waiting.
    bool posted = false, timed = false;
    base::RunLoop::main().post([&] { posted = true; });
    base::RunLoop::main().scheduleAfter(1.0, [&] { timed = true; });
    clock->advance(2.0);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timed);
    EXPECT_FALSE(window->snapshot().isEmpty());
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), saved);

    // Cancel, clicked as the user does: the save ends, nothing written, nothing told.
    auto cancel = sheet->cancelButton();
    const ui::Point at = cancel->convertPointToView({ cancel->bounds().midX(), cancel->bounds().midY() }, nullptr);
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, sheet));
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, sheet));
    ASSERT_TRUE(saveEnded(*doc));
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    EXPECT_TRUE(doc->isDocumentEdited());
    EXPECT_EQ(ui::FileWrapper::versionOfPath(package), saved);
    clock->advance(ui::FileWrapper::kWriteLockWait * 2);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(alerts.empty()) << "a cancelled wait ended later on its own";

    // Saved again, and the other lets go while the save waits: it goes through.
    chooseSave(*doc);
    ASSERT_TRUE(waitFor([&] {
        auto s = VXProgress::progressWindowForWindow(window);
        return s && s->cancelButton();
    }, 60, [this] { clock->advance(ui::Document::kWriteLockPollInterval); }));
    holder->terminate();
    holder->waitUntilExit();
    ASSERT_TRUE(saveEnded(*doc));
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;
    EXPECT_FALSE(doc->isDocumentEdited());
    EXPECT_NE(ui::FileWrapper::versionOfPath(package), saved);
    EXPECT_EQ(levelsInPackage(package), doc->ownHistoryManager()->levelsOfHistory());
}

// Another program is saving a package when the user opens it: the open waits without
// holding up the window, under a sheet whose Cancel opens nothing and says nothing is lost;
// once the other lets go, the package opens as it saved it.
TEST_F(VXDocumentSaveOverTest, OpenWaitsForAnotherWriterWithoutFreezingAndCanBeCancelled)
{
    const std::string package = root + "/edit.slvn";
    {
        auto saver = openImage(photo);
        ASSERT_FALSE(saver->isClosed());
        edit(*saver);
        ASSERT_TRUE(saveAs(*saver, package));
        saver->close();
    }
    const int levels = levelsInPackage(package);
    ASSERT_GT(levels, 0);
    // The window the user works in.
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    auto window = windowOf(*doc);
    window->makeKeyAndOrderFront();
    auto opened = [&]() -> std::shared_ptr<VXDocument> {
        for (const auto& d : controller->documents())
            if (auto open = std::dynamic_pointer_cast<VXDocument>(d); open && open->fileURL() == package)
                return open;
        return nullptr;
    };
    holdLock(root + "/.edit.slvn.lock");

    vxController->openDocumentsWithContentsOfURLs({ package });
    auto sheet = waitingSheet(window);
    ASSERT_TRUE(sheet) << "no waiting sheet on the window in front";
    EXPECT_EQ(sheet->progressTitle(), "Waiting for another window or program to finish saving \u201Cedit.slvn\u201D...");
    expectWholeTitleShown(sheet);

    // The main thread goes on: posted work and timers run, the window draws, and the open
    // keeps waiting, longer than a wait no one is shown.
    bool posted = false, timed = false;
    base::RunLoop::main().post([&] { posted = true; });
    base::RunLoop::main().scheduleAfter(1.0, [&] { timed = true; });
    clock->advance(ui::FileWrapper::kWriteLockWait + 2);
    base::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(posted);
    EXPECT_TRUE(timed);
    EXPECT_FALSE(window->snapshot().isEmpty());
    EXPECT_TRUE(VXProgress::isProgressActive(window));
    EXPECT_FALSE(opened());
    EXPECT_TRUE(alerts.empty()) << alerts.front().message;

    // Cancel, clicked as the user does: nothing opens, and the user is told nothing is lost.
    auto cancel = sheet->cancelButton();
    const ui::Point at = cancel->convertPointToView({ cancel->bounds().midX(), cancel->bounds().midY() }, nullptr);
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, at, sheet));
    sheet->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, at, sheet));
    ASSERT_TRUE(waitFor([&] { return !VXProgress::isProgressActive(window); }, 60,
                        [this] { clock->advance(ui::Document::kWriteLockPollInterval); }));
    EXPECT_FALSE(opened());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "\u201Cedit.slvn\u201D was not opened.");
    EXPECT_NE(alerts[0].informative.find("Nothing is lost"), std::string::npos) << alerts[0].informative;
    clock->advance(ui::FileWrapper::kWriteLockWait * 2);
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(alerts.size(), 1u) << "a cancelled wait ended later on its own";
    EXPECT_FALSE(opened());

    // Opened again, and the other lets go while the open waits: the package opens.
    vxController->openDocumentsWithContentsOfURLs({ package });
    ASSERT_TRUE(waitingSheet(window));
    holder->terminate();
    holder->waitUntilExit();
    std::shared_ptr<VXDocument> reopened;
    ASSERT_TRUE(waitFor([&] {
        reopened = opened();
        return reopened && reopened->imageProcessor() && !reopened->isLoading()
            && reopened->appState()->currentMode() == kVXModeMain;
    }, 60, [this] { clock->advance(ui::Document::kWriteLockPollInterval); }));
    EXPECT_EQ(reopened->ownHistoryManager()->levelsOfHistory(), levels);
    EXPECT_FALSE(VXProgress::isProgressActive(window));
    EXPECT_EQ(alerts.size(), 1u) << alerts.back().message;
}

// Permissions do not bind the superuser, so there the folder is made read-only by a mount:
// the test runs again in a mount namespace of its own, where the folder is bound over
// itself read-only (as the export's test does).
constexpr const char* kReadOnlySaveVariable = "SOLVANE_TEST_READ_ONLY_SAVE";

// A save into a folder that cannot be written tells why in plain words, as export does,
// not through the lock file's internals.
TEST_F(VXDocumentSaveOverTest, SaveIntoAReadOnlyFolderSaysSo)
{
    const bool superuser = ::geteuid() == 0;
    if (superuser && !std::getenv(kReadOnlySaveVariable)) {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        base::Task child({ "unshare", "--mount", "--propagation", "private", self,
                           "--gtest_filter=VXDocumentSaveOverTest.SaveIntoAReadOnlyFolderSaysSo" });
        auto environment = base::Task::currentEnvironment();
        environment[kReadOnlySaveVariable] = "1";
        child.setEnvironment(environment);
        const auto result = child.runAndCapture({}, 240.0);
        ASSERT_TRUE(result.launched) << result.error;
        if (result.standardError.find("unshare failed") != std::string::npos)
            GTEST_SKIP() << "no mount namespace can be made here: " << result.standardError;
        EXPECT_TRUE(result.succeeded()) << result.standardOutput << result.standardError;
        EXPECT_NE(result.standardOutput.find("[  PASSED  ] 1 test"), std::string::npos) << result.standardOutput;
        return;
    }
    auto doc = openImage(photo);
    ASSERT_FALSE(doc->isClosed());
    edit(*doc);
    const std::string locked = root + "/locked";
    ASSERT_TRUE(base::FileManager::createDirectory(locked, false));
    if (superuser) {
        ASSERT_EQ(::mount(locked.c_str(), locked.c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        ASSERT_EQ(::mount(nullptr, locked.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr), 0)
            << std::strerror(errno);
    } else {
        ::chmod(locked.c_str(), 0555);
    }
    const bool saved = saveAs(*doc, locked + "/edit");
    if (superuser)
        ::umount2(locked.c_str(), MNT_DETACH);
    else
        ::chmod(locked.c_str(), 0755);
    EXPECT_FALSE(saved);
    ASSERT_TRUE(waitFor([&] { return !alerts.empty(); }));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].message.find("could not be saved"), std::string::npos) << alerts[0].message;
    EXPECT_EQ(alerts[0].informative,
              superuser ? "The disk is read-only." : "The folder is read-only: you may not write in it.");
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(locked, true).empty());
    EXPECT_TRUE(doc->isDocumentEdited());
}

} // namespace
