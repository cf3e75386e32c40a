#include "../Main/MainTestSupport.h"

#include "Application/UserStories/OpenImageView/VXOpenDragView.h"
#include "Application/UserStories/OpenImageView/VXOpenImageController.h"
#include "Common/VXButton.h"

#include "Application.h"
#include "Modal/Pasteboard.h"
#include "VXLocalizedTextField.h"
#include "UITestEnvironment.h"

#include <gtest/gtest.h>

namespace {

base::Value documentTypes()
{
    base::Value::Dictionary images;
    images["CFBundleTypeExtensions"] = base::Value(base::Value::Array { base::Value("jpg"), base::Value("png"),
                                                                        base::Value("vxhalpack") });
    base::Value::Dictionary package;
    package["CFBundleTypeExtensions"] = base::Value(base::Value::Array { base::Value("slvn") });
    return base::Value(base::Value::Array { base::Value(images), base::Value(package) });
}

struct DropCase {
    const char* name;
    std::vector<std::string> paths;
    bool accepted;
};

class VXOpenDragViewTableTest : public ::testing::TestWithParam<DropCase> { };

TEST_P(VXOpenDragViewTableTest, LastDraggedFileDecides)
{
    EXPECT_EQ(VXOpenDragView::acceptsPaths(GetParam().paths, documentTypes()), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Drops, VXOpenDragViewTableTest,
    ::testing::Values(DropCase { "jpeg", { "/p/a.jpg" }, true },
                      DropCase { "upperCase", { "/p/A.JPG" }, true },
                      DropCase { "package", { "/p/edit.slvn" }, true },
                      DropCase { "lastDecidesAccept", { "/p/notes.txt", "/p/b.png" }, true },
                      DropCase { "lastDecidesRefuse", { "/p/b.png", "/p/notes.txt" }, false },
                      DropCase { "foreignPackEvenIfDeclared", { "/p/looks.vxhalpack" }, false },
                      DropCase { "foreignPackUpperCase", { "/p/looks.VXHALPACK" }, false },
                      DropCase { "noExtension", { "/p/jpg" }, false },
                      DropCase { "dotFolderName", { "/p.jpg/file" }, false },
                      DropCase { "nothing", {}, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VXOpenDragViewTest, NoDeclaredTypesRefusesEverything)
{
    EXPECT_FALSE(VXOpenDragView::acceptsPaths({ "/p/a.jpg" }, base::Value()));
    EXPECT_FALSE(VXOpenDragView::acceptsPaths({ "/p/a.jpg" }, base::Value(base::Value::Array {})));
}

// Records what the welcome screen hands to the application.
class RecordingDelegate : public ui::ApplicationDelegate {
public:
    void applicationOpenFiles(ui::Application&, const std::vector<std::string>& paths) override { opened.push_back(paths); }
    std::vector<std::vector<std::string>> opened;
};

class VXOpenImageControllerTest : public UITestEnvironment { };

TEST_F(VXOpenImageControllerTest, DropOpensEveryDroppedFileInOrder)
{
    auto delegate = std::make_shared<RecordingDelegate>();
    ui::Application::shared()->setDelegate(delegate);
    auto welcome = std::make_shared<VXOpenImageController>();
    auto view = welcome->contentView();
    ASSERT_TRUE(welcome->dragView());
    EXPECT_EQ(welcome->dragView()->delegate(), welcome.get());

    auto board = ui::Pasteboard::withUniqueName();
    board->writeFileURLs({ "/p/notes.txt", "/p/b.png" });
    ui::DraggingInfo info(board, {}, nullptr, ui::DragOperation::Every, 1);
    EXPECT_TRUE(welcome->dragView()->performDragOperation(info));
    ASSERT_EQ(delegate->opened.size(), 1u);
    EXPECT_EQ(delegate->opened[0], (std::vector<std::string> { "/p/notes.txt", "/p/b.png" }));
    ui::Application::shared()->setDelegate(nullptr);
}

class VXWelcomeScreenTest : public MainWindowTest { };

TEST_F(VXWelcomeScreenTest, SampleButtonOpensEverySampleButNotDuringATransit)
{
    auto doc = makeWelcomeDocument();
    auto welcome = std::dynamic_pointer_cast<VXOpenImageController>(mainViewOf(doc)->openImageHandler());
    ASSERT_TRUE(welcome);
    auto delegate = std::make_shared<RecordingDelegate>();
    ui::Application::shared()->setDelegate(delegate);

    // The application's own sample photographs, as full paths.
    welcome->loadSampleImagesButton()->performClick();
    ASSERT_EQ(delegate->opened.size(), 1u);
    const auto& samples = delegate->opened[0];
    EXPECT_GE(samples.size(), 1u);
    for (const auto& path : samples) {
        EXPECT_EQ(path.front(), '/') << path;
        EXPECT_TRUE(base::FileManager::fileExists(path)) << path;
    }

    // While a transit runs the button does nothing.
    auto state = doc->appState();
    state->transitStart(kVXModeMain);
    ASSERT_EQ(state->currentMode(), kVXModeTransit);
    welcome->loadSampleImagesButton()->performClick();
    EXPECT_EQ(delegate->opened.size(), 1u);
    state->transitRelease("test");
    finishAnimations();
    ui::Application::shared()->setDelegate(nullptr);
}

TEST_F(VXWelcomeScreenTest, ShowsTheApplicationsCopyrightAndVersion)
{
    auto doc = makeWelcomeDocument();
    auto welcome = std::dynamic_pointer_cast<VXOpenImageController>(mainViewOf(doc)->openImageHandler());
    ASSERT_TRUE(welcome);
    const std::string copyright = welcome->copyrightLabel()->stringValue();
    EXPECT_NE(copyright.find("Copyright"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("Veltrix"), std::string::npos) << copyright;
    EXPECT_FALSE(welcome->versionLabel()->stringValue().empty());
}

} // namespace
