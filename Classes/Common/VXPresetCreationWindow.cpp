#include "VXPresetCreationWindow.h"

#include "DispatchQueue.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/SheetPresenter.h"
#include "VXSColor.h"
#include "VXSLocalization.h"
#include "VXSString.h"

#include <algorithm>
#include <cmath>

const std::string VXPresetCreationWindow::InterfaceName = "VXPresetCreationWindow";

void VXPresetCreationWindow::registerInterface()
{
    ui::InterfaceBuilder::registerBuilder(InterfaceName, &VXPresetCreationWindow::buildInterface);
}

base::ObjectPtr VXPresetCreationWindow::buildInterface(base::Object& owner)
{
    auto window = std::make_shared<ui::Window>(ui::Rect(0, 0, 380, 150), ui::WindowStyle::Titled);
    auto content = window->contentView();

    auto titleLabel = std::make_shared<VXLocalizedTextField>(ui::Rect(20, 112, 340, 20));
    auto nameField = std::make_shared<ui::TextField>(ui::Rect(20, 78, 340, 24));
    auto errorLabel = std::make_shared<VXLocalizedTextField>(ui::Rect(20, 52, 340, 18));
    // A red that reads on the sheet's light face.
    errorLabel->setTextColor(VXSColor::vxColorWithRed(190, 32, 32, 1));
    errorLabel->setHidden(true);
    auto cancelButton = std::make_shared<ui::Button>(ui::Rect(176, 12, 90, 28));
    cancelButton->setKeyEquivalent("\x1b");
    auto okButton = std::make_shared<ui::Button>(ui::Rect(270, 12, 90, 28));
    okButton->setKeyEquivalent("\r");
    for (const ui::ViewPtr& view : { ui::ViewPtr(titleLabel), ui::ViewPtr(nameField), ui::ViewPtr(errorLabel),
                                     ui::ViewPtr(cancelButton), ui::ViewPtr(okButton) })
        content->addSubview(view);

    if (auto* sheet = dynamic_cast<VXPresetCreationWindow*>(&owner)) {
        auto self = std::static_pointer_cast<VXPresetCreationWindow>(sheet->shared_from_this());
        sheet->m_titleLabel = titleLabel;
        sheet->m_nameTextField = nameField;
        sheet->m_errorLabel = errorLabel;
        sheet->m_okButton = okButton;
        sheet->m_cancelButton = cancelButton;
        okButton->setTarget(self, &VXPresetCreationWindow::onOk);
        cancelButton->setTarget(self, &VXPresetCreationWindow::onCancel);
    }
    return window;
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::executeForWindow(const ui::WindowPtr& window,
                                                                                 const std::string& title,
                                                                                 const std::string& text,
                                                                                 const std::string& okButtonTitle,
                                                                                 Callback callback)
{
    auto sheet = createForWindow(window, title, text, okButtonTitle, std::move(callback));
    sheet->execute();
    return sheet;
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::executeForWindow(const ui::WindowPtr& window, int,
                                                                                 const std::string& title,
                                                                                 const std::string& text,
                                                                                 const std::string& okButtonTitle,
                                                                                 Callback callback)
{
    return executeForWindow(window, title, text, okButtonTitle, std::move(callback));
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::executeForWindow(const ui::WindowPtr& window,
                                                                                 const std::string& title,
                                                                                 const std::string& text,
                                                                                 const std::string& okButtonTitle,
                                                                                 JudgingCallback callback)
{
    auto sheet = createForWindow(window, title, text, okButtonTitle, std::move(callback));
    sheet->execute();
    return sheet;
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::executeForWindow(const ui::WindowPtr& window, int,
                                                                                 const std::string& title,
                                                                                 const std::string& text,
                                                                                 const std::string& okButtonTitle,
                                                                                 JudgingCallback callback)
{
    return executeForWindow(window, title, text, okButtonTitle, std::move(callback));
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::createForWindow(const ui::WindowPtr& window,
                                                                                const std::string& title,
                                                                                const std::string& text,
                                                                                const std::string& okButtonTitle,
                                                                                Callback callback)
{
    JudgingCallback judging;
    if (callback)
        judging = [callback = std::move(callback)](const std::string& name, std::string&) { return callback(name); };
    return createForWindow(window, title, text, okButtonTitle, std::move(judging));
}

std::string VXPresetCreationWindow::refusalForFileName(const std::string& name)
{
    auto localized = [](const char* text) { return VXSLocalization::localizedStringForKey(text); };
    if (VXSString::trim(name).empty())
        return localized("Please enter a name");
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos)
        return localized("A name cannot contain \"/\" or \"\\\"");
    if (name[0] == '.')
        return localized("A name cannot begin with \".\"");
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return localized("A name cannot contain control characters");
    if (name.size() > 200)
        return localized("This name is too long");
    return {};
}

std::shared_ptr<VXPresetCreationWindow> VXPresetCreationWindow::createForWindow(const ui::WindowPtr& window,
                                                                                const std::string& title,
                                                                                const std::string& text,
                                                                                const std::string& okButtonTitle,
                                                                                JudgingCallback callback)
{
    std::shared_ptr<VXPresetCreationWindow> sheet(new VXPresetCreationWindow());
    if (!ui::InterfaceBuilder::hasBuilder(InterfaceName))
        registerInterface();
    sheet->m_window = std::dynamic_pointer_cast<ui::Window>(ui::InterfaceBuilder::instantiate(InterfaceName, *sheet));
    if (!sheet->m_window || !sheet->m_nameTextField || !sheet->m_okButton || !sheet->m_cancelButton
        || !sheet->m_titleLabel || !sheet->m_errorLabel) {
        // A builder that does not wire every outlet: fall back to our own layout.
        VXLogError("the interface \"", InterfaceName, "\" is incomplete; using the built-in layout");
        sheet->m_window = std::static_pointer_cast<ui::Window>(buildInterface(*sheet));
    }
    sheet->m_ownerWindow = window;
    sheet->m_callback = std::move(callback);

    sheet->m_titleLabel->setStringValue(title);
    sheet->m_nameTextField->setStringValue(text);
    sheet->m_nameTextField->setDelegate(sheet);
    sheet->m_window->makeFirstResponder(sheet->m_nameTextField);
    sheet->m_errorLabel->setLocalizedStringValue("This name is already taken");
    sheet->m_okButton->setTitle(okButtonTitle);
    sheet->m_okButton->setEnabled(!VXSString::isEmpty(text));
    sheet->m_cancelButton->setTitle(VXSLocalization::localizedStringForKey("Cancel"));
    sheet->fitButtonsToTitles();
    return sheet;
}

void VXPresetCreationWindow::fitButtonsToTitles()
{
    // OK keeps its right edge and Cancel sits at its left; each grows to show its whole
    // title ("Create New Preset" is wider than the buttons' usual width).
    double right = m_okButton->frame().maxX();
    for (const auto& button : { m_okButton, m_cancelButton }) {
        ui::Rect frame = button->frame();
        frame.size.width = std::max(frame.width(), std::ceil(button->intrinsicContentSize().width));
        frame.origin.x = right - frame.width();
        button->setFrame(frame);
        right = frame.minX() - 4;
    }
}

void VXPresetCreationWindow::execute()
{
    auto owner = m_ownerWindow.lock();
    if (!owner || m_showing)
        return;
    m_showing = true;
    m_selfReference = std::static_pointer_cast<VXPresetCreationWindow>(shared_from_this());
    std::weak_ptr<VXPresetCreationWindow> weak = m_selfReference;
    ui::SheetPresenter::beginSheet(owner, m_window, [weak](int) {
        if (auto self = weak.lock())
            self->sheetDidEnd();
    });
    m_window->makeFirstResponder(m_nameTextField);
}

void VXPresetCreationWindow::sheetDidEnd()
{
    m_showing = false;
    // Let go of ourselves a little later, once the sheet's own work has unwound.
    auto self = std::move(m_selfReference);
    if (!self)
        return;
    base::DispatchQueue::main()->after(0.5, [self]() mutable { self.reset(); });
}

void VXPresetCreationWindow::closeWindow()
{
    if (auto owner = m_ownerWindow.lock())
        owner->endSheet(m_window);
}

void VXPresetCreationWindow::onOk(ui::Control&)
{
    // The name is judged only while the sheet shows: never again once it has closed.
    if (!m_showing)
        return;
    std::string name = VXSString::trim(m_nameTextField->stringValue());
    // A name of spaces alone is no name, whoever would be asked.
    std::string refusal;
    bool accepted = false;
    if (name.empty())
        refusal = VXSLocalization::localizedStringForKey("Please enter a name");
    else
        accepted = m_callback ? m_callback(name, refusal) : true;
    if (accepted) {
        closeWindow();
        return;
    }
    if (refusal.empty())
        m_errorLabel->setLocalizedStringValue("This name is already taken");
    else
        m_errorLabel->setStringValue(refusal);
    m_errorLabel->setHidden(false);
    m_window->makeFirstResponder(m_nameTextField);
    m_nameTextField->selectText();
}

void VXPresetCreationWindow::onCancel(ui::Control&)
{
    closeWindow();
}

void VXPresetCreationWindow::controlTextDidChange(ui::TextField& field)
{
    m_okButton->setEnabled(!VXSString::isEmpty(field.stringValue()));
}
