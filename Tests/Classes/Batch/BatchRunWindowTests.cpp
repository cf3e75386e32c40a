// A whole batch run from the batch window in the application's real document window.

#include "BatchWindowTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchOptionsViewController.h"
#include "Application/UserStories/Batch/VXSolvaneBatchProcessViewController.h"
#include "Application/UserStories/Batch/VXSolvaneBatchProcessingWindowController.h"

#include "ImageIO/ColorSpace.h"
#include "ImageIO/ImageSource.h"
#include "Modal/Alert.h"
#include "Modal/OpenPanel.h"
#include "Modal/PanelButton.h"
#include "VXPresetService.h"

#include <filesystem>
#include <functional>
#include <map>
#include <set>

namespace {

std::string contentsOf(const std::string& path)
{
    auto bytes = base::FileManager::readFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

double meanLevel(const gfx::Image& image)
{
    const gfx::Image rgba = image.converted(gfx::PixelFormat::RGBA8);
    double sum = 0;
    for (int y = 0; y < rgba.pixelHeight(); ++y)
        for (int x = 0; x < rgba.pixelWidth(); ++x) {
            const uint8_t* p = rgba.row(y) + x * 4;
            sum += (p[0] + p[1] + p[2]) / (3 * 255.0);
        }
    return sum / std::max(1, rgba.pixelWidth() * rgba.pixelHeight());
}

class BatchRunWindowTest : public BatchWindowTest {
protected:
    void SetUp() override
    {
        BatchWindowTest::SetUp();
        folder = root + "/Shoot";
        ASSERT_TRUE(base::FileManager::createDirectory(folder, true));
        for (const char* name : { "photos/DSCN0010.jpg", "photos/Nikon_D70.jpg", "photos/ReaganSmallPng.png",
                                  "photos/Rudless.tiff" })
            copy(name);
        // Files whose headers read but whose pictures cannot be decoded pass the scan.
        for (const char* name : kUnreadable)
            ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("bad/corrupted.jpg"), folder + "/" + name));
    }

    void copy(const std::string& testdata)
    {
        const std::string name = std::filesystem::path(testdata).filename().string();
        ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata(testdata), folder + "/" + name)) << testdata;
    }

    std::map<std::string, std::string> snapshotOfSources() const
    {
        std::map<std::string, std::string> files;
        for (const auto& name : base::FileManager::contentsOfDirectory(folder, true))
            files[name] = contentsOf(folder + "/" + name);
        return files;
    }

    std::shared_ptr<VXSolvaneBatchProcessingWindowController> batchWindow() const
    {
        return VXSolvaneBatchProcessing::sharedBatchProcessing()->shownWindowController();
    }

    // Command+B in a photo's window, then Add Photos... choosing `paths`: the batch sheet's
    // controller once its grid lists `count` photos, or null.
    std::shared_ptr<VXSolvaneBatchProcessingWindowController> openBatchWith(const std::vector<std::string>& paths,
                                                                            size_t count)
    {
        openPhoto();
        commandKey("b");
        auto batch = batchWindow();
        if (!sheet() || !batch) {
            ADD_FAILURE() << "Command+B shows no batch sheet";
            return nullptr;
        }
        chosenPaths = paths;
        click(buttonTitled("Add Photos..."));
        if (!waitForAnimated([&] { return grid()->numberOfItemsInSection(0) == count; }, 60)) {
            ADD_FAILURE() << "the grid does not list " << count << " photos";
            return nullptr;
        }
        return batch;
    }

    // Choose Folder... on the options page, the chooser answered with `out` (a folder the user
    // made in it).
    void chooseOutputFolder(const std::string& out)
    {
        ASSERT_TRUE(base::FileManager::createDirectory(out, true));
        chosenPaths = { out };
        click(buttonTitled("Choose Folder..."));
    }

    // Chooses an item of a pop-up as the user does: the selection, then its action.
    static void choose(const std::shared_ptr<ui::PopUpButton>& popup, const std::string& title)
    {
        const int index = popup->indexOfItemWithTitle(title);
        ASSERT_GE(index, 0) << title;
        popup->selectItemAtIndex(index);
        popup->sendAction();
    }

    static constexpr const char* kUnreadable[] = { "corrupted.jpg", "scan-0042.jpg" };
    std::string folder;
};

TEST_F(BatchRunWindowTest, AWholeRunFromTheWindow)
{
    // A preset of the user's own that brightens.
    base::Value exposure = base::Value::Dictionary();
    exposure.set("Value", 1.5);
    base::Value parameters = base::Value::Dictionary();
    parameters.set("Exposure", exposure);
    base::Value effect = base::Value::Dictionary();
    effect.set("Identifier", "KAVOExposureEffect");
    effect.set("Parameters", parameters);
    base::Value filter = base::Value::Dictionary();
    filter.set("Identifier", "KAVOExposureEffect");
    filter.set("Effects", base::Value::Array { effect });
    base::Value preset = base::Value::Dictionary();
    preset.set("AdjustmentLayers", base::Value::Array { filter });
    preset.set(kVXPresetIdentifierKey, "Bright.slvp");
    ASSERT_FALSE(VXPresetService::createPresetWithDic(preset).empty());

    const auto before = snapshotOfSources();
    const size_t listed = 4 + std::size(kUnreadable);
    auto batch = openBatchWith({ folder }, listed);
    ASSERT_TRUE(batch);
    auto process = buttonTitled("Process");
    ASSERT_TRUE(process);
    EXPECT_TRUE(process->isEnabled());
    click(process);
    auto options = batch->batchOptionsViewController();
    ASSERT_EQ(batch->presentedViewController(), options);

    choose(options->presetsGroupPopupButton(), "User");
    choose(options->presetsPopupButton(), "Bright");
    choose(options->typePopupButton(), "JPEG");
    choose(options->sizeModePopupButton(), "Long edge");
    options->longEdgeTextField()->setStringValue("800");
    options->controlTextDidChange(*options->longEdgeTextField());
    const std::string out = root + "/Exports";
    ASSERT_NO_FATAL_FAILURE(chooseOutputFolder(out));
    EXPECT_EQ(options->batchOptions()->outputFolderPath(), out);

    alertAnswer = 0; // Continue at every failure
    click(buttonTitled("Start"));
    auto run = batch->batchProcessViewController();
    ASSERT_EQ(batch->presentedViewController(), run);
    ASSERT_TRUE(waitForAnimated([&] { return !run->completionContainer()->isHidden(); }, 120));
    EXPECT_EQ(run->completionTextfield()->stringValue(),
              "Batch completed: 4 written, " + std::to_string(std::size(kUnreadable)) + " failed")
        << "a run with failures is not told as a success";
    EXPECT_DOUBLE_EQ(run->progressIndicator()->currentValue(), double(listed));
    std::vector<std::string> asked;
    for (const auto& alert : alerts) {
        EXPECT_EQ(alert.buttons, (std::vector<std::string> { "Continue", "Stop" }));
        asked.push_back(alert.message);
    }
    EXPECT_EQ(asked.size(), std::size(kUnreadable)) << "one question per unreadable file";

    click(buttonTitled("OK"));
    ASSERT_FALSE(run->failedPathsContainer()->isHidden());
    std::set<std::string> failed(run->failedToProcessUrls().begin(), run->failedToProcessUrls().end());
    std::set<std::string> expected;
    for (const char* name : kUnreadable)
        expected.insert(folder + "/" + name);
    EXPECT_EQ(failed, expected);
    EXPECT_EQ(run->failedPathsTableView()->numberOfRows(), expected.size());

    // Every output decodes, has the long side 800 and the preset's brighter look.
    const auto written = base::FileManager::contentsOfDirectory(out);
    EXPECT_EQ(written.size(), 4u);
    for (const auto& name : written) {
        auto source = gfx::ImageSource::createWithFile(out + "/" + name);
        ASSERT_EQ(source->status(), gfx::ImageSourceStatus::Complete) << name;
        EXPECT_EQ(source->type(), "public.jpeg") << name;
        const auto& p = source->properties();
        EXPECT_EQ(std::max(p.pixelWidth, p.pixelHeight), 800) << name;
        const std::string stem = std::filesystem::path(name).stem().string();
        std::string original;
        for (const auto& [file, bytes] : before)
            if (std::filesystem::path(file).stem().string() == stem)
                original = folder + "/" + file;
        ASSERT_FALSE(original.empty()) << name;
        const gfx::Image plain = gfx::ImageSource::createWithFile(original)->createImage();
        EXPECT_GT(meanLevel(source->createImage()), meanLevel(plain) + 0.03) << name << " has the preset's look";
    }
    EXPECT_EQ(snapshotOfSources(), before) << "no source file changed";

    click(buttonTitled("OK"));
    EXPECT_FALSE(sheet());
}

// The output folder chooser's "New Folder", used as a hand uses it: the name is asked for
// and typed; a name that is a path, or "." or "..", is refused and asked again with nothing
// made; the folder made under the typed name is the one chosen.
TEST_F(BatchRunWindowTest, NewFolderInTheFolderChooserIsNamedByTheUser)
{
    auto batch = openBatchWith({ folder }, 4 + std::size(kUnreadable));
    ASSERT_TRUE(batch);
    click(buttonTitled("Process"));
    auto options = batch->batchOptionsViewController();
    ASSERT_EQ(batch->presentedViewController(), options);
    const std::string out = root + "/out";
    ASSERT_TRUE(base::FileManager::createDirectory(out, true));
    options->batchOptions()->setOutputFolderPath(out);

    // The panels and questions answer only to the events sent to their windows.
    ui::OpenPanel::setTestResponder(nullptr);
    ui::Alert::setTestResponder(nullptr);
    click(buttonTitled("Choose Folder..."));
    auto panel = sheet()->attachedSheet();
    ASSERT_TRUE(panel) << "no folder chooser";
    auto newFolder = findView<ui::PanelButton>(panel->contentView(),
                                               [](const ui::PanelButton& b) { return b.title() == "New Folder"; });
    ASSERT_TRUE(newFolder);
    auto type = [&](const ui::WindowPtr& to, const std::string& text) {
        for (char c : text)
            sendKey(to, std::string(1, c), c == '\r' ? 36 : 0, 0);
    };
    auto made = [&] { return base::FileManager::contentsOfDirectory(out, true); };

    click(newFolder);
    for (const std::string refused : { "a/b", "..", "." }) {
        auto prompt = panel->attachedSheet();
        ASSERT_TRUE(prompt) << "no name asked for before " << refused;
        type(prompt, refused + "\r");
        EXPECT_TRUE(made().empty()) << "\"" << refused << "\" made something";
        EXPECT_TRUE(panel->attachedSheet()) << "\"" << refused << "\" was not asked again";
    }
    type(panel->attachedSheet(), "Exports\r");
    EXPECT_FALSE(panel->attachedSheet());
    EXPECT_EQ(made(), std::vector<std::string> { "Exports" });
    EXPECT_TRUE(base::FileManager::isDirectory(out + "/Exports"));

    // Return in the chooser takes the folder just made.
    type(panel, "\r");
    EXPECT_FALSE(sheet()->attachedSheet());
    EXPECT_EQ(options->batchOptions()->outputFolderPath(), out + "/Exports");
}

// Stop at the first failure ends the run; the images never processed are listed with the
// one that failed, and closing the window then ends it.
TEST_F(BatchRunWindowTest, StopAtAFailureListsEveryImageNotWritten)
{
    ASSERT_TRUE(base::FileManager::copyItem(testpaths::testdata("bad/corrupted.jpg"), folder + "/0-first.jpg"));
    const size_t listed = 5 + std::size(kUnreadable);
    auto batch = openBatchWith({ folder }, listed);
    ASSERT_TRUE(batch);
    click(buttonTitled("Process"));
    const std::string out = root + "/Exports";
    ASSERT_NO_FATAL_FAILURE(chooseOutputFolder(out));

    alertAnswer = 1; // Stop
    click(buttonTitled("Start"));
    auto run = batch->batchProcessViewController();
    ASSERT_TRUE(waitForAnimated([&] { return !run->completionContainer()->isHidden(); }, 120));
    EXPECT_EQ(run->completionTextfield()->stringValue(), "Batch processing has been canceled");
    EXPECT_EQ(alerts.size(), 1u);
    click(buttonTitled("OK"));
    ASSERT_FALSE(run->failedPathsContainer()->isHidden());
    EXPECT_EQ(run->failedToProcessUrls().size(), listed) << "the failed image and every image never processed";
    EXPECT_TRUE(base::FileManager::contentsOfDirectory(out).empty());
    // The window's close button ends the page once the list shows.
    click(batch->closeButton());
    EXPECT_FALSE(sheet());
}

// The Preset pop-up of the options page, opened with a click: the row under the pointer lights
// up as the pointer goes over the open list, and a click there chooses it.
TEST_F(BatchRunWindowTest, ThePresetPopupsRowsLightUnderThePointer)
{
    for (const char* name : { "Bright", "Dark" }) {
        base::Value preset = base::Value::Dictionary();
        preset.set("AdjustmentLayers", base::Value::Array {});
        preset.set(kVXPresetIdentifierKey, std::string(name) + ".slvp");
        ASSERT_FALSE(VXPresetService::createPresetWithDic(preset).empty());
    }
    auto batch = openBatchWith({ folder }, 4 + std::size(kUnreadable));
    ASSERT_TRUE(batch);
    click(buttonTitled("Process"));
    auto options = batch->batchOptionsViewController();
    ASSERT_EQ(batch->presentedViewController(), options);
    choose(options->presetsGroupPopupButton(), "User");
    auto popup = options->presetsPopupButton();
    ASSERT_FALSE(popup->isHidden());
    ASSERT_EQ(popup->numberOfItems(), 2);
    ASSERT_EQ(popup->indexOfSelectedItem(), 0);

    click(popup);
    ASSERT_TRUE(popup->isMenuOpen());
    auto shown = popup->window();
    auto list = findView<ui::PopUpList>(shown->contentView());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->highlightedIndex(), 0);
    const ui::Rect b = list->bounds();
    const ui::Point second = list->convertPointToView({ b.midX(), b.maxY() - 4 - 1.5 * ui::PopUpList::RowHeight }, nullptr);
    shown->sendEvent(*ui::Event::mouse(ui::EventType::MouseMoved, second, shown));
    EXPECT_EQ(list->highlightedIndex(), 1) << "the row under the pointer is not lit";
    shown->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, second, shown));
    shown->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, second, shown));
    finishAnimations();
    EXPECT_FALSE(popup->isMenuOpen());
    EXPECT_EQ(popup->titleOfSelectedItem(), "Dark");
}

} // namespace

namespace {

// The compression code a TIFF file records, or -1.
int64_t tiffCompressionOf(const gfx::ImageSource& source)
{
    const base::Value& value = source.properties().tiff["Compression"];
    return value.isNull() ? -1 : value.asInt(-1);
}

} // namespace

// The output choices made on the options page reach every written file: a TIFF batch in
// Adobe RGB at 16 bits, ZIP-compressed, at 240 pixels per inch.
TEST_F(BatchRunWindowTest, OutputChoicesReachEveryFile)
{
    auto batch = openBatchWith({ folder + "/DSCN0010.jpg", folder + "/ReaganSmallPng.png", folder + "/Rudless.tiff" }, 3);
    ASSERT_TRUE(batch);
    click(buttonTitled("Process"));
    auto options = batch->batchOptionsViewController();
    ASSERT_EQ(batch->presentedViewController(), options);
    ASSERT_TRUE(options->colorSpacePopupButton());
    EXPECT_FALSE(options->colorSpacePopupButton()->isHidden()) << "the window asks for the colour-space choice";

    choose(options->typePopupButton(), "TIFF");
    EXPECT_FALSE(options->tiffCompressionPopupButton()->isHidden());
    EXPECT_FALSE(options->depthPopupButton()->isHidden());
    EXPECT_TRUE(options->jpegQualitySlider()->isHidden());
    choose(options->colorSpacePopupButton(), "Adobe RGB");
    choose(options->tiffCompressionPopupButton(), "ZIP");
    choose(options->depthPopupButton(), "16 bits");
    options->resolutionTextField()->setStringValue("240");
    options->controlTextDidChange(*options->resolutionTextField());
    const std::string out = root + "/Exports";
    ASSERT_NO_FATAL_FAILURE(chooseOutputFolder(out));

    click(buttonTitled("Start"));
    auto run = batch->batchProcessViewController();
    ASSERT_TRUE(waitForAnimated([&] { return !run->completionContainer()->isHidden(); }, 120));
    EXPECT_EQ(run->completionTextfield()->stringValue(), "Batch completed successfully");

    const auto adobe = gfx::ColorSpace::named(gfx::ColorSpace::Name::AdobeRGB1998);
    const auto written = base::FileManager::contentsOfDirectory(out);
    ASSERT_EQ(written.size(), 3u);
    for (const auto& name : written) {
        auto source = gfx::ImageSource::createWithFile(out + "/" + name);
        ASSERT_EQ(source->status(), gfx::ImageSourceStatus::Complete) << name;
        EXPECT_EQ(source->type(), "public.tiff") << name;
        const auto& p = source->properties();
        EXPECT_EQ(p.depth, 16) << name;
        EXPECT_EQ(tiffCompressionOf(*source), 8) << name << " is ZIP-compressed";
        EXPECT_NEAR(p.dpiWidth, 240, 0.5) << name;
        EXPECT_NEAR(p.dpiHeight, 240, 0.5) << name;
        auto profile = gfx::ColorSpace::createWithICCProfile(source->iccProfile());
        ASSERT_TRUE(profile) << name << " carries a profile";
        EXPECT_TRUE(profile->isEquivalentTo(*adobe)) << name << " is in Adobe RGB";
    }
    click(buttonTitled("OK"));
    EXPECT_FALSE(sheet());
}
