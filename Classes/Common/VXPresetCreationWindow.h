#pragma once

#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "Object.h"
#include "VXLocalizedTextField.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>

// The sheet that asks for a name (a new preset, a preset's new name, a workspace): a
// title, a field pre-filled with a proposed name, an error line and OK and Cancel. The
// caller's closure judges the trimmed name; the sheet stays open, showing the error line,
// until the closure accepts a name or the user cancels. The layout comes from the interface
// named "VXPresetCreationWindow".
class VXPresetCreationWindow : public base::Object, public ui::TextFieldDelegate {
public:
    // Takes the entered name; true accepts it and closes the sheet.
    using Callback = std::function<bool(const std::string& name)>;
    // The same, and on refusing a name it may say what is wrong with it in `refusal`; left
    // empty, the sheet says "This name is already taken".
    using JudgingCallback = std::function<bool(const std::string& name, std::string& refusal)>;

    static const std::string InterfaceName;
    // Registers the builder of the sheet's interface (done on first use when missing).
    static void registerInterface();

    // Makes the sheet and shows it on window. Returns the sheet.
    static std::shared_ptr<VXPresetCreationWindow> executeForWindow(const ui::WindowPtr& window, const std::string& title,
                                                                    const std::string& text,
                                                                    const std::string& okButtonTitle, Callback callback);
    // The same; type has no effect.
    static std::shared_ptr<VXPresetCreationWindow> executeForWindow(const ui::WindowPtr& window, int type,
                                                                    const std::string& title, const std::string& text,
                                                                    const std::string& okButtonTitle, Callback callback);
    static std::shared_ptr<VXPresetCreationWindow> executeForWindow(const ui::WindowPtr& window, const std::string& title,
                                                                    const std::string& text,
                                                                    const std::string& okButtonTitle,
                                                                    JudgingCallback callback);
    static std::shared_ptr<VXPresetCreationWindow> executeForWindow(const ui::WindowPtr& window, int type,
                                                                    const std::string& title, const std::string& text,
                                                                    const std::string& okButtonTitle,
                                                                    JudgingCallback callback);
    // Loads the interface and fills it in; the sheet shows once execute() is called.
    static std::shared_ptr<VXPresetCreationWindow> createForWindow(const ui::WindowPtr& window, const std::string& title,
                                                                   const std::string& text,
                                                                   const std::string& okButtonTitle, Callback callback);
    static std::shared_ptr<VXPresetCreationWindow> createForWindow(const ui::WindowPtr& window, const std::string& title,
                                                                   const std::string& text,
                                                                   const std::string& okButtonTitle,
                                                                   JudgingCallback callback);

    // What is wrong with name as the name of something stored as a file of its own (a user
    // preset): empty when nothing is, otherwise the text to show on the error line.
    static std::string refusalForFileName(const std::string& name);

    // Begins the sheet on the owner window; the sheet keeps itself alive until it has ended.
    // Does nothing without an owner window or while the sheet shows.
    void execute();
    // Ends the sheet on the owner window.
    void closeWindow();

    // Button actions.
    void onOk(ui::Control& sender);
    void onCancel(ui::Control& sender);

    void controlTextDidChange(ui::TextField& field) override;

    // --- Outlets
    ui::WindowPtr window() const { return m_window; }
    std::shared_ptr<VXLocalizedTextField> titleLabel() const { return m_titleLabel; }
    std::shared_ptr<ui::TextField> nameTextField() const { return m_nameTextField; }
    std::shared_ptr<VXLocalizedTextField> errorLabel() const { return m_errorLabel; }
    std::shared_ptr<ui::Button> okButton() const { return m_okButton; }
    std::shared_ptr<ui::Button> cancelButton() const { return m_cancelButton; }
    ui::WindowPtr ownerWindow() const { return m_ownerWindow.lock(); }

    // Whether the sheet is showing now.
    bool isShowing() const { return m_showing; }

private:
    VXPresetCreationWindow() = default;
    static base::ObjectPtr buildInterface(base::Object& owner);
    void sheetDidEnd();
    void fitButtonsToTitles();

    ui::WindowPtr m_window;
    std::shared_ptr<VXLocalizedTextField> m_titleLabel;
    std::shared_ptr<ui::TextField> m_nameTextField;
    std::shared_ptr<VXLocalizedTextField> m_errorLabel;
    std::shared_ptr<ui::Button> m_okButton;
    std::shared_ptr<ui::Button> m_cancelButton;
    std::weak_ptr<ui::Window> m_ownerWindow;
    JudgingCallback m_callback;
    bool m_showing = false;
    // Held from execute() until shortly after the sheet has ended.
    std::shared_ptr<VXPresetCreationWindow> m_selfReference;
};
