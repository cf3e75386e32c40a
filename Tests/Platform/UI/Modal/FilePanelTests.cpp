#include "../UITestSupport.h"
#include "Controls/KeyInput.h"
#include "Controls/TextField.h"
#include "FileManager.h"
#include "Modal/ContentType.h"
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
    // The name starts selected, as typing a new one replaces it; End keeps it.
    sheet->sendEvent(*Key::down(Key::End, 0, sheet));
    type("\x7f", 51);
    type("x", 7);
    EXPECT_EQ(panel->nameFieldStringValue(), "ax");

    // "New Folder" asks for the name and makes the folder in the shown directory; the
    // panel keeps the typed file name.
    ViewPtr newFolder;
    for (auto& v : sheet->contentView()->subviews()) {
        if (auto b = std::dynamic_pointer_cast<PanelButton>(v); b && b->title() == "New Folder")
            newFolder = b;
    }
    ASSERT_TRUE(newFolder);
    std::static_pointer_cast<PanelButton>(newFolder)->performClick();
    auto prompt = sheet->attachedSheet();
    ASSERT_TRUE(prompt) << "the folder's name is not asked for";
    for (const std::string c : { "R", "a", "w", "\r" })
        prompt->sendEvent(*Event::key(EventType::KeyDown, c, c, c == "\r" ? 36 : 0, 0, prompt));
    EXPECT_FALSE(sheet->attachedSheet());
    EXPECT_TRUE(base::FileManager::isDirectory(dir + "/Raw"));
    EXPECT_FALSE(base::FileManager::fileExists(dir + "/untitled folder"));
    EXPECT_EQ(panel->nameFieldStringValue(), "ax");

    type("\r", 36);
    EXPECT_EQ(code, ModalResponse::OK);
    EXPECT_EQ(panel->url(), dir + "/ax");
}

// A saved edit is a folder with the document's extension: the list shows it as one file,
// and choosing it opens it, never goes into it.
TEST_F(FilePanelTest, PackageIsListedAndChosenAsOneFile)
{
    ContentType::registerPackageExtensions({ "slvn" });
    ASSERT_TRUE(base::FileManager::createDirectory(dir + "/edit.slvn", false));
    ASSERT_TRUE(base::FileManager::writeAtomically(dir + "/edit.slvn/Info.plist", std::string_view("x")));
    ASSERT_TRUE(base::FileManager::createDirectory(dir + "/folder.jpg", false)); // not a package type
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "jpg", "slvn" });
    ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>& isDone) {
        auto browser = panel->browser();
        ASSERT_TRUE(browser);
        std::vector<std::string> names;
        long packageRow = -1;
        for (size_t i = 0; i < browser->entries().size(); ++i) {
            const auto& e = browser->entries()[i];
            names.push_back(e.name + (e.isDirectory ? "/" : ""));
            if (e.name == "edit.slvn")
                packageRow = static_cast<long>(i);
        }
        EXPECT_EQ(names, (std::vector<std::string> { "../", "folder/", "folder.jpg/", "a.jpg", "edit.slvn" }));
        ASSERT_GE(packageRow, 0);
        Point p = browser->convertPointToView(browser->rectOfRow(static_cast<size_t>(packageRow)).center(), nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window, 0, 2));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window, 0, 2));
        EXPECT_TRUE(isDone());
        EXPECT_EQ(browser->directory(), dir);
    });
    EXPECT_EQ(panel->runModal(), ModalResponse::OK);
    EXPECT_EQ(panel->urls(), (std::vector<std::string> { dir + "/edit.slvn" }));
}

// Ctrl+L, or "/" typed in the list, takes a typed path: a folder is gone into, a file chosen.
TEST_F(FilePanelTest, TypedPathGoesIntoAFolderAndChoosesAFile)
{
    ASSERT_TRUE(base::FileManager::writeAtomically(dir + "/folder/inner.jpg", std::string_view("x")));
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "jpg" });
    ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>& isDone) {
        auto browser = panel->browser();
        auto location = std::dynamic_pointer_cast<TextField>(panel->locationField());
        ASSERT_TRUE(browser && location);
        auto typeText = [&](const std::string& text) {
            for (char c : text)
                window->sendEvent(*Key::typing(std::string(1, c), window));
        };
        auto returnKey = [&] { window->sendEvent(*Event::key(EventType::KeyDown, "\r", "\r", 36, 0, window)); };

        // "/" in the list starts a path at the root of the file system.
        window->makeFirstResponder(browser);
        typeText("/");
        EXPECT_EQ(window->firstResponder(), location);
        EXPECT_EQ(location->stringValue(), "/");
        typeText(dir.substr(1) + "/folder");
        returnKey();
        EXPECT_FALSE(isDone());
        EXPECT_EQ(browser->directory(), dir + "/folder");

        // Ctrl+L: a relative name, taken in the shown folder.
        window->makeFirstResponder(browser);
        window->sendEvent(*Key::down('l', ModifierFlags::Command, window));
        EXPECT_EQ(window->firstResponder(), location);
        typeText("inner.jpg");
        returnKey();
        EXPECT_TRUE(isDone());
    });
    EXPECT_EQ(panel->runModal(), ModalResponse::OK);
    EXPECT_EQ(panel->urls(), (std::vector<std::string> { dir + "/folder/inner.jpg" }));
}

// A wheel notch scrolls whole rows; a touchpad's points scroll by points.
TEST_F(FilePanelTest, WheelScrollsTheListByRows)
{
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(base::FileManager::writeAtomically(dir + "/many" + std::to_string(i) + ".jpg", std::string_view("x")));
    auto panel = OpenPanel::openPanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "jpg" });
    auto window = panel->window();
    auto browser = panel->browser();
    ASSERT_TRUE(browser);
    Point inside = browser->convertPointToView(browser->bounds().center(), nullptr);
    const double rowHeight = browser->rectOfRow(1).minY() - browser->rectOfRow(0).minY();
    window->sendEvent(*Event::scrollWheel(inside, 0, -1, false, EventPhase::None, EventPhase::None, window));
    EXPECT_DOUBLE_EQ(browser->scrollOffset(), 3 * rowHeight);
    window->sendEvent(*Event::scrollWheel(inside, 0, -4, true, EventPhase::None, EventPhase::None, window));
    EXPECT_DOUBLE_EQ(browser->scrollOffset(), 3 * rowHeight + 4);
    // Never past either end.
    window->sendEvent(*Event::scrollWheel(inside, 0, -1000, false, EventPhase::None, EventPhase::None, window));
    EXPECT_DOUBLE_EQ(browser->scrollOffset(), browser->maximumScrollOffset());
    window->sendEvent(*Event::scrollWheel(inside, 0, 1000, false, EventPhase::None, EventPhase::None, window));
    EXPECT_DOUBLE_EQ(browser->scrollOffset(), 0);
}

} // namespace

// Choosing a name that is taken asks before the panel accepts it; the panel's caller writes
// the chosen file. Everything is typed and clicked in the panel's and the question's windows.
namespace {

enum class ReplaceAnswer { None, ClickReplace, ClickCancel, PressReturn, PressEscape };

struct ReplaceCase {
    const char* name;
    const char* typed; // replaces the proposed name
    bool modal; // run modally instead of as a sheet of a document window
    ReplaceAnswer answer;
    const char* asksAbout; // the file named in the question, empty when none is asked
    const char* written; // the file the accepted answer writes, empty when none
};

class SavePanelReplaceTest : public FilePanelTest, public ::testing::WithParamInterface<ReplaceCase> {
protected:
    static std::string contents(const std::string& path)
    {
        auto bytes = base::FileManager::readFile(path);
        return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
    }

    static std::shared_ptr<PanelButton> buttonTitled(const WindowPtr& window, const std::string& title)
    {
        for (auto& v : window->contentView()->subviews()) {
            if (auto b = std::dynamic_pointer_cast<PanelButton>(v); b && b->title() == title)
                return b;
        }
        return nullptr;
    }

    static void click(const WindowPtr& window, const ViewPtr& view)
    {
        Point p = view->convertPointToView(view->bounds().center(), nullptr);
        window->sendEvent(*Event::mouse(EventType::LeftMouseDown, p, window, 0));
        window->sendEvent(*Event::mouse(EventType::LeftMouseUp, p, window, 0));
    }

    // Types the name over the proposed one and presses Return in the panel, then answers the
    // question if one shows. Leaves the panel shown when it did not accept.
    void typeNameAndAnswer(const WindowPtr& panelWindow, const ReplaceCase& row)
    {
        for (char c : std::string(row.typed))
            panelWindow->sendEvent(*Key::typing(std::string(1, c), panelWindow));
        panelWindow->sendEvent(*Key::down(Key::Return, 0, panelWindow));
        auto question = panelWindow->attachedSheet();
        asked = question ? question->title() : std::string();
        if (!question)
            return;
        // The question takes the keyboard, as a sheet does.
        EXPECT_EQ(Application::shared()->keyWindow(), question);
        if (row.answer == ReplaceAnswer::PressReturn || row.answer == ReplaceAnswer::PressEscape)
            question->sendEvent(*Key::down(row.answer == ReplaceAnswer::PressReturn ? Key::Return : Key::Escape, 0, question));
        else if (row.answer != ReplaceAnswer::None)
            click(question, buttonTitled(question, row.answer == ReplaceAnswer::ClickReplace ? "Replace" : "Cancel"));
        stillAsking = panelWindow->attachedSheet() != nullptr;
    }

    std::string asked;
    bool stillAsking = false;
};

} // namespace

TEST_P(SavePanelReplaceTest, TakenNameIsReplacedOnlyWhenTheUserSaysSo)
{
    const ReplaceCase& row = GetParam();
    auto panel = SavePanel::savePanel();
    panel->setDirectory(dir);
    panel->setAllowedContentTypes({ "public.jpeg" });
    panel->setNameFieldStringValue("Untitled");
    int code = -1;
    auto writeChoice = [&](int c) {
        code = c;
        if (c == ModalResponse::OK) {
            EXPECT_TRUE(base::FileManager::writeAtomically(panel->url(), std::string_view("new")));
        }
    };
    if (row.modal) {
        ModalSession::setRunner([&](const WindowPtr& window, const std::function<bool()>& isDone) {
            typeNameAndAnswer(window, row);
            if (!isDone())
                window->sendEvent(*Key::down(Key::Escape, 0, window));
            EXPECT_TRUE(isDone());
        });
        writeChoice(panel->runModal());
    } else {
        auto parent = makeWindow();
        panel->beginSheetModalForWindow(parent, writeChoice);
        typeNameAndAnswer(panel->window(), row);
        if (code == -1) {
            // Not accepted: the panel still shows, with the typed name, until cancelled.
            EXPECT_EQ(parent->attachedSheet(), panel->window());
            EXPECT_EQ(panel->nameFieldStringValue(), row.typed);
            EXPECT_TRUE(panel->url().empty());
            panel->window()->sendEvent(*Key::down(Key::Escape, 0, panel->window()));
        }
        EXPECT_FALSE(parent->attachedSheet());
    }

    const std::string question = *row.asksAbout
        ? std::string("\u201c") + row.asksAbout + "\u201d already exists. Do you want to replace it?"
        : std::string();
    EXPECT_EQ(asked, question);
    EXPECT_FALSE(stillAsking);
    EXPECT_EQ(code, *row.written ? ModalResponse::OK : ModalResponse::Cancel);
    if (*row.written) {
        EXPECT_EQ(panel->url(), dir + "/" + row.written);
        EXPECT_EQ(contents(dir + "/" + row.written), "new");
    }
    // A file that was there and not chosen keeps what it held.
    if (*row.asksAbout && !*row.written) {
        EXPECT_EQ(contents(dir + "/" + row.asksAbout), "x");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Panels, SavePanelReplaceTest,
    ::testing::Values(
        ReplaceCase { "NewNameIsNotAsked", "new.jpg", false, ReplaceAnswer::None, "", "new.jpg" },
        ReplaceCase { "TakenNameReplaced", "a.jpg", false, ReplaceAnswer::ClickReplace, "a.jpg", "a.jpg" },
        ReplaceCase { "TakenNameCancelledKeepsThePanel", "a.jpg", false, ReplaceAnswer::ClickCancel, "a.jpg", "" },
        ReplaceCase { "ReturnAnswersCancel", "a.jpg", false, ReplaceAnswer::PressReturn, "a.jpg", "" },
        ReplaceCase { "EscapeAnswersCancel", "a.jpg", false, ReplaceAnswer::PressEscape, "a.jpg", "" },
        ReplaceCase { "TakenOnlyOnceTheExtensionIsAdded", "a", false, ReplaceAnswer::ClickReplace, "a.jpg", "a.jpg" },
        ReplaceCase { "ModalPanelReplaced", "a.jpg", true, ReplaceAnswer::ClickReplace, "a.jpg", "a.jpg" },
        ReplaceCase { "ModalPanelCancelled", "a.jpg", true, ReplaceAnswer::ClickCancel, "a.jpg", "" }),
    [](const auto& info) { return std::string(info.param.name); });
