#include "Application/Window/VXWindow.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/DocumentController/VXDocumentController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXUnicodeService.h"

#include "Application.h"
#include "Document/DocumentController.h"
#include "NotificationCenter.h"
#include "Screen.h"
#include "UserDefaults.h"
#include "VXSPluginModeManager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

const std::string kVXCachedWindowSizeKey = "kVXCachedWindowSizeKey";
const std::string kVXWindowSizeBeforeCloseKey = "kVXWindowSizeBeforeCloseKey";
const std::string kVXFirstLaunchKey = "kVXFirstLaunchKey";
const std::string kVXTabbarStateKey = "kVXTabbarStateKey";

namespace {

constexpr const char* kToolbarTopBack = "toolbar_top_back";
constexpr const char* kToolbarTopBackWithoutSeparator = "toolbar_top_back_without_separator";
// Presentation options: dock and menu bar hide automatically (5) or are hidden (10).
constexpr uint64_t kAutoHideDockAndMenuBar = 5;
constexpr uint64_t kHideDockAndMenuBar = 10;
constexpr const char* kToggleTabBarAction = "toggleTabBar:";
constexpr const char* kNewWindowForTabAction = "newWindowForTab:";

// In plug-in mode the windows never join tabs on their own.
void loadClass()
{
    auto manager = VXDocument::pluginModeManager();
    if (manager && manager->isPluginMode())
        ui::Window::setAllowsAutomaticWindowTabbing(false);
}

std::string formatNumber(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", value);
    return buffer;
}

} // namespace

std::string VXStringFromRect(ui::Rect rect)
{
    return "{{" + formatNumber(rect.minX()) + ", " + formatNumber(rect.minY()) + "}, {" + formatNumber(rect.width())
        + ", " + formatNumber(rect.height()) + "}}";
}

std::optional<ui::Rect> VXRectFromString(const std::string& text)
{
    // Braces, commas and blanks separate the four numbers; anything else must be a number.
    std::vector<double> numbers;
    const char* p = text.c_str();
    while (*p) {
        if (*p == '{' || *p == '}' || *p == ',' || *p == ' ') {
            ++p;
            continue;
        }
        char* end = nullptr;
        double value = std::strtod(p, &end);
        if (end == p || !std::isfinite(value) || numbers.size() == 4)
            return std::nullopt;
        numbers.push_back(value);
        p = end;
    }
    if (numbers.size() != 4 || numbers[2] < 0 || numbers[3] < 0)
        return std::nullopt;
    return ui::Rect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

VXWindow::VXWindow(ui::Rect contentRect, uint64_t styleMask)
    : VXAbstractDimmWindow(contentRect, styleMask)
{
    static const bool loaded = (loadClass(), true);
    (void)loaded;
    setTitlebarPatternImageName(kToolbarTopBack);
    m_titleHidden = true;
    // The whole content dims under a sheet: the base's correctDimmBackgroundHeight stays
    // false (set it here would reach the content view before the window is owned).
    base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitEndNotification, nullptr,
                                                          [this](const base::Notification&) { appTransitEnd(); });
}

VXWindow::~VXWindow()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXWindow::awakeFromNib()
{
    enableFullScreenBehaviour();
    m_vibrantDarkAppearance = true;
}

std::shared_ptr<VXAppStateProtocol> VXWindow::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

// --- Cursor rectangles

void VXWindow::disableCursorRects()
{
    ++m_disableCursorCounter;
    VXAbstractDimmWindow::disableCursorRects();
}

void VXWindow::enableCursorRects()
{
    if (m_disableCursorCounter > 0)
        --m_disableCursorCounter;
    if (m_disableCursorCounter == 0)
        VXAbstractDimmWindow::enableCursorRects();
}

// --- Events

void VXWindow::sendEvent(const ui::Event& event)
{
    if (m_interceptPressureEvents && event.type() == ui::EventType::Pressure)
        return;
    VXAbstractDimmWindow::sendEvent(event);
}

bool VXWindow::performKeyEquivalent(const ui::Event& event)
{
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    auto state = appState();
    if (state && state->imageFullScreen() && !VXKeyEventService::imageFullScreenAllowedUnicodeValues(values)) {
        state->setImageFullScreen(false);
        return true;
    }
    if (state && VXProgress::isProgressActive(state->currentWindow()))
        return true;
    if (values.character == 9 && VXKeyEventService::executeWithMainModel(mainModel(), values))
        return true;
    return VXAbstractDimmWindow::performKeyEquivalent(event);
}

void VXWindow::keyUp(const ui::Event& event)
{
    // The key that showed the unedited image (a German "#" counts as "\") ends it.
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    if (values.character == u'\\' && values.modifiers == 0) {
        if (auto state = appState())
            base::NotificationCenter::defaultCenter().post(VXKeyBackslashKeyUpNotification, state);
        return;
    }
    VXAbstractDimmWindow::keyUp(event);
}

void VXWindow::close()
{
    if (auto state = appState())
        state->setImageFullScreen(false);
    VXAbstractDimmWindow::close();
}

void VXWindow::resignMainWindow()
{
    if (auto state = appState())
        state->setImageFullScreen(false);
    VXAbstractDimmWindow::resignMainWindow();
}

// --- Image full screen

void VXWindow::switchImageFullScreen()
{
    auto state = appState();
    bool on = state && state->imageFullScreen();
    if (on) {
        if (styleMask() & ui::WindowStyle::FullScreen) {
            toolBarVisibility(false);
            m_cameFromFullScreen = true;
        } else {
            toggleFullScreen();
        }
    } else {
        if (m_cameFromFullScreen) {
            toolBarVisibility(true);
            m_cameFromFullScreen = false;
        } else {
            toggleFullScreen();
        }
    }
}

void VXWindow::toolBarVisibility(bool visible)
{
    m_toolbarVisible = visible;
    ui::Application::shared()->setPresentationOptions(visible ? kAutoHideDockAndMenuBar : kHideDockAndMenuBar);
    tabBarVisibility(visible);
}

void VXWindow::tabBarVisibility(bool visible)
{
    const size_t count = tabbedWindows().size();
    if (count == 1) {
        m_cameFromTabBar = true;
        ui::Window::toggleTabBar(nullptr);
    } else if (count == 0) {
        if (m_cameFromTabBar) {
            m_cameFromTabBar = false;
            ui::Window::toggleTabBar(nullptr);
        }
    } else {
        setTitlebarPatternImageName(visible ? kToolbarTopBack : kToolbarTopBackWithoutSeparator);
    }
}

// --- Frame

void VXWindow::switchFitScreen()
{
    ui::Rect visible = ui::Screen::main().visibleFrame();
    if (frame() == visible) {
        // Back to the remembered frame; without a usable one the window keeps the screen.
        auto cached = VXRectFromString(base::UserDefaults::standard().stringForKey(kVXCachedWindowSizeKey));
        if (cached && !cached->isEmpty())
            setFrame(*cached, true, true);
        return;
    }
    saveInfo();
    setFrame(visible, true, true);
}

void VXWindow::locateDefault()
{
    ui::Size min = minSize();
    setFrame(ui::Rect(0, 0, min.width * 1.2, min.height * 1.2), true);
    center();
    saveInfo();
}

void VXWindow::saveInfo()
{
    auto& defaults = base::UserDefaults::standard();
    ui::Rect current = frame();
    ui::Size min = minSize();
    auto stored = VXRectFromString(defaults.stringForKey(kVXCachedWindowSizeKey));
    if (stored && *stored == current)
        return;
    if (min.width == 0 && min.height == 0)
        return;
    if (current.width() < min.width && current.height() < min.height)
        return;
    defaults.setString(VXStringFromRect(current), kVXCachedWindowSizeKey);
    defaults.synchronize();
}

// --- Tabs

void VXWindow::appTransitEnd()
{
    auto state = appState();
    if (!state)
        return;
    if (state->currentMode() == kVXModeWelcomeScreen) {
        // Out of a tab group it joined when it showed, into a window of its own.
        setTabbingMode(TabbingMode::Disallowed);
        return;
    }
    if (tabbingMode() == TabbingMode::Disallowed) {
        setTabbingMode(TabbingMode::Automatic);
        if (base::UserDefaults::standard().boolForKey(kVXTabbarStateKey) && tabbedWindows().empty())
            ui::Window::toggleTabBar(nullptr);
    }
}

void VXWindow::toggleTabBar(const ui::MenuItem* sender)
{
    ui::Window::toggleTabBar(sender);
    if (sender)
        base::UserDefaults::standard().setBool(!tabbedWindows().empty(), kVXTabbarStateKey);
}

void VXWindow::newWindowForTab(const base::ObjectPtr& sender)
{
    if (auto controller = VXDocumentController::sharedController())
        controller->openDocument(sender, false);
    else if (auto plain = ui::DocumentController::shared())
        plain->openDocument(sender);
}

bool VXWindow::respondsToMenuAction(const std::string& action) const
{
    return action == kNewWindowForTabAction || VXAbstractDimmWindow::respondsToMenuAction(action);
}

void VXWindow::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == kNewWindowForTabAction)
        newWindowForTab(sender.self<ui::MenuItem>());
    else
        VXAbstractDimmWindow::performMenuAction(action, sender);
}

bool VXWindow::validateMenuItem(const ui::MenuItem& item)
{
    if (item.action() == kNewWindowForTabAction)
        return true;
    // The platform's answer first: it also titles the tab bar's item.
    const bool enabled = VXAbstractDimmWindow::validateMenuItem(item);
    if (item.action() == kToggleTabBarAction) {
        auto state = appState();
        if (state && state->isCurrentMode(modeArray({ kVXModeWelcomeScreen, kVXModeOnboarding })))
            return false;
    }
    return enabled;
}
