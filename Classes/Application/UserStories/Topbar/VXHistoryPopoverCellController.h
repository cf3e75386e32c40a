#pragma once

#include "ViewController.h"

#include <cstdint>
#include <memory>
#include <string>

class VXAbstractBackgroundView;
class VXLocalizedTextField;
namespace ui {
class Button;
class Control;
class Event;
}

extern const std::string VXHistoryPopoverCellMouseInsideNotification;
extern const std::string VXHistoryPopoverCellMouseInsideKey;

class VXHistoryPopoverCellDelegate {
public:
    virtual ~VXHistoryPopoverCellDelegate() = default;
    virtual void didSelectCellWithLevel(std::uint64_t level) = 0;
};

// One row of the history list: the step's action name and its additional information, the
// current step marked, the row under the pointer highlighted. A click anywhere on the row
// asks the delegate to go to the row's level.
class VXHistoryPopoverCellController : public ui::ViewController {
public:
    VXHistoryPopoverCellController();
    ~VXHistoryPopoverCellController() override;

    static constexpr double kRowHeight = 26;

    void loadView() override;

    const std::string& name() const { return m_name; }
    void setName(const std::string& name);
    const std::string& value() const { return m_value; }
    void setValue(const std::string& value);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    std::uint64_t level() const { return m_level; }
    void setLevel(std::uint64_t level) { m_level = level; }
    std::shared_ptr<VXHistoryPopoverCellDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXHistoryPopoverCellDelegate>& delegate) { m_delegate = delegate; }

    bool isHighlighted() const { return m_highlighted; }
    std::shared_ptr<VXAbstractBackgroundView> viewBackground() const { return m_viewBackground; }
    std::shared_ptr<VXLocalizedTextField> lblName() const { return m_lblName; }
    std::shared_ptr<VXLocalizedTextField> lblValue() const { return m_lblValue; }
    std::shared_ptr<ui::Button> clickButton() const { return m_clickButton; }

    void clickDetected(ui::Control& sender);
    // The pointer came over the row (or the list found it there): highlight when it lies
    // within the row, else drop the highlight.
    void mouseEntered(const ui::Event& event) override;
    // The same for a pointer location in the row view's own coordinates.
    void pointerEntered(bool insideRow);

private:
    void highlight();
    void unhighlight();
    void updateColors();
    void fitName();

    std::string m_name;
    std::string m_value;
    bool m_selected = false;
    bool m_highlighted = false;
    std::uint64_t m_level = 0;
    std::weak_ptr<VXHistoryPopoverCellDelegate> m_delegate;
    std::shared_ptr<VXAbstractBackgroundView> m_viewBackground;
    std::shared_ptr<VXLocalizedTextField> m_lblName;
    std::shared_ptr<VXLocalizedTextField> m_lblValue;
    std::shared_ptr<ui::Button> m_clickButton;
    base::ObjectPtr m_observedWindow;
};
