// Navigating the canvas in a real document window: zoom steps from the keyboard and the top
// bar, and the compare canvas keeping in register with the main one whatever the input.

#include "../Main/MainTestSupport.h"
#include "../MainMenu/MainMenuTestSupport.h"

#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Application/UserStories/Preview/Views/VXImageView/VXImageViewLayers/VXCroppedImageLayer.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXButton.h"

#include "Application.h"
#include "Event.h"
#include "EventTranslator.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"
#include "Modal/Menu.h"
#include "RowName.h"

#include <optional>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

// A document window as the application makes it, with the menu bar and its controller.
class CanvasNavigationTest : public MainWindowTest {
public:
    using MainWindowTest::finishAnimations;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        menus.emplace();
    }

    void TearDown() override
    {
        menus.reset();
        MainWindowTest::TearDown();
    }

    void openPhoto()
    {
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_FALSE(doc->isClosed());
        auto wc = windowControllerOf(doc);
        ASSERT_TRUE(wc);
        window = wc->window();
        topbar = std::dynamic_pointer_cast<VXTopbarViewController>(wc->topbarController());
        canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
        ASSERT_TRUE(canvas);
        ASSERT_TRUE(waitFor([&] { return canvas->imageView() && canvas->imageView()->previewImage(); }));
        finishAnimations();
        main = canvas->imageView();
        second = canvas->compareImageView();
        ASSERT_TRUE(second->superview()) << "the compare canvas sits in the window, hidden";
    }

    // A key with Ctrl (Command here) as the display delivers it from the X server: the press,
    // the symbol that SDL still sends as text while Ctrl is held, the release.
    void commandKey(const std::string& key)
    {
        static const std::map<std::string, std::pair<SDL_Keycode, SDL_Scancode>> keys {
            { "=", { SDLK_EQUALS, SDL_SCANCODE_EQUALS } },
            { "-", { SDLK_MINUS, SDL_SCANCODE_MINUS } },
            { "0", { SDLK_0, SDL_SCANCODE_0 } },
            { "1", { SDLK_1, SDL_SCANCODE_1 } },
        };
        ASSERT_TRUE(keys.count(key)) << key;
        display::EventTranslator translator([this](uint32_t) { return display::InputTarget { window, 1.0 }; });
        translator.modifierState = [] { return uint16_t(KMOD_LCTRL); };
        SDL_Event down {};
        down.key.type = SDL_KEYDOWN;
        down.key.state = SDL_PRESSED;
        down.key.keysym.sym = keys.at(key).first;
        down.key.keysym.scancode = keys.at(key).second;
        down.key.keysym.mod = KMOD_LCTRL;
        SDL_Event text {};
        text.text.type = SDL_TEXTINPUT;
        std::strncpy(text.text.text, key.c_str(), sizeof text.text.text - 1);
        SDL_Event up = down;
        up.key.type = SDL_KEYUP;
        up.key.state = SDL_RELEASED;
        for (const SDL_Event& e : { down, text, up })
            for (const auto& event : translator.translate(e))
                ui::Application::shared()->sendEvent(*event);
        for (const auto& event : translator.flush())
            ui::Application::shared()->sendEvent(*event);
        finishAnimations();
    }

    // Where a canvas point (main canvas coordinates) lands in the window.
    ui::Point inWindow(ui::Point p) { return main->convertPointToView(p, nullptr); }

    void expectInRegister(const std::string& when)
    {
        auto a = main->croppedImageLayer();
        auto b = second->croppedImageLayer();
        ui::Rect fa = main->frameForImageVisiblePart(), fb = second->frameForImageVisiblePart();
        EXPECT_NEAR(fa.x(), fb.x(), 0.01) << when << ": " << fa.toString() << " vs " << fb.toString();
        EXPECT_NEAR(fa.y(), fb.y(), 0.01) << when;
        EXPECT_NEAR(fa.width(), fb.width(), 0.01) << when;
        EXPECT_NEAR(fa.height(), fb.height(), 0.01) << when;
        EXPECT_NEAR(a->anchorPoint().x, b->anchorPoint().x, 1e-9) << when;
        EXPECT_NEAR(a->anchorPoint().y, b->anchorPoint().y, 1e-9) << when;
        EXPECT_NEAR(main->imageScale(), second->imageScale(), 1e-9) << when;
        EXPECT_EQ(main->isFit(), second->isFit()) << when;
    }

    std::optional<solvane_test::InstalledMainMenu> menus;
    std::shared_ptr<VXDocument> doc;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<VXTopbarViewController> topbar;
    std::shared_ptr<VXPreviewViewController> canvas;
    std::shared_ptr<VXImageView> main;
    std::shared_ptr<VXImageView> second;
};

// --- Zoom steps from 100 %

struct StepRow {
    const char* name;
    std::vector<std::string> keys; // Command keys typed from 100 %
    double expected;               // zoom afterwards
};

class ZoomStepsFromActualSize : public CanvasNavigationTest, public ::testing::WithParamInterface<StepRow> {};

TEST_P(ZoomStepsFromActualSize, FollowTheStepList)
{
    const auto& row = GetParam();
    openPhoto();
    commandKey("1");
    ASSERT_DOUBLE_EQ(main->imageScale(), 1.0);
    for (const auto& key : row.keys)
        commandKey(key);
    EXPECT_NEAR(main->imageScale(), row.expected, 1e-9);
    // The label names the zoom it shows.
    EXPECT_EQ(canvas->imageScaleForVisualizationLocalized(false),
              "Zoom: " + std::to_string(int(std::lround(row.expected * 100))) + "%");
}

INSTANTIATE_TEST_SUITE_P(Keys, ZoomStepsFromActualSize,
                         ::testing::Values(StepRow { "OutOnce", { "-" }, 0.5 },         //
                                           StepRow { "OutTwice", { "-", "-" }, 0.25 },  //
                                           StepRow { "InOnce", { "=" }, 2 },            //
                                           StepRow { "InTwice", { "=", "=" }, 3 },      //
                                           StepRow { "InThrice", { "=", "=", "=" }, 6 }, //
                                           StepRow { "OutThenIn", { "-", "=" }, 1 },    //
                                           StepRow { "InThenOut", { "=", "-" }, 1 }),
                         [](const auto& info) { return std::string(info.param.name); });

// Zooming out from 100 % goes down the step list one step at a time whatever the picture's
// size: a large JPEG is shown first from a reduced decode and later at full size, and neither
// may skip a step. Below a quarter the last step is the fit zoom when it is smaller.
struct SizeRow {
    const char* name;
    int width, height;
};

class ZoomOutStepsBySize : public CanvasNavigationTest, public ::testing::WithParamInterface<SizeRow> {};

TEST_P(ZoomOutStepsBySize, GoOneStepAtATime)
{
    const auto& row = GetParam();
    gfx::Image picture(row.width, row.height, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < row.height; ++y) {
        uint8_t* p = picture.mutableRow(y);
        for (int x = 0; x < row.width; ++x, p += 4) {
            p[0] = uint8_t(x * 255 / row.width);
            p[1] = uint8_t(y * 255 / row.height);
            p[2] = 90;
            p[3] = 255;
        }
    }
    const std::string path = root + "/" + row.name + ".jpg";
    auto destination = gfx::ImageDestination::createWithFile(path, gfx::ImageType::JPEG);
    ASSERT_TRUE(destination);
    destination->addImage(picture, {});
    ASSERT_TRUE(destination->finalize());
    doc = openImage(path);
    ASSERT_FALSE(doc->isClosed());
    auto wc = windowControllerOf(doc);
    ASSERT_TRUE(wc);
    window = wc->window();
    canvas = std::dynamic_pointer_cast<VXPreviewViewController>(mainViewOf(doc)->previewHandler());
    ASSERT_TRUE(canvas);
    ASSERT_TRUE(waitFor([&] { return canvas->imageView() && canvas->imageView()->previewImage(); }));
    finishAnimations();
    main = canvas->imageView();

    commandKey("1");
    ASSERT_TRUE(waitFor([&] { return main->previewImage() != nullptr; }));
    finishAnimations();
    ASSERT_NEAR(main->imageScale(), 1.0, 1e-9);
    const double fit = main->croppedImageLayer()->fitToContainerScale();
    std::vector<double> expected = { 0.5, 0.25 };
    if (fit < 0.25)
        expected.push_back(fit);
    expected.push_back(std::min(fit, 0.25)); // nothing below the smallest step
    for (size_t i = 0; i < expected.size(); ++i) {
        commandKey("-");
        ASSERT_TRUE(waitFor([&] { return main->previewImage() != nullptr; }));
        finishAnimations();
        EXPECT_NEAR(main->imageScale(), expected[i], 1e-6) << "after " << i + 1 << " steps out";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, ZoomOutStepsBySize,
                         ::testing::Values(SizeRow { "small640x427", 640, 427 }, SizeRow { "photo3000x2000", 3000, 2000 },
                                           SizeRow { "large6000x4000", 6000, 4000 }),
                         [](const auto& info) { return std::string(info.param.name); });

// The top bar's buttons clicked with the mouse, as the user does.
TEST_F(CanvasNavigationTest, TopBarZoomButtonsStepOnceFromActualSize)
{
    openPhoto();
    ASSERT_TRUE(topbar);
    auto click = [&](const std::shared_ptr<VXButton>& button) {
        ASSERT_TRUE(button);
        ui::Point p = button->convertPointToView(button->bounds().center(), nullptr);
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, window, 0, 1));
        window->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, window, 0, 1));
        finishAnimations();
    };
    click(topbar->originalSizeButton());
    ASSERT_DOUBLE_EQ(main->imageScale(), 1.0);
    click(topbar->zoomOutButton());
    EXPECT_DOUBLE_EQ(main->imageScale(), 0.5);
    click(topbar->zoomInButton());
    EXPECT_DOUBLE_EQ(main->imageScale(), 1.0);
    click(topbar->zoomInButton());
    EXPECT_DOUBLE_EQ(main->imageScale(), 2.0);
    canvas->showImageScale(1.5);
    EXPECT_EQ(canvas->shownImageScale(), "Zoom: 150%");
}

// --- The compare canvas in register

struct NavigationRow {
    const char* name;
    std::function<void(CanvasNavigationTest&)> act;
};

class CompareCanvasInRegister : public CanvasNavigationTest, public ::testing::WithParamInterface<NavigationRow> {
public:
    void send(const ui::EventPtr& event)
    {
        window->sendEvent(*event);
        base::RunLoop::main().runUntilIdle();
    }
    // A point over the picture, off its centre, in window coordinates.
    ui::Point pointer()
    {
        ui::Rect f = main->frameForImageVisiblePart();
        return inWindow({ f.minX() + f.width() * 0.3, f.minY() + f.height() * 0.7 });
    }
};

TEST_P(CompareCanvasInRegister, AfterEachInput)
{
    openPhoto();
    expectInRegister("fitted at load");
    GetParam().act(*this);
    finishAnimations();
    expectInRegister("after the input");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CompareCanvasInRegister,
    ::testing::Values(
        NavigationRow { "ScrollPan",
                        [](CanvasNavigationTest& t) {
                            auto& self = static_cast<CompareCanvasInRegister&>(t);
                            t.main->zoomToPercentage(200);
                            t.finishAnimations();
                            for (int i = 0; i < 5; ++i)
                                self.send(ui::Event::scrollWheel(self.pointer(), 30, 20, true, ui::EventPhase::Changed,
                                                                 ui::EventPhase::None, t.window));
                            self.send(ui::Event::scrollWheel(self.pointer(), 0, 0, true, ui::EventPhase::Ended,
                                                             ui::EventPhase::None, t.window));
                        } },
        NavigationRow { "PinchAboutThePointer",
                        [](CanvasNavigationTest& t) {
                            auto& self = static_cast<CompareCanvasInRegister&>(t);
                            for (int i = 0; i < 4; ++i)
                                self.send(ui::Event::magnify(self.pointer(), 0.3, ui::EventPhase::Changed, t.window));
                        } },
        NavigationRow { "OptionScroll",
                        [](CanvasNavigationTest& t) {
                            auto& self = static_cast<CompareCanvasInRegister&>(t);
                            for (int i = 0; i < 4; ++i)
                                self.send(ui::Event::scrollWheel(self.pointer(), 0, 40, true, ui::EventPhase::Changed,
                                                                 ui::EventPhase::None, t.window, ui::ModifierFlags::Option));
                        } },
        NavigationRow { "Drag",
                        [](CanvasNavigationTest& t) {
                            auto& self = static_cast<CompareCanvasInRegister&>(t);
                            t.main->zoomToPercentage(200);
                            t.finishAnimations();
                            ui::Point from = self.pointer();
                            self.send(ui::Event::mouse(ui::EventType::LeftMouseDown, from, t.window));
                            for (int i = 1; i <= 3; ++i) {
                                self.send(ui::Event::mouse(ui::EventType::LeftMouseDragged, from + ui::Point { 25.0 * i, -15.0 * i },
                                                           t.window)
                                              ->with([](ui::EventData& d) {
                                                  d.deltaX = 25;
                                                  d.deltaY = 15;
                                              }));
                            }
                            self.send(ui::Event::mouse(ui::EventType::LeftMouseUp, from + ui::Point { 75, -45 }, t.window));
                        } },
        NavigationRow { "ZoomTo200", [](CanvasNavigationTest& t) { t.doc->appState()->zoomWithType(4); } },
        NavigationRow { "ActualSize", [](CanvasNavigationTest& t) { t.commandKey("1"); } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
