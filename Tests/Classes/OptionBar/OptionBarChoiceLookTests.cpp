// The pairs of buttons on a tool's option bar of which one is chosen at a time (erase's
// Brush and Eraser, crop's guides, the linear gradient's Add and Subtract): in the real
// document window, the chosen one is drawn as chosen and the other is not, each way round.

#include "../Preview/CanvasWindowTestSupport.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/Gradient/VXGradientModeController.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Controls/ControlTheme.h"
#include "Service/Services/VXAppModes.h"

#include "RowName.h"
#include "VXAbstractButton.h"

#include <cmath>
#include <functional>
#include <utility>

namespace {

using ButtonPair = std::pair<std::shared_ptr<VXAbstractButton>, std::shared_ptr<VXAbstractButton>>;

struct ChoiceRow {
    const char* name;
    unsigned mode;
    std::shared_ptr<VXAbstractButton> (VXNavigationToolViewController::*tool)() const;
    // The bar's two buttons, the one chosen when the tool opens first.
    std::function<ButtonPair(const std::shared_ptr<VXContainerProtocol>&)> buttons;
};

class OptionBarChoiceLookTest : public CanvasWindowTest, public ::testing::WithParamInterface<ChoiceRow> {
protected:
    // How many pixels of the button, as the window shows it, are in the accent colour.
    static int accentPixels(const gfx::Image& shot, const ui::WindowPtr& window, const std::shared_ptr<ui::View>& button)
    {
        const double scale = window->backingScaleFactor();
        const ui::Rect r = button->convertRectToView(button->bounds(), nullptr);
        const double height = window->contentView()->bounds().height();
        const gfx::Color accent = ui::ControlTheme::accent();
        int count = 0;
        for (int y = int(std::floor((height - r.maxY()) * scale)); y < int(std::ceil((height - r.minY()) * scale)); ++y)
            for (int x = int(std::floor(r.minX() * scale)); x < int(std::ceil(r.maxX() * scale)); ++x) {
                if (x < 0 || y < 0 || x >= shot.pixelWidth() || y >= shot.pixelHeight())
                    continue;
                count += shot.pixel(x, y).isEqual(accent, 24.0 / 255);
            }
        return count;
    }
};

TEST_P(OptionBarChoiceLookTest, ChosenButtonIsDrawnAsChosen)
{
    const auto& row = GetParam();
    auto doc = openImage(writeGrey(160, 120, 90));
    ASSERT_TRUE(doc && doc->imageProcessor());
    auto strip = std::dynamic_pointer_cast<VXNavigationToolViewController>(mainViewOf(doc)->navigationToolHandler());
    ASSERT_TRUE(strip);
    clickView(((*strip).*row.tool)());
    ASSERT_TRUE(settleIn(doc, row.mode));
    auto host = std::dynamic_pointer_cast<VXOptionSegmentViewController>(mainViewOf(doc)->optionHandler());
    ASSERT_TRUE(host && host->currentContainer());
    auto [first, second] = row.buttons(host->currentContainer());
    ASSERT_TRUE(first && second);
    auto window = windowOf(doc);

    // As the tool opens, then with the other chosen, then with the first chosen again.
    const std::pair<std::shared_ptr<VXAbstractButton>, const char*> steps[] = {
        { first, "as the tool opens" }, { second, "after choosing the second" }, { first, "after choosing the first again" }
    };
    for (const auto& [chosen, when] : steps) {
        if (std::string(when) != "as the tool opens")
            clickView(chosen);
        ASSERT_TRUE(chosen->isPushed()) << when;
        const auto other = chosen == first ? second : first;
        const gfx::Image shot = window->snapshot();
        EXPECT_GT(accentPixels(shot, window, chosen), 20) << "the chosen button is not marked " << when;
        EXPECT_EQ(accentPixels(shot, window, other), 0) << "the other button is marked " << when;
    }
    doc->appState()->onSubbarApplyOrCancel(false);
    EXPECT_TRUE(settleIn(doc, kVXModeMain));
}

INSTANTIATE_TEST_SUITE_P(
    Tools, OptionBarChoiceLookTest,
    ::testing::Values(
        ChoiceRow { "eraseBrushAndEraser", kVXModeErase, &VXNavigationToolViewController::eraseButton,
                    [](const std::shared_ptr<VXContainerProtocol>& panel) {
                        auto erase = std::dynamic_pointer_cast<VXEraseModeOptionSegment>(panel);
                        return erase ? ButtonPair { erase->brushButton.lock(), erase->eraseButton.lock() } : ButtonPair {};
                    } },
        ChoiceRow { "cropGuides", kVXModeCrop, &VXNavigationToolViewController::cropButton,
                    [](const std::shared_ptr<VXContainerProtocol>& panel) {
                        auto crop = std::dynamic_pointer_cast<VXCropModeViewController>(panel);
                        return crop ? ButtonPair { crop->ruleOfThirdsButton.lock(), crop->goldenRationButton.lock() }
                                    : ButtonPair {};
                    } },
        ChoiceRow { "linearGradientAddAndSubtract", kVXModeGradient, &VXNavigationToolViewController::gradientButton,
                    [](const std::shared_ptr<VXContainerProtocol>& panel) {
                        auto gradient = std::dynamic_pointer_cast<VXGradientModeController>(panel);
                        return gradient ? ButtonPair { gradient->addModeButton.lock(), gradient->subtractModeButton.lock() }
                                        : ButtonPair {};
                    } }),
    [](const auto& info) { return solvane_test::rowName(info.param.name); });

} // namespace
