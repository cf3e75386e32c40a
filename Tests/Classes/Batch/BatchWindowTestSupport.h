#pragma once

#include "../Main/MainTestSupport.h"

#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/Batch/VXSolvaneBatchPreviewCell.h"
#include "Application/UserStories/Batch/VXSolvaneBatchPreviewViewController.h"
#include "Application/UserStories/Batch/VXSolvaneBatchProcessing.h"
#include "Application/UserStories/Main/VXMenu.h"
#include "Application/UserStories/MainMenu/VXMainMenuController.h"
#include "Application/UserStories/OpenImageView/VXOpenImageController.h"
#include "Service/Services/VXKeyEventService.h"

#include "Application.h"
#include "Controls/Button.h"
#include "Event.h"
#include "Modal/Menu.h"
#include "VXAbstractButton.h"

#include <functional>
#include <string>
#include <vector>

// The batch window in the application's real document window: the application's document
// controller and menu bar, real key and mouse events, the open panel answered with chosen
// paths.
class BatchWindowTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        controller = std::make_shared<VXDocumentController>();
        ui::DocumentController::setShared(controller);
        menus = VXMainMenuController::create();
        VXMenu::setMainMenu(menus->mainMenu());
        ui::OpenPanel::setTestResponder([this](const ui::OpenPanel&) {
            ++openPanels;
            return chosenPaths;
        });
    }

    void TearDown() override
    {
        if (auto w = window ? window->attachedSheet() : nullptr)
            window->endSheet(w, 0);
        base::RunLoop::main().runUntilIdle();
        VXKeyEventService::setBatchProcessingHandler({});
        VXOpenImageController::setBatchProcessingHandler({});
        VXMenu::setMainMenu(nullptr);
        ui::Menu::setMainMenu(nullptr);
        menus.reset();
        window.reset();
        MainWindowTest::TearDown();
    }

    // A photograph open in its editing window, which is key.
    void openPhoto()
    {
        doc = openImage(testpaths::testdata("photos/DSCN0010.jpg"));
        ASSERT_FALSE(doc->isClosed());
        window = windowControllerOf(doc)->window();
        finishAnimations();
    }

    void sendKey(const ui::WindowPtr& to, const std::string& key, uint16_t keyCode, uint64_t modifiers)
    {
        auto app = ui::Application::shared();
        app->sendEvent(*ui::Event::key(ui::EventType::KeyDown, key, key, keyCode, modifiers, to));
        app->sendEvent(*ui::Event::key(ui::EventType::KeyUp, key, key, keyCode, modifiers, to));
        finishAnimations();
    }
    void commandKey(const std::string& key) { sendKey(window, key, 0, ui::ModifierFlags::Command); }
    void escape(const ui::WindowPtr& to) { sendKey(to, "\x1b", 53, 0); }

    // A click in the middle of a view, through its window.
    void click(const ui::ViewPtr& view)
    {
        auto w = view->window();
        ASSERT_TRUE(w);
        const ui::Rect b = view->bounds();
        const ui::Point p = view->convertPointToView({ b.midX(), b.midY() }, nullptr);
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseDown, p, w));
        w->sendEvent(*ui::Event::mouse(ui::EventType::LeftMouseUp, p, w));
        finishAnimations();
    }

    template <typename T>
    static std::shared_ptr<T> findView(const ui::ViewPtr& root, const std::function<bool(const T&)>& test = {})
    {
        if (!root)
            return nullptr;
        if (auto match = std::dynamic_pointer_cast<T>(root); match && (!test || test(*match)))
            return match;
        for (const auto& sub : root->subviews())
            if (auto found = findView<T>(sub, test))
                return found;
        return nullptr;
    }

    ui::WindowPtr sheet() const { return window ? window->attachedSheet() : nullptr; }

    std::shared_ptr<VXAbstractButton> buttonTitled(const std::string& title) const
    {
        auto s = sheet();
        return s ? findView<VXAbstractButton>(s->contentView(),
                                              [&](const VXAbstractButton& b) {
                                                  return b.title() == title && !b.isHiddenOrHasHiddenAncestor();
                                              })
                 : nullptr;
    }

    std::shared_ptr<VXBatchCollectionView> grid() const
    {
        auto s = sheet();
        return s ? findView<VXBatchCollectionView>(s->contentView()) : nullptr;
    }

    // The grid's cells that show now, in list order.
    std::vector<std::shared_ptr<VXSolvaneBatchPreviewCell>> shownCells() const
    {
        std::vector<std::shared_ptr<VXSolvaneBatchPreviewCell>> cells;
        auto g = grid();
        if (!g)
            return cells;
        for (const auto& path : g->indexPathsForVisibleItems())
            if (auto cell = std::dynamic_pointer_cast<VXSolvaneBatchPreviewCell>(g->itemAtIndexPath(path)))
                cells.push_back(cell);
        std::sort(cells.begin(), cells.end(),
                  [](const auto& a, const auto& b) { return a->indexPath() < b->indexPath(); });
        return cells;
    }

    std::shared_ptr<VXMainMenuController> menus;
    std::shared_ptr<VXDocument> doc;
    ui::WindowPtr window;
    std::vector<std::string> chosenPaths;
};
