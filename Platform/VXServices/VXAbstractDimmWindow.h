#pragma once

#include "Window.h"

#include <memory>

class VXSView;

// The services component's dimming window: while a sheet or an overlay shows over it, a
// translucent black view covers its content so the eye goes to what is in front. Dimming
// nests: every dimm() needs its undimm().
class VXAbstractDimmWindow : public ui::Window {
public:
    explicit VXAbstractDimmWindow(ui::Rect contentRect, uint64_t styleMask = ui::WindowStyle::Titled
                                      | ui::WindowStyle::Closable | ui::WindowStyle::Resizable
                                      | ui::WindowStyle::Miniaturizable);

    static constexpr double kDimmAlpha = 0.4;
    // The strip at the top that stays undimmed when the height is corrected.
    static constexpr double kTitleBarHeight = 22;

    void dimm();
    void undimm();
    bool isDimmed() const { return m_dimmCount > 0; }
    // The dimming view while dimmed, else null.
    std::shared_ptr<VXSView> dimmView() const { return m_dimmView; }

    // With the content reaching under the title bar, true leaves the title bar strip
    // undimmed; false (and the default) dims the whole content.
    bool correctDimmBackgroundHeight() const { return m_correctDimmBackgroundHeight; }
    void setCorrectDimmBackgroundHeight(bool correct);

    // Lets the window enter and leave full screen (the zoom button and the menu item).
    void enableFullScreenBehaviour() { m_fullScreenBehaviour = true; }
    bool fullScreenBehaviourEnabled() const { return m_fullScreenBehaviour; }

    void setFrame(ui::Rect frame, bool display = true, bool animate = false) override;

private:
    void placeDimmView();

    int m_dimmCount = 0;
    bool m_correctDimmBackgroundHeight = false;
    bool m_fullScreenBehaviour = false;
    std::shared_ptr<VXSView> m_dimmView;
};
