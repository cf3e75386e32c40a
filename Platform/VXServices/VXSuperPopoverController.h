#pragma once

#include "Event.h"
#include "Modal/Popover.h"
#include "VXSuperMenuSettings.h"
#include "ViewController.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>

// Posted with the controller as object when a styled popover has been shown and when it
// has closed; once each per showing.
extern const std::string kVXSuperPopoverDidShow;
extern const std::string kVXSuperPopoverDidClose;

// Arrow directions of presentPopoverFromRect: the side of the anchor the popover hangs on.
enum VXSuperPopoverArrowDirection : int {
    VXSuperPopoverArrowDirectionRight = 2,
    VXSuperPopoverArrowDirectionLeft = 4,
    VXSuperPopoverArrowDirectionDown = 8,
    VXSuperPopoverArrowDirectionUp = 16,
};

// A styled popover around a content view controller for an owner window. Once presented
// it keeps itself (and its content) alive until it closes; then it posts
// kVXSuperPopoverDidClose and calls the close callback, once.
class VXSuperPopoverController : public base::Object, public ui::PopoverDelegate {
public:
    // initWithContentViewController:withOwnerWindow:
    VXSuperPopoverController(const ui::ViewControllerPtr& contentViewController, const ui::WindowPtr& ownerWindow);
    ~VXSuperPopoverController() override;

    ui::ViewControllerPtr contentViewController() const { return m_content; }
    ui::WindowPtr ownerWindow() const { return m_ownerWindow.lock(); }

    // --- Style
    gfx::Size arrowSize() const { return m_arrowSize; }
    void setArrowSize(gfx::Size size) { m_arrowSize = size; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius) { m_cornerRadius = radius; }
    gfx::Color borderColor() const { return m_borderColor; }
    void setBorderColor(const gfx::Color& color) { m_borderColor = color; }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width) { m_borderWidth = width; }
    gfx::Color color() const { return m_color; }
    void setColor(const gfx::Color& color) { m_color = color; }
    VXSShadowSettings shadowSettings() const { return m_shadow; }
    void setShadowSettings(const VXSShadowSettings& shadow) { m_shadow = shadow; }
    bool blurBackground() const { return m_blurBackground; }
    void setBlurBackground(bool blur) { m_blurBackground = blur; }
    gfx::EdgeInsets contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(const gfx::EdgeInsets& insets) { m_contentEdgeInsets = insets; }
    gfx::EdgeInsets popoverOffsetsFromPositionView() const { return m_offsetsFromPositionView; }
    void setPopoverOffsetsFromPositionView(const gfx::EdgeInsets& insets) { m_offsetsFromPositionView = insets; }
    gfx::Point popoverOffset() const { return m_popoverOffset; }
    void setPopoverOffset(gfx::Point offset) { m_popoverOffset = offset; }

    // --- Behaviour
    // Closes on a press outside the popover and on Escape (on by default).
    bool closesWhenPopoverResignsKey() const { return m_closesWhenResignsKey; }
    void setClosesWhenPopoverResignsKey(bool closes) { m_closesWhenResignsKey = closes; }
    bool skipMouseAndKeyEventsHandling() const { return m_skipEvents; }
    void setSkipMouseAndKeyEventsHandling(bool skip) { m_skipEvents = skip; }
    bool blockMouseMoveEventsForOtherWindows() const { return m_blockMouseMoves; }
    void setBlockMouseMoveEventsForOtherWindows(bool block) { m_blockMouseMoves = block; }
    bool arrowCursorEnabled() const { return m_arrowCursorEnabled; }
    void setArrowCursorEnabled(bool enabled) { m_arrowCursorEnabled = enabled; }
    bool disableParentWindowCursorRects() const { return m_disableParentCursorRects; }
    void setDisableParentWindowCursorRects(bool disable) { m_disableParentCursorRects = disable; }

    std::function<void()> closeCallback() const { return m_closeCallback; }
    void setCloseCallback(std::function<void()> callback) { m_closeCallback = std::move(callback); }

    // --- Showing
    // presentPopoverFromRect:inView:withEvent:preferredArrowDirection:anchorsToPositionView:
    // Shows the content beside rect of view, on the side the direction names (below for
    // any other value). With an event the popover points at the event's location instead.
    virtual void presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, const ui::EventPtr& event,
                                        int preferredArrowDirection, bool anchorsToPositionView);
    void presentPopoverFromRect(gfx::Rect rect, const ui::ViewPtr& view, int preferredArrowDirection,
                                bool anchorsToPositionView);
    virtual bool isShown() const { return m_popover && m_popover->isShown(); }
    // The platform popover while shown.
    std::shared_ptr<ui::Popover> popover() const { return m_popover; }
    // Closes: posts kVXSuperPopoverDidClose and calls the close callback.
    virtual void closePopover(const base::ObjectPtr& sender);
    // Closes without calling the close callback.
    virtual void forceClosePopover(const base::ObjectPtr& sender);

    // The edge of the anchor used for an arrow direction.
    static ui::RectEdge edgeForArrowDirection(int direction);

    // --- ui::PopoverDelegate
    void popoverDidShow(ui::Popover& popover) override;
    void popoverDidClose(ui::Popover& popover) override;

private:
    ui::ViewControllerPtr m_content;
    std::weak_ptr<ui::Window> m_ownerWindow;
    gfx::Size m_arrowSize { 20, 7 };
    double m_cornerRadius = 4;
    gfx::Color m_borderColor = gfx::Color::clear();
    double m_borderWidth = 0;
    gfx::Color m_color = gfx::Color::white(0.87);
    VXSShadowSettings m_shadow;
    bool m_blurBackground = false;
    gfx::EdgeInsets m_contentEdgeInsets;
    gfx::EdgeInsets m_offsetsFromPositionView;
    gfx::Point m_popoverOffset;
    bool m_closesWhenResignsKey = true;
    bool m_skipEvents = false;
    bool m_blockMouseMoves = true;
    bool m_arrowCursorEnabled = false;
    bool m_disableParentCursorRects = false;
    std::function<void()> m_closeCallback;

    std::shared_ptr<ui::Popover> m_popover;
    std::shared_ptr<VXSuperPopoverController> m_keepAlive;
    bool m_suppressCloseCallback = false;
};
