#pragma once

#include "ModalSession.h"
#include "Object.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class FileBrowserView;
class NameFieldDelegate;
class PanelButton;
class SavePanel;

// Chooses where to save a file: a folder (browsed in a simple file list) and a name.
// Shown modally or as a sheet; answered by the user, or in tests by the test responder.
//
// The test responder sees the panel and returns the chosen paths (relative ones are taken
// in the panel's directory); none means Cancel. A save panel uses the first path: its
// folder becomes the directory and its last part the name, which must be a plain file
// name. Without a responder and without a display, runModal() returns
// ModalResponse::Abort at once (logged); it never waits.
//
// A name that is already taken is accepted only once the user answers "Replace" to the
// question shown as a sheet on the panel's window; "Cancel" keeps the panel and the typed
// name. A test responder's path is taken as chosen and confirmed: it answers for the user.
class SavePanel : public base::Object {
public:
    SavePanel();
    ~SavePanel() override;
    static std::shared_ptr<SavePanel> savePanel();

    // --- Configuration
    const std::string& directory() const { return m_directory; }
    void setDirectory(const std::string& directory);
    // Extensions ("jpg") or type identifiers ("public.jpeg"); empty allows every type.
    const std::vector<std::string>& allowedContentTypes() const { return m_allowedTypes; }
    void setAllowedContentTypes(const std::vector<std::string>& types);
    bool allowsOtherFileTypes() const { return m_allowsOtherTypes; }
    void setAllowsOtherFileTypes(bool allows) { m_allowsOtherTypes = allows; }
    bool canCreateDirectories() const { return m_canCreateDirectories; }
    void setCanCreateDirectories(bool can) { m_canCreateDirectories = can; }
    // Whether the panel offers the "Hide extension" check box, and its state.
    bool canSelectHiddenExtension() const { return m_canSelectHiddenExtension; }
    void setCanSelectHiddenExtension(bool can) { m_canSelectHiddenExtension = can; }
    bool isExtensionHidden() const { return m_extensionHidden; }
    void setExtensionHidden(bool hidden) { m_extensionHidden = hidden; }
    bool showsHiddenFiles() const { return m_showsHiddenFiles; }
    void setShowsHiddenFiles(bool shows) { m_showsHiddenFiles = shows; }
    const std::string& nameFieldStringValue() const { return m_name; }
    void setNameFieldStringValue(const std::string& name);
    const std::string& nameFieldLabel() const { return m_nameLabel; }
    void setNameFieldLabel(const std::string& label) { m_nameLabel = label; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& title) { m_title = title; }
    const std::string& message() const { return m_message; }
    void setMessage(const std::string& message) { m_message = message; }
    // The confirming button's title.
    const std::string& prompt() const { return m_prompt; }
    void setPrompt(const std::string& prompt) { m_prompt = prompt; }
    ViewPtr accessoryView() const { return m_accessoryView; }
    void setAccessoryView(const ViewPtr& view) { m_accessoryView = view; }

    // --- Result: the chosen file after an OK answer (empty otherwise).
    const std::string& url() const { return m_url; }
    // The file the caller writes for a chosen path, where it puts its own extension in place;
    // the replace question asks about that file. Unset, the chosen path itself.
    std::function<std::string(const std::string& chosenPath)> pathForWriting;
    // After an OK answer, the existing file the user agreed to replace (empty when none), so
    // the caller does not ask again.
    const std::string& confirmedReplacement() const { return m_confirmedReplacement; }

    // --- Showing. Answers ModalResponse::OK or Cancel (Abort when no one could answer).
    int runModal();
    void beginSheetModalForWindow(const WindowPtr& window, std::function<void(int)> completion);
    // The panel's window, built for the current settings; its file list.
    WindowPtr window();
    std::shared_ptr<FileBrowserView> browser() const { return m_browser; }
    // The shown panel's file name field (save panels) or typed path field (open panels).
    ViewPtr nameField() const { return m_nameField; }
    ViewPtr locationField() const { return m_locationField; }
    // Confirms (as the prompt button does) or cancels a shown panel.
    void ok();
    void cancel();

    using TestResponder = std::function<std::vector<std::string>(const SavePanel&)>;
    static void setTestResponder(TestResponder responder);
    static bool hasTestResponder();

protected:
    // Turns chosen paths into the result; false when they do not make one.
    virtual bool acceptPaths(const std::vector<std::string>& paths);
    // The paths the shown panel's controls choose now.
    virtual std::vector<std::string> pathsFromControls() const;
    virtual bool isOpenPanel() const { return false; }
    // A responder for this kind of panel only, asked before the shared one.
    virtual bool hasOwnTestResponder() const { return false; }
    virtual std::vector<std::string> askOwnTestResponder() const { return {}; }
    void buildWindow();
    void setChosenURL(const std::string& path) { m_url = path; }
    std::string absolutePath(const std::string& path) const;

private:
    void finish(int code);
    int answerFromResponder();
    // "New Folder": asks for the folder's name in a sheet on the panel (proposed filled in,
    // problem telling why the last name was refused), then makes it in the shown folder.
    void askForNewFolderName(const std::string& proposed, const std::string& problem);
    // Makes the typed folder and chooses it in the list, or asks again saying what is wrong
    // with the name (empty, a path, "." or "..", taken, or refused by the file system).
    void makeNewFolder(const std::string& typed);
    // Finishes with OK, after asking whether to replace the file the choice would write over.
    void finishReplacingAfterAsking(const std::string& typedName, const std::string& typedDirectory);

    std::string m_directory;
    std::vector<std::string> m_allowedTypes;
    bool m_allowsOtherTypes = false;
    bool m_canCreateDirectories = true;
    bool m_canSelectHiddenExtension = false;
    bool m_extensionHidden = false;
    bool m_showsHiddenFiles = false;
    std::string m_name;
    std::string m_nameLabel = "Save As:";
    std::string m_title;
    std::string m_message;
    std::string m_prompt;
    ViewPtr m_accessoryView;
    std::string m_url;
    std::string m_confirmedReplacement;

    WindowPtr m_window;
    std::shared_ptr<FileBrowserView> m_browser;
    ViewPtr m_nameField;
    ViewPtr m_locationField; // open panels: a typed path
    std::shared_ptr<NameFieldDelegate> m_nameFieldDelegate;
    bool m_askingToReplace = false;
    enum class Mode { None, Modal, Sheet } m_mode = Mode::None;
};

} // namespace ui
