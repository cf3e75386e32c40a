#pragma once

#include "Image.h"
#include "ModalSession.h"
#include "PanelButton.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class AlertStyle { Warning = 0, Informational = 1, Critical = 2 };

// Return codes of an alert's buttons, in the order they were added.
constexpr int AlertFirstButtonReturn = 1000;
constexpr int AlertSecondButtonReturn = 1001;
constexpr int AlertThirdButtonReturn = 1002;

// A message with buttons, asked modally or as a sheet of a window. The first button is
// the default (Return) unless the caller gives Return to another; a button titled
// "Cancel" answers Escape (also when it answers Return) and one titled "Don't Save"
// answers Ctrl+D. An alert without buttons gets an "OK" button.
//
// Who answers: the test responder when one is set (it sees the alert and returns the
// index of the button to press); else the user through the display (ModalSession's
// runner, or events reaching the sheet). runModal() with neither returns
// ModalResponse::Abort (-1001) at once and logs a warning; it never waits.
class Alert : public base::Object {
public:
    Alert();
    ~Alert() override;

    const std::string& messageText() const { return m_messageText; }
    void setMessageText(const std::string& text) { m_messageText = text; }
    const std::string& informativeText() const { return m_informativeText; }
    void setInformativeText(const std::string& text) { m_informativeText = text; }
    AlertStyle alertStyle() const { return m_style; }
    void setAlertStyle(AlertStyle style) { m_style = style; }
    const gfx::Image& icon() const { return m_icon; }
    void setIcon(const gfx::Image& icon) { m_icon = icon; }

    // Adds a button; its return code is AlertFirstButtonReturn + its index.
    std::shared_ptr<PanelButton> addButtonWithTitle(const std::string& title);
    const std::vector<std::shared_ptr<PanelButton>>& buttons() const { return m_buttons; }

    bool showsSuppressionButton() const { return m_showsSuppression; }
    void setShowsSuppressionButton(bool shows) { m_showsSuppression = shows; }
    // The "Do not show this message again" check box (made on first use).
    std::shared_ptr<PanelButton> suppressionButton();
    bool isSuppressed() const { return m_suppression && m_suppression->state() == ControlState::On; }

    ViewPtr accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const ViewPtr& view) { m_accessoryView = view; }

    // The panel that shows the alert, laid out for the current contents.
    WindowPtr window();
    void layout();

    int runModal();
    // The same, withdrawn once withdrawnWhen answers true (ModalSession::runModalForWindow):
    // the code is then ModalResponse::Abort.
    int runModal(std::function<bool()> withdrawnWhen);
    // Shows the alert as a sheet of window and returns at once; completion gets the code.
    // Without a window it runs modally and calls completion with that answer.
    void beginSheetModalForWindow(const WindowPtr& window, std::function<void(int)> completion);

    // The test responder answers every alert while set (null to remove it). An index
    // without a button gives ModalResponse::Abort.
    using TestResponder = std::function<int(const Alert&)>;
    static void setTestResponder(TestResponder responder);
    static bool hasTestResponder();
    // Told of every alert that runs modally where no one can answer it (no display, no
    // test responder); a headless application reports it on standard error.
    using UnansweredReporter = std::function<void(const Alert&)>;
    static void setUnansweredReporter(UnansweredReporter reporter);

private:
    void ensureButtons();
    int codeForButtonIndex(int index) const;
    void buttonPressed(size_t index);

    std::string m_messageText;
    std::string m_informativeText;
    AlertStyle m_style = AlertStyle::Warning;
    gfx::Image m_icon;
    std::vector<std::shared_ptr<PanelButton>> m_buttons;
    bool m_showsSuppression = false;
    std::shared_ptr<PanelButton> m_suppression;
    ViewPtr m_accessoryView;
    WindowPtr m_window;
    enum class Mode { None, Modal, Sheet } m_mode = Mode::None;
};

} // namespace ui
