#include "SavePanel.h"

#include "Alert.h"
#include "Application.h"
#include "Controls/TextField.h"
#include "ContentType.h"
#include "FileBrowserView.h"
#include "FileManager.h"
#include "GraphicsContext.h"
#include "Log.h"
#include "OpenPanel.h"
#include "PanelButton.h"
#include "Path.h"
#include "RunLoop.h"
#include "SheetPresenter.h"
#include "Text.h"

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace ui {

// Keeps the panel's name in step with its field while the user types.
class NameFieldDelegate : public TextFieldDelegate {
public:
    std::function<void(const std::string&)> onChange;
    void controlTextDidChange(TextField& field) override
    {
        if (onChange)
            onChange(field.stringValue());
    }
};

namespace {

constexpr double kWidth = 560;
constexpr double kMargin = 20;

SavePanel::TestResponder& responderSlot()
{
    static SavePanel::TestResponder responder;
    return responder;
}

class LabelView : public View {
public:
    LabelView(Rect frame, std::string text)
        : View(frame)
        , m_text(std::move(text))
    {
    }
    void draw(const Rect&, gfx::GraphicsContext& context) override
    {
        gfx::TextStyle style;
        style.font = gfx::Font::systemFont(12);
        style.verticalAlignment = gfx::TextVerticalAlignment::Center;
        style.truncation = gfx::TextTruncation::Tail;
        gfx::Text::draw(context, m_text, bounds(), style);
    }

private:
    std::string m_text;
};

class PanelBackgroundView : public View {
public:
    using View::View;
    bool isOpaque() const override { return true; }
    void draw(const Rect& dirty, gfx::GraphicsContext& context) override
    {
        context.setFillColor(gfx::Color::white(0.93));
        context.fillRect(dirty);
    }
};

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    return home && *home == '/' ? home : "/";
}

// "~" and "~/..." typed as a path mean the home folder.
std::string expandHome(const std::string& path)
{
    if (path == "~")
        return homeDirectory();
    if (path.rfind("~/", 0) == 0)
        return (std::filesystem::path(homeDirectory()) / path.substr(2)).string();
    return path;
}

// A name for a new folder that is not taken yet.
std::string freeFolderName(const std::string& directory)
{
    std::filesystem::path dir(directory);
    std::string name = "untitled folder";
    for (int i = 2; base::FileManager::fileExists((dir / name).string()) && i < 1000; ++i)
        name = "untitled folder " + std::to_string(i);
    return name;
}

// Something (a file, a folder, a package, a dangling link) has this name.
bool nameIsTaken(const std::string& path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The name a folder is shown by: its last component ("/" for the root).
std::string folderDisplayName(const std::string& folder)
{
    std::filesystem::path p = std::filesystem::path(folder).lexically_normal();
    if (p.has_filename())
        return p.filename().string();
    p = p.parent_path();
    return p.has_filename() ? p.filename().string() : p.string();
}

} // namespace

SavePanel::SavePanel()
    : m_directory(homeDirectory())
    , m_prompt("Save")
{
}

SavePanel::~SavePanel() = default;

std::shared_ptr<SavePanel> SavePanel::savePanel()
{
    return std::make_shared<SavePanel>();
}

void SavePanel::setTestResponder(TestResponder responder)
{
    responderSlot() = std::move(responder);
}

bool SavePanel::hasTestResponder()
{
    return static_cast<bool>(responderSlot());
}

void SavePanel::setDirectory(const std::string& directory)
{
    m_directory = directory;
    if (m_browser && m_browser->directory() != directory)
        m_browser->setDirectory(directory);
}

void SavePanel::setAllowedContentTypes(const std::vector<std::string>& types)
{
    m_allowedTypes = types;
    if (m_browser)
        m_browser->setAllowedContentTypes(types);
}

void SavePanel::setNameFieldStringValue(const std::string& name)
{
    m_name = name;
    if (auto field = std::dynamic_pointer_cast<TextField>(m_nameField)) {
        bool editing = field->isEditing();
        field->setStringValue(name);
        if (editing)
            field->selectText();
    }
}

std::string SavePanel::absolutePath(const std::string& path) const
{
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::path(m_directory) / p;
    return p.lexically_normal().string();
}

bool SavePanel::acceptPaths(const std::vector<std::string>& paths)
{
    if (paths.empty())
        return false;
    std::filesystem::path p(absolutePath(paths.front()));
    std::string name = p.filename().string();
    std::string dir = p.parent_path().string();
    if (!base::FileManager::isSafeFileName(name)) {
        VXLogWarning("save panel: \"", name, "\" is not a file name");
        return false;
    }
    if (!base::FileManager::isDirectory(dir)) {
        VXLogWarning("save panel: no folder ", dir);
        return false;
    }
    if (!m_allowedTypes.empty() && !m_allowsOtherTypes && !ContentType::fileConforms(name, m_allowedTypes))
        name += "." + ContentType::preferredExtension(m_allowedTypes.front());
    m_directory = dir;
    m_name = name;
    m_url = (std::filesystem::path(dir) / name).string();
    return true;
}

std::vector<std::string> SavePanel::pathsFromControls() const
{
    if (m_name.empty())
        return {};
    return { (std::filesystem::path(m_directory) / m_name).string() };
}

int SavePanel::answerFromResponder()
{
    std::vector<std::string> paths;
    if (hasOwnTestResponder())
        paths = askOwnTestResponder();
    else
        paths = responderSlot()(*this);
    return acceptPaths(paths) ? ModalResponse::OK : ModalResponse::Cancel;
}

int SavePanel::runModal()
{
    auto keep = self<SavePanel>();
    m_url.clear();
    m_confirmedReplacement.clear();
    if (hasTestResponder() || hasOwnTestResponder())
        return answerFromResponder();
    buildWindow();
    m_mode = Mode::Modal;
    int code = ModalSession::runModalForWindow(m_window);
    m_mode = Mode::None;
    return code;
}

void SavePanel::beginSheetModalForWindow(const WindowPtr& window, std::function<void(int)> completion)
{
    auto keep = self<SavePanel>();
    if (!window) {
        int code = runModal();
        if (completion)
            completion(code);
        return;
    }
    m_url.clear();
    m_confirmedReplacement.clear();
    buildWindow();
    m_mode = Mode::Sheet;
    auto sheet = m_window;
    SheetPresenter::beginSheet(window, sheet, [keep, completion = std::move(completion)](int code) {
        keep->m_mode = Mode::None;
        if (completion)
            completion(code);
    });
    if (hasTestResponder() || hasOwnTestResponder()) {
        std::weak_ptr<SavePanel> weak = keep;
        SheetPresenter::endSheetOnNextTurn(sheet, [weak, sheet = std::weak_ptr<Window>(sheet)]() -> std::optional<int> {
            auto panel = weak.lock();
            if (!panel || panel->m_window != sheet.lock())
                return std::nullopt;
            return panel->answerFromResponder();
        });
    }
}

WindowPtr SavePanel::window()
{
    if (!m_window)
        buildWindow();
    return m_window;
}

void SavePanel::ok()
{
    auto keep = self<SavePanel>();
    // A typed folder is gone into; a typed file is the choice.
    if (auto location = std::dynamic_pointer_cast<TextField>(m_locationField)) {
        std::string typed = location->stringValue();
        if (!typed.empty()) {
            std::string path = absolutePath(expandHome(typed));
            if (base::FileManager::isDirectory(path) && !ContentType::isPackage(path)) {
                location->setStringValue(std::string());
                if (m_browser) {
                    m_browser->setDirectory(path);
                    if (auto w = m_browser->window())
                        w->makeFirstResponder(m_browser);
                }
                return;
            }
            if (acceptPaths({ path }))
                finish(ModalResponse::OK);
            return;
        }
    }
    // A folder selected in a panel that cannot choose folders is opened instead.
    if (auto* open = dynamic_cast<OpenPanel*>(this); open && m_browser && !open->canChooseDirectories()) {
        auto selected = m_browser->selectedPaths();
        if (selected.size() == 1 && base::FileManager::isDirectory(selected.front())
            && !ContentType::isPackage(selected.front())) {
            m_browser->setDirectory(selected.front());
            return;
        }
    }
    if (m_askingToReplace)
        return;
    const std::string typedName = m_name;
    const std::string typedDirectory = m_directory;
    if (acceptPaths(pathsFromControls())) {
        if (isOpenPanel())
            finish(ModalResponse::OK);
        else
            finishReplacingAfterAsking(typedName, typedDirectory);
    }
}

void SavePanel::finishReplacingAfterAsking(const std::string& typedName, const std::string& typedDirectory)
{
    const std::string target = pathForWriting ? pathForWriting(m_url) : m_url;
    if (!nameIsTaken(target) || !m_window) {
        finish(ModalResponse::OK);
        return;
    }
    // Until the user answers, nothing is chosen and the panel shows what was typed.
    const std::string chosenURL = m_url;
    const std::string chosenName = m_name;
    const std::string chosenDirectory = m_directory;
    m_url.clear();
    m_name = typedName;
    m_directory = typedDirectory;

    const std::filesystem::path targetPath(target);
    auto alert = std::make_shared<Alert>();
    alert->setAlertStyle(AlertStyle::Warning);
    alert->setMessageText("\u201c" + targetPath.filename().string() + "\u201d already exists. Do you want to replace it?");
    alert->setInformativeText("A file with the same name already exists in \u201c"
                              + folderDisplayName(targetPath.parent_path().string())
                              + "\u201d. Replacing it will overwrite its current contents.");
    // Cancel comes first, so Return does not destroy anything.
    alert->addButtonWithTitle("Cancel");
    alert->addButtonWithTitle("Replace");
    m_askingToReplace = true;
    std::weak_ptr<SavePanel> weak = weakSelf<SavePanel>();
    alert->beginSheetModalForWindow(m_window, [weak, target, chosenURL, chosenName, chosenDirectory](int code) {
        auto panel = weak.lock();
        if (!panel)
            return;
        panel->m_askingToReplace = false;
        if (code != AlertSecondButtonReturn) {
            if (panel->m_window && panel->m_nameField)
                panel->m_window->makeFirstResponder(panel->m_nameField);
            return;
        }
        panel->m_url = chosenURL;
        panel->m_confirmedReplacement = target;
        panel->m_name = chosenName;
        panel->m_directory = chosenDirectory;
        panel->finish(ModalResponse::OK);
    });
}

void SavePanel::askForNewFolderName(const std::string& proposed, const std::string& problem)
{
    if (!m_window)
        return;
    auto field = std::make_shared<TextField>(Rect(0, 0, 300, 22), proposed);
    auto alert = std::make_shared<Alert>();
    alert->setAlertStyle(AlertStyle::Informational);
    alert->setMessageText("Name of the new folder:");
    alert->setInformativeText(problem);
    alert->setAccessoryView(field);
    alert->addButtonWithTitle("Create");
    alert->addButtonWithTitle("Cancel");
    std::weak_ptr<SavePanel> weak = weakSelf<SavePanel>();
    alert->beginSheetModalForWindow(m_window, [weak, field](int code) {
        auto panel = weak.lock();
        if (panel && code == AlertFirstButtonReturn)
            panel->makeNewFolder(field->stringValue());
    });
    // Typing replaces the proposed name.
    if (auto sheet = alert->window(); sheet && sheet->isSheet()) {
        sheet->makeFirstResponder(field);
        field->selectText();
    }
}

void SavePanel::makeNewFolder(const std::string& typed)
{
    // Blanks around a name are typing slips, not part of it.
    const size_t first = typed.find_first_not_of(" \t");
    const std::string name = first == std::string::npos ? std::string() : typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
    // A typed name becomes one folder in the shown one: never a path, never the folder
    // itself or its parent.
    std::string problem;
    if (name.empty())
        problem = "Type a name for the new folder.";
    else if (!base::FileManager::isSafeFileName(name))
        problem = "A folder name cannot contain \u201c/\u201d, or be \u201c.\u201d or \u201c..\u201d.";
    const std::string path = (std::filesystem::path(m_directory) / name).string();
    if (problem.empty() && nameIsTaken(path))
        problem = "The name \u201c" + name + "\u201d is already taken. Please choose a different name.";
    std::string error;
    if (problem.empty() && !base::FileManager::createDirectory(path, false, &error)) {
        VXLogWarning("save panel: cannot make folder ", path, ": ", error);
        problem = "The folder \u201c" + name + "\u201d could not be made: " + error;
    }
    if (!problem.empty()) {
        askForNewFolderName(typed, problem);
        return;
    }
    if (!m_browser)
        return;
    m_browser->reload();
    // The new folder is chosen, as the user made it to put something in it.
    const auto& entries = m_browser->entries();
    for (size_t row = 0; row < entries.size(); ++row)
        if (entries[row].name == name && entries[row].isDirectory)
            m_browser->selectRow(row);
}

void SavePanel::cancel()
{
    m_url.clear();
    finish(ModalResponse::Cancel);
}

void SavePanel::finish(int code)
{
    if (m_mode == Mode::Sheet)
        SheetPresenter::endSheet(m_window, code);
    else if (m_mode == Mode::Modal)
        ModalSession::stopModalWithCode(code);
}

void SavePanel::buildWindow()
{
    std::weak_ptr<SavePanel> weak = weakSelf<SavePanel>();
    bool save = !isOpenPanel();
    std::vector<ViewPtr> views;

    // Bottom row: new folder on the left, cancel and the prompt on the right.
    auto prompt = std::make_shared<PanelButton>(m_prompt);
    prompt->setKeyEquivalent("\r");
    prompt->onPress = [weak](PanelButton&) {
        if (auto p = weak.lock())
            p->ok();
    };
    auto cancelButton = std::make_shared<PanelButton>("Cancel");
    cancelButton->setKeyEquivalent("\x1b");
    cancelButton->onPress = [weak](PanelButton&) {
        if (auto p = weak.lock())
            p->cancel();
    };
    double right = kWidth - kMargin - prompt->frame().width();
    prompt->setFrameOrigin({ right, 16 });
    cancelButton->setFrameOrigin({ right - 8 - cancelButton->frame().width(), 16 });
    views.push_back(prompt);
    views.push_back(cancelButton);
    if (m_canCreateDirectories) {
        auto newFolder = std::make_shared<PanelButton>("New Folder");
        newFolder->setFrameOrigin({ kMargin, 16 });
        newFolder->onPress = [weak](PanelButton&) {
            if (auto p = weak.lock())
                p->askForNewFolderName(freeFolderName(p->m_directory), {});
        };
        views.push_back(newFolder);
    }

    double y = 52;
    if (save && m_canSelectHiddenExtension) {
        auto hide = std::make_shared<PanelButton>("Hide extension", PanelButton::Kind::CheckBox);
        hide->setState(m_extensionHidden ? ControlState::On : ControlState::Off);
        hide->setFrameOrigin({ kMargin, y });
        hide->onPress = [weak](PanelButton& b) {
            if (auto p = weak.lock())
                p->m_extensionHidden = b.state() == ControlState::On;
        };
        views.push_back(hide);
        y += 28;
    }
    if (m_accessoryView) {
        m_accessoryView->removeFromSuperview();
        m_accessoryView->setFrameOrigin({ kMargin, y });
        views.push_back(m_accessoryView);
        y += m_accessoryView->frame().height() + 8;
    }

    m_browser = std::make_shared<FileBrowserView>(Rect(kMargin, y, kWidth - 2 * kMargin, 240));
    m_browser->setShowsHiddenFiles(m_showsHiddenFiles);
    m_browser->setAllowedContentTypes(m_allowedTypes);
    if (auto* open = dynamic_cast<OpenPanel*>(this)) {
        m_browser->setCanChooseFiles(open->canChooseFiles());
        m_browser->setAllowsMultipleSelection(open->allowsMultipleSelection());
    }
    m_browser->setDirectory(m_directory);
    m_browser->onDirectoryChange = [weak](const std::string& dir) {
        if (auto p = weak.lock())
            p->m_directory = dir;
    };
    m_browser->onConfirm = [weak] {
        if (auto p = weak.lock())
            p->ok();
    };
    if (save) {
        // Picking a file in the list takes its name.
        m_browser->onSelectionChange = [weak] {
            auto p = weak.lock();
            if (!p || !p->m_browser)
                return;
            auto paths = p->m_browser->selectedPaths();
            if (paths.size() == 1 && !base::FileManager::isDirectory(paths.front()))
                p->setNameFieldStringValue(std::filesystem::path(paths.front()).filename().string());
        };
    }
    views.push_back(m_browser);
    y += 248;

    m_nameField.reset();
    m_locationField.reset();
    m_nameFieldDelegate = std::make_shared<NameFieldDelegate>();
    m_nameFieldDelegate->onChange = [weak, save](const std::string& text) {
        if (auto p = weak.lock(); p && save)
            p->m_name = text;
    };
    if (save) {
        views.push_back(std::make_shared<LabelView>(Rect(kMargin, y, 76, 22), m_nameLabel));
        auto field = std::make_shared<TextField>(Rect(kMargin + 80, y, 300, 22), m_name);
        field->setDelegate(m_nameFieldDelegate);
        field->setSendsActionOnEndEditing(false);
        m_nameField = field;
        views.push_back(field);
        y += 30;
    } else {
        // A path may be typed (Ctrl+L, or "/" in the list): a folder is gone into, a file chosen.
        views.push_back(std::make_shared<LabelView>(Rect(kMargin, y, 76, 22), "Location:"));
        auto field = std::make_shared<TextField>(Rect(kMargin + 80, y, kWidth - 2 * kMargin - 80, 22), std::string());
        field->setPlaceholderString("Type a path");
        field->setSendsActionOnEndEditing(false);
        m_locationField = field;
        views.push_back(field);
        y += 30;
        m_browser->onTypePath = [weak](const std::string& start) {
            auto p = weak.lock();
            auto location = p ? std::dynamic_pointer_cast<TextField>(p->m_locationField) : nullptr;
            auto w = location ? location->window() : nullptr;
            if (!w)
                return;
            location->setStringValue(start);
            w->makeFirstResponder(location);
            if (auto editor = location->currentEditor())
                editor->setSelectedRange({ editor->string().size(), 0 });
        };
    }
    if (!m_message.empty()) {
        views.push_back(std::make_shared<LabelView>(Rect(kMargin, y, kWidth - 2 * kMargin, 18), m_message));
        y += 26;
    }
    double height = y + 8;

    auto content = std::make_shared<PanelBackgroundView>(Rect(0, 0, kWidth, height));
    for (auto& v : views)
        content->addSubview(v);
    if (!m_window)
        m_window = std::make_shared<Window>(Rect(0, 0, kWidth, height), WindowStyle::Titled);
    else
        m_window->setContentSize({ kWidth, height });
    m_window->setTitle(m_title.empty() ? (save ? "Save" : "Open") : m_title);
    m_window->setContentView(content);
    m_window->makeFirstResponder(m_nameField ? m_nameField : ViewPtr(m_browser));
}

} // namespace ui
