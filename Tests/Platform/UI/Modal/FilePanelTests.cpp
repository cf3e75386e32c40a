#include "../UITestSupport.h"
#include "FileManager.h"
#include "Modal/FileBrowserView.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "Modal/PanelButton.h"

#include <filesystem>

using namespace ui;
using namespace uitest;

namespace {

class FilePanelTest : public UITest {
protected:
    void SetUp() override
    {
        UITest::SetUp();
        dir = base::FileManager::makeTemporaryDirectory("solvane-panels-");
        ASSERT_FALSE(dir.empty());
        for (const char* name : { "a.jpg", "b.PNG", "c.txt", "d.tiff" })
            ASSERT_TRUE(base::FileManager::writeAtomically(dir + "/" + name, std::string_view("x")));
        ASSERT_TRUE(base::FileManager::createDirectory(dir + "/folder", false));
    }

    void TearDown() override
    {
        SavePanel::setTestResponder(nullptr);
        OpenPanel::setTestResponder(nullptr);
        ModalSession::setRunner(nullptr);
        base::FileManager::removeItem(dir);
        UITest::TearDown();
    }

    std::string dir;
};

TEST_F(FilePanelTest, OpenPanelResultIsFilteredByTypeAndKind)
{
    struct Row {
        const char* name;
        std::vector<std::string> types;
        bool multiple;
        bool directories;
        std::vector<std::string> chosen;
        std::vector<std::string> expected;
        int code;
    };
    std::vector<Row> rows {
        { "by type", { "public.jpeg", "png" }, true, false, { "a.jpg", "b.PNG", "c.txt", "folder" }, { "a.jpg", "b.PNG" }, ModalResponse::OK },
        { "single", { "public.image" }, false, false, { "c.txt", "d.tiff", "a.jpg" }, { "d.tiff" }, ModalResponse::OK },
        { "folders", {}, true, true, { "folder", "a.jpg", "missing.jpg" }, { "folder", "a.jpg" }, ModalResponse::OK },
        { "nothing fits", { "jpg" }, true, false, { "c.txt", "folder" }, {}, ModalResponse::Cancel },
        { "cancelled", {}, true, false, {}, {}, ModalResponse::Cancel },
    };
    for (auto& row : rows) {
        auto panel = OpenPanel::openPanel();
        panel->setDirectory(dir);
        panel->setAllowedContentTypes(row.types);
        panel->setAllowsMultipleSelection(row.multiple);
        panel->setCanChooseDirectories(row.directories);
        const OpenPanel* seen = nullptr;
        OpenPanel::setTestResponder([&](const OpenPanel& p) {
            seen = &p;
            return row.chosen;
        });
        EXPECT_EQ(panel->runModal(), row.code) << row.name;
        EXPECT_EQ(seen, panel.get());
        std::vector<std::string> expected;
        for (auto& name : row.expected)
            expected.push_back(std::filesystem::canonical(dir + "/" + name).string());
        EXPECT_EQ(panel->urls(), expected) << row.name;
    }
}

TEST_F(FilePanelTest, OpenPanelAsSheetAnswersAfterTheSheetShows)
{
    auto parent = makeWindow();
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "jpg" });
    OpenPanel::setTestResponder([&](const OpenPanel&) { return std::vector<std::string> { dir + "/a.jpg" }; });
    int code = 0;
    panel->beginSheetModalForWindow(parent, [&](int c) { code = c; });
    EXPECT_EQ(parent->attachedSheet(), panel->window());
    base::RunLoop::main().runUntilIdle();
    EXPECT_EQ(code, ModalResponse::OK);
    ASSERT_EQ(panel->urls().size(), 1u);
    EXPECT_EQ(std::filesystem::path(panel->url()).filename(), "a.jpg");
    EXPECT_FALSE(parent->attachedSheet());
}

TEST_F(FilePanelTest, SavePanelChecksTheNameAndAddsTheExtension)
{
    struct Row {
        std::string answer;
        int code;
        std::string url; // relative to dir
    };
    std::vector<Row> rows {
        { "photo", ModalResponse::OK, "photo.jpg" },
        { "photo.JPEG", ModalResponse::OK, "photo.JPEG" },
        { "folder/inside.png", ModalResponse::OK, "folder/inside.png.jpg" },
        { "..", ModalResponse::Cancel, "" },
        { "nofolder/x.jpg", ModalResponse::Cancel, "" },
    };
    for (auto& row : rows) {
        auto panel = SavePanel::savePanel();
        panel->setDirectory(dir);
        panel->setAllowedContentTypes({ "public.jpeg" });
        SavePanel::setTestResponder([&](const SavePanel&) { return std::vector<std::string> { row.answer }; });
        EXPECT_EQ(panel->runModal(), row.code) << row.answer;
        EXPECT_EQ(panel->url(), row.url.empty() ? "" : dir + "/" + row.url) << row.answer;
    }
}

TEST_F(FilePanelTest, WithoutDisplayOrResponderPanelsAnswerAbort)
{
    EXPECT_EQ(OpenPanel::openPanel()->runModal(), ModalResponse::Abort);
    EXPECT_EQ(SavePanel::savePanel()->runModal(), ModalResponse::Abort);
}

TEST_F(FilePanelTest, DrawnBrowserListsFoldersAndAllowedFilesAndOpensSelection)
{
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "jpg", "tiff" });
    panel->setAllowsMultipleSelection(true);
    std::vector<std::string> chosen;
    ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>& isDone) {
        auto browser = panel->browser();
        ASSERT_TRUE(browser);
        std::vector<std::string> names;
        for (auto& e : browser->entries())
            names.push_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string> { "..", "folder", "a.jpg", "d.tiff" }));
        // Click a.jpg, Ctrl-click d.tiff, then press Return.
        auto click = [&](size_t row, uint64_t flags) {
            Point p = browser->convertPointToView(browser->rectOfRow(row).center(), nullptr);
            window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window, flags));
            window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window, flags));
        };
        click(2, 0);
        click(3, ModifierFlags::Command);
        window->sendEvent(*Event::key(EventType::KeyDown, "\r", "\r", 36, 0, window));
        EXPECT_TRUE(isDone());
        EXPECT_FALSE(window->snapshot().isEmpty());
    });
    EXPECT_EQ(panel->runModal(), ModalResponse::OK);
    ASSERT_EQ(panel->urls().size(), 2u);
    EXPECT_EQ(std::filesystem::path(panel->urls()[1]).filename(), "d.tiff");
}

TEST_F(FilePanelTest, SavePanelTakesTypedNameAndCreatesFolders)
{
    auto parent = makeWindow();
    auto panel = SavePanel::savePanel();
    panel->setDirectory(dir);
    panel->setNameFieldStringValue("ab");
    int code = 0;
    panel->beginSheetModalForWindow(parent, [&](int c) { code = c; });
    auto sheet = panel->window();
    auto type = [&](const std::string& c, uint16_t keyCode) {
        sheet->sendEvent(*Event::key(EventType::KeyDown, c, c, keyCode, 0, sheet));
    };
    type("\x7f", 51);
    type("x", 7);
    EXPECT_EQ(panel->nameFieldStringValue(), "ax");

    // "New Folder" makes a folder in the shown directory.
    ViewPtr newFolder;
    for (auto& v : sheet->contentView()->subviews()) {
        if (auto b = std::dynamic_pointer_cast<PanelButton>(v); b && b->title() == "New Folder")
            newFolder = b;
    }
    ASSERT_TRUE(newFolder);
    std::static_pointer_cast<PanelButton>(newFolder)->performClick();
    EXPECT_TRUE(base::FileManager::isDirectory(dir + "/untitled folder"));

    type("\r", 36);
    EXPECT_EQ(code, ModalResponse::OK);
    EXPECT_EQ(panel->url(), dir + "/ax");
}

} // namespace
