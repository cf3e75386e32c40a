#pragma once

#include "Common/VXContentProtocol.h"
#include "VXAbstractDimmWindow.h"

#include "Modal/MenuItem.h"
#include "Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VXAppStateProtocol;

// User defaults of the document window's frame and tab bar.
extern const std::string kVXCachedWindowSizeKey;      // frame to return to from the filled screen
extern const std::string kVXWindowSizeBeforeCloseKey; // frame of the last closed document window
extern const std::string kVXFirstLaunchKey;           // a window was placed by default once
extern const std::string kVXTabbarStateKey;           // the user last showed the tab bar from the menu

// Rectangles as stored in the user defaults: "{{x, y}, {width, height}}".
std::string VXStringFromRect(ui::Rect rect);
// The rectangle of such a text; nothing for a text that is not one (or holds a negative
// size or a number that is not finite).
std::optional<ui::Rect> VXRectFromString(const std::string& text);

// The document window: a dimming window with the dark title bar that counts nested
// cursor-rectangle suppression, can swallow pressure events, routes key equivalents to the
// shortcut dispatcher, switches image full screen and fills the visible screen or returns
// to a remembered frame.
//
// Window tabs are the platform window's: the document window refuses to be a tab while it
// shows the welcome screen, remembers a tab bar the user showed from the menu, and opens
// the tab bar's plus button as a new document among its tabs.
class VXWindow : public VXAbstractDimmWindow, public VXContentProtocol {
public:
    using TabbingMode = ui::WindowTabbingMode;

    explicit VXWindow(ui::Rect contentRect, uint64_t styleMask = ui::WindowStyle::Titled | ui::WindowStyle::Closable
                                                | ui::WindowStyle::Resizable | ui::WindowStyle::Miniaturizable);
    ~VXWindow() override;

    // Full-screen behaviour and the dark appearance, once the window is built.
    void awakeFromNib();

    // --- VXContentProtocol
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return m_mainModel.lock(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override { m_mainModel = mainModel; }

    bool interceptPressureEvents() const { return m_interceptPressureEvents; }
    void setInterceptPressureEvents(bool intercept) { m_interceptPressureEvents = intercept; }
    bool cameFromFullScreen() const { return m_cameFromFullScreen; }
    bool cameFromTabBar() const { return m_cameFromTabBar; }
    int64_t disableCursorCounter() const { return m_disableCursorCounter; }

    // --- Cursor rectangles: nested; the last enable turns them on again.
    void disableCursorRects();
    void enableCursorRects();

    // --- Events
    void sendEvent(const ui::Event& event) override;
    bool performKeyEquivalent(const ui::Event& event) override;
    void keyUp(const ui::Event& event) override;

    // --- Closing leaves image full screen first.
    void close() override;
    void resignMainWindow() override;

    // --- Image full screen (the app state's flag already changed)
    void switchImageFullScreen();
    void toolBarVisibility(bool visible);
    void tabBarVisibility(bool visible);
    bool isToolbarVisible() const { return m_toolbarVisible; }

    // --- Frame
    void switchFitScreen();
    void locateDefault();
    void saveInfo();

    // --- Tabs (automatic tabbing of all windows is switched off in plug-in mode when the
    // class loads)
    void appTransitEnd();
    // sender: the menu item when the user chose the menu command, else null.
    void toggleTabBar(const ui::MenuItem* sender) override;
    // The tab bar's plus button: the open panel, its documents not moved into tabs.
    void newWindowForTab(const base::ObjectPtr& sender) override;

    // --- Appearance
    bool isTitleHidden() const { return m_titleHidden; }
    bool hasVibrantDarkAppearance() const { return m_vibrantDarkAppearance; }

    // --- Menu commands: the window's tab commands and "newWindowForTab:".
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    bool m_interceptPressureEvents = false;
    bool m_cameFromFullScreen = false;
    bool m_cameFromTabBar = false;
    int64_t m_disableCursorCounter = 0;
    bool m_toolbarVisible = true;
    bool m_titleHidden = false;
    bool m_vibrantDarkAppearance = false;
};
