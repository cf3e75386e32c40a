#pragma once

#include "Controls/TextField.h"
#include "ViewController.h"

#include <memory>
#include <string>

class VXButton;
class VXSearchField;

// What a search field controller tells its delegate. All optional.
class VXSearchFieldControllerDelegate {
public:
    virtual ~VXSearchFieldControllerDelegate() = default;
    // searchFieldTextDidChange: after every change of the text (typed or cleared).
    virtual void searchFieldTextDidChange(VXSearchField&) {}
    // searchField:doCommandBySelector: an editing command of the field ("moveUp:",
    // "insertNewline:", ...); true when handled. Asked only when the companion says so.
    virtual bool respondsToSearchFieldDoCommandBySelector() const { return false; }
    virtual bool searchFieldDoCommandBySelector(VXSearchField&, const std::string&) { return false; }
};

// A search field with a clear button that shows only while there is text (the add-filter
// picker). The view comes from the interface named "VXSearchFieldController".
class VXSearchFieldController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    static const std::string kInterfaceName;

    // init / initWithDelegate:
    explicit VXSearchFieldController(const std::shared_ptr<VXSearchFieldControllerDelegate>& delegate = nullptr);

    // Outlets, set by the interface.
    std::shared_ptr<VXSearchField> searchField() const { return m_searchField.lock(); }
    void setSearchField(const std::shared_ptr<VXSearchField>& field) { m_searchField = field; }
    std::shared_ptr<VXButton> clearSearchFieldButton() const { return m_clearSearchFieldButton.lock(); }
    void setClearSearchFieldButton(const std::shared_ptr<VXButton>& button) { m_clearSearchFieldButton = button; }

    std::shared_ptr<VXSearchFieldControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXSearchFieldControllerDelegate>& delegate) { m_delegate = delegate; }

    void viewWillAppear() override;
    // The clear button is hidden exactly when the field is empty (faded when animated).
    void validateClearSearchFieldButtonAnimated(bool animated);
    // The field's action.
    void searchFieldTextDidChange(ui::Control& field);
    // The clear button's action: empties the field and handles that as a change.
    void clearSearchFieldButtonClicked(ui::Control& sender);

    // ui::TextFieldDelegate: control:textView:doCommandBySelector:
    bool controlTextViewDoCommandBySelector(ui::TextField& control, ui::FieldEditor& editor,
                                            const std::string& command) override;

    // Registers the interface this controller loads (done by the constructor when needed).
    static void registerInterface();

private:
    std::weak_ptr<VXSearchField> m_searchField;
    std::weak_ptr<VXButton> m_clearSearchFieldButton;
    std::weak_ptr<VXSearchFieldControllerDelegate> m_delegate;
};
