#include "ControlsTestSupport.h"

#include "Common/VXButton.h"
#include "Common/VXSearchField.h"
#include "Common/VXSearchFieldController.h"
#include "Controls/KeyInput.h"
#include "VXSLocalization.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace controlstest;

namespace {

class RecordingSearchDelegate : public VXSearchFieldControllerDelegate {
public:
    void searchFieldTextDidChange(VXSearchField& field) override { texts.push_back(field.stringValue()); }
    bool respondsToSearchFieldDoCommandBySelector() const override { return respondsToCommands; }
    bool searchFieldDoCommandBySelector(VXSearchField&, const std::string& command) override
    {
        commands.push_back(command);
        return command == "moveDown:";
    }

    std::vector<std::string> texts;
    std::vector<std::string> commands;
    bool respondsToCommands = true;
};

class VXSearchFieldControllerTest : public ControlsTest {
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        delegate = std::make_shared<RecordingSearchDelegate>();
        controller = std::make_shared<VXSearchFieldController>(delegate);
        auto view = controller->view();
        view->setFrameOrigin({ 20, 100 });
        controller->viewWillAppear();
        window->contentView()->addSubview(view);
        field = controller->searchField();
        clear = controller->clearSearchFieldButton();
    }

    // Lets a running fade end.
    void finishAnimations()
    {
        for (int i = 0; i < 10; ++i) {
            clock->advance(0.1);
            base::RunLoop::main().runUntilIdle();
        }
    }

    std::shared_ptr<RecordingSearchDelegate> delegate;
    std::shared_ptr<VXSearchFieldController> controller;
    std::shared_ptr<VXSearchField> field;
    std::shared_ptr<VXButton> clear;
};

} // namespace

TEST_F(VXSearchFieldControllerTest, ClearButtonShowsOnlyWhileThereIsTextAndClearsTheField)
{
    ASSERT_TRUE(field);
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->isHidden());

    click(centerOf(*field));
    for (const char* c : { "b", "l" })
        send(ui::Key::typing(c, window));
    EXPECT_EQ(delegate->texts, (std::vector<std::string> { "b", "bl" }));
    finishAnimations();
    EXPECT_FALSE(clear->isHidden());
    EXPECT_DOUBLE_EQ(clear->alphaValue(), 1);

    click(centerOf(*clear));
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(delegate->texts.back(), "");
    finishAnimations();
    EXPECT_TRUE(clear->isHidden());
    EXPECT_FALSE(window->snapshot().isEmpty());
}

TEST_F(VXSearchFieldControllerTest, FadeEndsInTheStateOfTheTextAtItsEnd)
{
    field->setStringValue("x");
    controller->validateClearSearchFieldButtonAnimated(false);
    EXPECT_FALSE(clear->isHidden());
    field->setStringValue("");
    controller->validateClearSearchFieldButtonAnimated(true); // starts fading out
    field->setStringValue("y");
    controller->validateClearSearchFieldButtonAnimated(true);
    finishAnimations();
    EXPECT_FALSE(clear->isHidden());
}

TEST_F(VXSearchFieldControllerTest, EditingCommandsGoToADelegateThatTakesThem)
{
    click(centerOf(*field));
    send(ui::Key::down(ui::Key::DownArrow, 0, window));
    send(ui::Key::down(ui::Key::UpArrow, 0, window));
    EXPECT_EQ(delegate->commands, (std::vector<std::string> { "moveDown:", "moveUp:" }));

    delegate->respondsToCommands = false;
    send(ui::Key::down(ui::Key::DownArrow, 0, window));
    EXPECT_EQ(delegate->commands.size(), 2u);
}

TEST_F(VXSearchFieldControllerTest, ControllerWithoutDelegateStillTracksTheText)
{
    auto lone = std::make_shared<VXSearchFieldController>();
    lone->view();
    lone->viewWillAppear();
    auto loneField = lone->searchField();
    ASSERT_TRUE(loneField);
    loneField->setStringValue("abc");
    lone->searchFieldTextDidChange(*loneField);
    finishAnimations();
    EXPECT_FALSE(lone->clearSearchFieldButton()->isHidden());
}

TEST(VXSearchFieldTest, PlaceholderIsKeptAsGivenAndShownLocalizedWhenAsked)
{
    std::string dir = (std::filesystem::temp_directory_path() / "vxsearch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    std::filesystem::create_directories(dir + "/en.lproj");
    std::ofstream(dir + "/en.lproj/Localizable.strings") << "\"Search\" = \"Search filters\";\n";
    VXSLocalization::setResourcePath(dir);
    VXSLocalization::setPreferredLanguage("en");

    auto field = std::make_shared<VXSearchField>();
    EXPECT_TRUE(field->localizePlaceholder());
    EXPECT_TRUE(field->drawsBackground());
    field->setPlaceholderString("Search");
    EXPECT_EQ(field->nonLocalizedPlaceholder(), "Search");
    EXPECT_EQ(field->placeholderString(), "Search filters");

    field->setLocalizePlaceholder(false);
    field->setPlaceholderString("Search");
    EXPECT_EQ(field->placeholderString(), "Search");

    field->setLocalizePlaceholder(true);
    field->setPlaceholderAttributedString({ "Search", gfx::Font::systemFont(11), gfx::Color::whiteColor() });
    EXPECT_EQ(field->placeholderAttributedString().string, "Search filters");
    EXPECT_EQ(field->placeholderAttributedString().color, gfx::Color::whiteColor());
    EXPECT_EQ(field->nonLocalizedAttributedPlaceholder().string, "Search");

    field->awakeFromNib();
    EXPECT_FALSE(field->cell()->hasCancelButton());
    EXPECT_TRUE(field->cell()->isCenteredLook());
    EXPECT_EQ(field->cell()->searchButtonImageName(), "search_icon");

    VXSLocalization::setResourcePath("");
    VXSLocalization::setPreferredLanguage("");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}
