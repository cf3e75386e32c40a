#pragma once

#include "Color.h"
#include "Common/VXViewController.h"
#include "Controls/TextField.h"
#include "NotificationCenter.h"
#include "Value.h"
#include "VXAbstractBackgroundView.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXEffectSelectionController;
class VXEffectSelectionCellController;

// Posted on the main thread with the layer a filter was just added to as object.
extern const std::string VXLayerDidAddAdjustLayerNotification;
// Row notifications, all with the picker as object.
extern const std::string VXEffectSelectionCellMouseDidEnterNotification;
extern const std::string VXEffectSelectionCellMouseDidEnterTo; // userInfo key: the row
extern const std::string EffectSelectionGroupHeaderMouseIsInsideNotification;
extern const std::string VXEffectSelectionCellDrag;
extern const std::string VXEffectSelectionCellDraggedCellMouseUp;

// What a row tells the picker that owns it.
class VXEffectSelectionCellControllerDelegate {
public:
    virtual ~VXEffectSelectionCellControllerDelegate() = default;
    // selectCell:withLayerIdentifier:
    virtual void selectCellWithLayerIdentifier(const std::shared_ptr<VXEffectSelectionCellController>& cell,
                                               const std::string& identifier) = 0;
    // cellIsMouseUpLocked:
    virtual bool cellIsMouseUpLocked(const VXEffectSelectionCellController& cell) const = 0;
};

// The root view of a row: a background view with no behaviour of its own.
class VXEffectSelectionCellView : public VXAbstractBackgroundView {
public:
    using VXAbstractBackgroundView::VXAbstractBackgroundView;
};

// A label that lets clicks through to the row below it.
class VXEffectSelectionCellLabel : public ui::TextField {
public:
    explicit VXEffectSelectionCellLabel(ui::Rect frame);
    ui::ViewPtr hitTest(ui::Point) override { return nullptr; }
};

// One row of the filter picker: the filter's name, a favourite star and an add button. It
// highlights itself under the pointer, adds its filter to the active layer and keeps the
// recents and favourites files.
class VXEffectSelectionCellController : public VXViewController {
public:
    static const std::string kInterfaceName;
    static constexpr double kRowHeight = 28;

    VXEffectSelectionCellController();
    ~VXEffectSelectionCellController() override;

    std::shared_ptr<VXEffectSelectionController> mainPopoverController() const { return m_picker.lock(); }
    void setMainPopoverController(const std::shared_ptr<VXEffectSelectionController>& picker) { m_picker = picker; }
    const std::string& itemName() const { return m_itemName; }
    void setItemName(const std::string& name) { m_itemName = name; }
    const std::string& layerIdentifier() const { return m_layerIdentifier; }
    void setLayerIdentifier(const std::string& identifier) { m_layerIdentifier = identifier; }
    // The spelling is the established one.
    bool favotireEnabled() const { return m_favoriteEnabled; }
    void setFavotireEnabled(bool enabled) { m_favoriteEnabled = enabled; }
    bool isSelect() const { return m_select; }
    // Acts only on a change: selectCell or deselectCell.
    void setSelect(bool select);
    bool enabled() const { return m_enabled; }
    bool mouseEntered() const { return m_mouseEntered; }
    bool cellDragged() const { return m_cellDragged; }
    static gfx::Color defaultTextColor();
    static gfx::Color selectedTextColor();

    // Outlets.
    std::shared_ptr<ui::TextField> lblItemName() const { return m_label.lock(); }
    std::shared_ptr<VXAbstractButton> btnFavorite() const { return m_star.lock(); }
    std::shared_ptr<VXAbstractButton> btnAdd() const { return m_add.lock(); }
    std::shared_ptr<VXEffectSelectionCellView> cellView() const;

    void viewDidLoad() override;
    void config();
    void updateEnabledState();
    void removeObservers();
    void selectCell();
    void deselectCell();
    void refreshSelection();
    void mouseDidEnter(const base::Notification& notification);
    void setupAttributedString();
    void setupAttributedStringWithColor(const gfx::Color& color, double startAlpha, double endAlpha);
    // The list without the entries for this row's filter.
    base::Value::Array removeLayerInfoForCurrentIdentifierFromArray(const base::Value::Array& items) const;
    // Adds the filter to the active layer (when the engine takes another one) and records it
    // in the recents; closes the picker first when close is set. False when nothing was added.
    bool addAdjustmentLayerAndClosePopover(bool close);
    void draggedCellMouseUp();

    // The recents after adding identifier: its old entry goes, the oldest goes while 20 or
    // more remain, the new entry comes last.
    static base::Value::Array recentsByAdding(const base::Value::Array& recents, const std::string& identifier,
                                              const std::string& name);
    static constexpr size_t kMaximumRecents = 20;

    // Responder.
    void mouseDown(const ui::Event& event) override;
    void mouseEntered(const ui::Event& event) override;
    void mouseDragged(const ui::Event& event) override;
    void mouseUp(const ui::Event& event) override;

    // Actions.
    void btnFavoritePressed(ui::Control& sender);
    void btnAddPressed(ui::Control& sender);
    void backgroundPressed();

private:
    static void registerInterface();
    bool isLocked() const;
    void observePointerNotifications();

    std::weak_ptr<VXEffectSelectionController> m_picker;
    std::string m_itemName;
    std::string m_layerIdentifier;
    bool m_favoriteEnabled = false;
    bool m_select = false;
    bool m_enabled = false;
    bool m_mouseEntered = false;
    bool m_cellDragged = false;
    bool m_observingPointer = false;
    std::weak_ptr<ui::TextField> m_label;
    std::weak_ptr<VXAbstractButton> m_star;
    std::weak_ptr<VXAbstractButton> m_add;
};
