#pragma once

#include "Controls/Control.h"
#include "Object.h"
#include "ViewController.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>

class VXAbstractButton;

// The batch window: a sheet with a page area that shows one page at a time and a close
// button. Subclasses make the pages in windowDidLoad and chain them.
class VXBatchProcessingWindowController : public base::Object {
public:
    // The window-modal response reported when there is no window to hang the sheet on.
    static constexpr int kNoParentWindowResponse = -1001;

    VXBatchProcessingWindowController();
    ~VXBatchProcessingWindowController() override;

    // Builds the window (once) and calls windowDidLoad.
    ui::WindowPtr window();
    ui::ViewPtr pageArea() const { return m_pageArea; }
    std::shared_ptr<VXAbstractButton> closeButton() const { return m_closeButton; }

    // Shows `show` in the page area and takes `hide` out of it; either may be absent.
    void presentViewController(const ui::ViewControllerPtr& show, const ui::ViewControllerPtr& hide);
    ui::ViewControllerPtr presentedViewController() const { return m_presented; }

    // The window's height in points.
    double windowHeight() const;
    void setWindowHeight(double height);

    bool needsColorSpace() const { return m_needsColorSpace; }
    // Subclasses hand it on to their options page.
    virtual void setNeedsColorSpace(bool needs) { m_needsColorSpace = needs; }

    // Shows the window as a sheet on parent; completion runs once the sheet has ended. The
    // controller keeps itself alive while the sheet shows. *response gets
    // kNoParentWindowResponse when there is no parent (and no sheet is shown), else 0.
    void showInWindow(const ui::WindowPtr& parent, int positionType, std::function<void()> completion,
                      int* response);
    bool isShown() const { return m_shown; }

    // Ends the sheet.
    virtual void closeButtonPressed(const base::ObjectPtr& sender);

protected:
    virtual void windowDidLoad() {}

private:
    void closeButtonClicked(ui::Control& sender);
    void sheetDidEnd();

    ui::WindowPtr m_window;
    ui::ViewPtr m_pageArea;
    std::shared_ptr<VXAbstractButton> m_closeButton;
    ui::ViewControllerPtr m_presented;
    std::function<void()> m_completion;
    std::shared_ptr<VXBatchProcessingWindowController> m_selfReference;
    bool m_needsColorSpace = false;
    bool m_shown = false;
};
