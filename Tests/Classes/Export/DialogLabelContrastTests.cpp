// Labels of the dialogs read against what they are drawn on.
#include "ExportTestSupport.h"

#include "Application/UserStories/Batch/VXSolvaneBatchPreviewViewController.h"
#include "Application/UserStories/VXExportDocumentAccessoryController/VXExportDocumentAccessoryController.h"
#include "Common/VXPresetCreationWindow.h"
#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "Modal/OpenPanel.h"
#include "Modal/SavePanel.h"
#include "Print/PrintOperation.h"
#include "Print/PrintPanel.h"
#include "Print/PrintSystem.h"
#include "Window.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double luminance(const gfx::Color& p)
{
    return 0.2126 * linear(p.red()) + 0.7152 * linear(p.green()) + 0.0722 * linear(p.blue());
}

struct LabelContrast {
    std::string text;
    double ratio;
};

// The contrast of every label and check box title of the window: the lightest and the darkest
// pixel where its text is drawn, as the window shows it.
std::vector<LabelContrast> labelContrasts(ui::Window& window)
{
    window.displayIfNeeded();
    const gfx::Image shot = window.snapshot();
    auto content = window.contentView();
    const double scale = double(shot.pixelWidth()) / content->bounds().width();
    const double height = content->bounds().height();
    std::vector<LabelContrast> found;
    std::function<void(const ui::ViewPtr&)> visit = [&](const ui::ViewPtr& view) {
        if (!view || view->isHidden())
            return;
        std::string text;
        ui::Rect area = view->bounds();
        if (auto field = std::dynamic_pointer_cast<ui::TextField>(view); field && !field->isBezeled()) {
            text = field->stringValue();
        } else if (auto button = std::dynamic_pointer_cast<ui::Button>(view);
                   button && button->buttonType() == ui::ButtonType::Switch) {
            text = button->title();
            area = ui::Rect(area.x() + 20, area.y(), area.width() - 20, area.height());
        }
        if (!text.empty()) {
            const ui::Rect r = view->convertRectToView(area, nullptr);
            double low = 1, high = 0;
            for (int y = int((height - r.maxY()) * scale) + 1; y < int((height - r.minY()) * scale) - 1; ++y)
                for (int x = int(r.minX() * scale) + 1; x < int(r.maxX() * scale) - 1; ++x) {
                    if (x < 0 || y < 0 || x >= shot.pixelWidth() || y >= shot.pixelHeight())
                        continue;
                    const double l = luminance(shot.pixel(x, y));
                    low = std::min(low, l);
                    high = std::max(high, l);
                }
            found.push_back({ text, high >= low ? (high + 0.05) / (low + 0.05) : 0 });
        }
        for (const auto& sub : view->subviews())
            visit(sub);
    };
    visit(content);
    return found;
}

class DialogLabelContrastTest : public ExportTest {
protected:
    // A dialog's view on the light surface the save panels and dialogs draw.
    std::shared_ptr<ui::Window> show(const ui::ViewPtr& view)
    {
        auto window = std::make_shared<ui::Window>(ui::Rect(100, 100, view->frame().width() + 40, view->frame().height() + 40));
        view->setFrameOrigin({ 20, 20 });
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
        base::RunLoop::main().runUntilIdle();
        return window;
    }

    static void expectReadable(ui::Window& window, size_t atLeast)
    {
        auto labels = labelContrasts(window);
        EXPECT_GE(labels.size(), atLeast);
        for (const auto& label : labels)
            EXPECT_GE(label.ratio, 4.5) << "\"" << label.text << "\"";
    }
};

} // namespace

TEST_F(DialogLabelContrastTest, ExportOptionsLabelsRead)
{
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(base::Value(), std::string("public.jpeg"), 8, 800, 600);
    ASSERT_TRUE(view);
    auto window = show(view);
    expectReadable(*window, 6); // Format, Color Space, Quality, Size, Resolution, Sharpening
    window->close();
}

TEST_F(DialogLabelContrastTest, SaveFullHistoryCheckBoxReads)
{
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    ASSERT_FALSE(doc->isClosed());
    auto accessory = std::make_shared<VXExportDocumentAccessoryController>(doc);
    auto window = show(accessory->view());
    ASSERT_TRUE(accessory->historyCheckBox());
    expectReadable(*window, 1);
    window->close();
}

// The same labels on the panels' dark surfaces keep their light text.
TEST_F(DialogLabelContrastTest, LabelsOnDarkSurfacesStayLight)
{
    auto view = VXExportOptionsView::exportOptionsViewWithMetadata(base::Value(), std::string("public.jpeg"), 8, 800, 600);
    auto window = show(view);
    window->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1));
    window->contentView()->setNeedsDisplay(true);
    expectReadable(*window, 6);
    window->close();
}

// The paper and orientation labels, in the save panel that asks where a print's PDF goes.
TEST_F(DialogLabelContrastTest, PrintPaperAndOrientationLabelsRead)
{
    ui::PrintSystem::setServer(root + "/no-scheduler"); // no printers: the save panel carries them
    auto doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
    doc->exportService()->setExportImage(gfx::Image(64, 48, gfx::PixelFormat::RGBA8));
    auto operation = doc->printOperationWithSettings(base::Value::Dictionary(), nullptr);
    ASSERT_TRUE(operation);
    ui::ViewPtr accessory;
    ui::SavePanel::setTestResponder([&](const ui::SavePanel& panel) {
        accessory = panel.accessoryView();
        return std::vector<std::string> {};
    });
    operation->printPanel()->runModalWithPrintInfo(*doc->printInfo());
    ui::SavePanel::setTestResponder(nullptr);
    ui::PrintSystem::setServer({});
    ASSERT_TRUE(accessory);
    // The panel as the user sees it, with those controls.
    auto panel = ui::SavePanel::savePanel();
    panel->setAccessoryView(accessory);
    auto window = panel->window();
    window->makeKeyAndOrderFront();
    base::RunLoop::main().runUntilIdle();
    expectReadable(*window, 2); // Paper Size, Orientation
    window->close();
}

// "Include subfolders" beside the open panel's files.
TEST_F(DialogLabelContrastTest, BatchIncludeSubfoldersReadsInTheOpenPanel)
{
    auto page = VXSolvaneBatchPreviewViewController::create();
    page->view();
    auto panel = ui::OpenPanel::openPanel();
    panel->setAccessoryView(page->includeSubfoldersAccessoryView());
    auto window = panel->window();
    window->makeKeyAndOrderFront();
    base::RunLoop::main().runUntilIdle();
    auto labels = labelContrasts(*window);
    bool found = false;
    for (const auto& label : labels)
        if (label.text == "Include subfolders") {
            found = true;
            EXPECT_GE(label.ratio, 4.5);
        }
    EXPECT_TRUE(found);
    window->close();
}

// The sheet that names a new preset: its title, its error line and its buttons' whole titles.
TEST_F(DialogLabelContrastTest, NewPresetSheetReadsWhole)
{
    auto owner = std::make_shared<ui::Window>(ui::Rect(100, 100, 600, 400));
    owner->makeKeyAndOrderFront();
    auto sheet = VXPresetCreationWindow::createForWindow(owner, "New preset name:", "Untitled", "Create New Preset",
        VXPresetCreationWindow::JudgingCallback([](const std::string&, std::string& refusal) {
            refusal = "This name is already taken";
            return false;
        }));
    sheet->execute();
    base::RunLoop::main().runUntilIdle();
    ASSERT_TRUE(sheet->isShowing());
    sheet->onOk(*sheet->okButton());
    ASSERT_FALSE(sheet->errorLabel()->isHidden());
    auto window = sheet->window();
    expectReadable(*window, 2); // the title and the error line
    for (const auto& button : { sheet->okButton(), sheet->cancelButton() }) {
        EXPECT_GE(button->frame().width(), button->intrinsicContentSize().width) << button->title();
        EXPECT_LE(button->frame().maxX(), window->contentView()->bounds().maxX()) << button->title();
        EXPECT_GE(button->frame().minX(), 0) << button->title();
    }
    EXPECT_LE(sheet->cancelButton()->frame().maxX(), sheet->okButton()->frame().minX());
    sheet->closeWindow();
    base::RunLoop::main().runUntilIdle();
    owner->close();
}
