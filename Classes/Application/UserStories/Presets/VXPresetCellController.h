#pragma once

#include "Lists/CollectionView.h"
#include "Color.h"
#include "ImageSet.h"

#include <cstdint>
#include <memory>

namespace ui {
class Control;
class Event;
class ImageSetView;
class ImageView;
class MenuItem;
class TextField;
class View;
}
class VXAbstractBackgroundView;
class VXAbstractButton;
class VXSolvaneSliderView;
class VXPresetCellController;
class VXPresetModelProtocol;
class VXPresetCreationWindow;
class VXSuperMenu;

// What the presets strip does for its cells; every operation is optional.
class VXPresetCellControllerDelegate {
public:
    virtual ~VXPresetCellControllerDelegate() = default;
    // The user confirmed "Update with current settings".
    virtual void presetCellUpdateClicked(VXPresetCellController&) { }
    // The star was clicked.
    virtual void presetCellFavoriteDidClick(VXPresetCellController&, bool) { }
    // The amount slider moved; lastChange once the drag has ended.
    virtual void presetCellOpacityDidChange(VXPresetCellController&, double, bool) { }
    // The cell became pushed: true moves the preset's amount to the layer, false the
    // layer's amount to the preset; answers the layer's amount.
    virtual bool respondsToPresetCellOpacityDidSet() const { return false; }
    virtual double presetCellOpacityDidSet(VXPresetCellController&, bool) { return 1.0; }
};

// One cell of the presets strip: the preset's thumbnail and name, a favourite star, a
// selection frame with an amount slider while the preset is applied and, for the user's own
// presets, a "more" button and a menu to update, delete, rename, reveal and export it.
class VXPresetCellController : public ui::CollectionViewItem {
public:
    static constexpr double kWidth = 225;
    static constexpr double kHeight = 150;
    static constexpr double kBottomShadowHeight = 14;
    // The bottom shade's picture, in every representation it comes in.
    static gfx::ImageSet bottomShadowImage();
    static gfx::Color selectionColor() { return gfx::Color(1.0, 157.0 / 255, 44.0 / 255, 1.0); }

    // Menu tags.
    enum MenuTag : int64_t { ShowInFinder = 1, Delete = 2, Rename = 3, Export = 4, Update = 5 };

    VXPresetCellController();
    // A cell with its views loaded.
    static std::shared_ptr<VXPresetCellController> create();

    std::shared_ptr<VXPresetCellControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXPresetCellControllerDelegate>& delegate) { m_delegate = delegate; }
    const std::shared_ptr<VXPresetModelProtocol>& representedObject() const { return m_representedObject; }
    void setRepresentedObject(const std::shared_ptr<VXPresetModelProtocol>& preset);
    uint64_t index() const { return m_index; }
    void setIndex(uint64_t index) { m_index = index; }

    bool isFavorite() const { return m_isFavorite; }
    void setIsFavorite(bool favorite);
    bool editable() const { return m_editable; }
    void setEditable(bool editable);
    bool pushed() const { return m_pushed; }
    void setPushed(bool pushed);
    gfx::Color frameColor() const;

    // Refreshes the "more" button's picture.
    void update();

    // Actions.
    void favoriteAction(ui::Control& sender);
    void showMoreAction(ui::Control& sender);
    void itemSelected(ui::MenuItem& item);

    // The menu, built when first shown; null before.
    std::shared_ptr<VXSuperMenu> contextMenu() const { return m_contextMenu; }

    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;
    void mouseDown(const ui::Event& event) override;

    // Outlets.
    std::weak_ptr<ui::TextField> nameTextField;
    std::weak_ptr<ui::ImageView> imageView;
    std::weak_ptr<VXSolvaneSliderView> amountSliderView;
    std::weak_ptr<VXAbstractButton> favoriteButton;
    std::weak_ptr<VXAbstractButton> showContextMenuButton;
    std::weak_ptr<VXAbstractButton> moreButton;
    std::weak_ptr<VXAbstractBackgroundView> containerView;
    std::weak_ptr<VXAbstractBackgroundView> shadowView;
    std::weak_ptr<ui::View> amountContainer;
    std::weak_ptr<ui::TextField> textFieldAmount;
    // The shade along the cell's bottom edge; shown in the extension build only.
    std::shared_ptr<ui::ImageSetView> bottomShadowView;

    // The rename sheet while it is shown.
    std::shared_ptr<VXPresetCreationWindow> renameSheet() const { return m_renameSheet.lock(); }

    // How many times a press reached the cell's own mouse-down handling (selection).
    int selectionClicks() const { return m_selectionClicks; }

private:
    void loadViews();
    void showContextMenu(const ui::ViewPtr& from, const ui::EventPtr& event);
    void mouseLeft();
    void setFrameColor(const gfx::Color& color);

    std::weak_ptr<VXPresetCellControllerDelegate> m_delegate;
    std::shared_ptr<VXPresetModelProtocol> m_representedObject;
    uint64_t m_index = 0;
    bool m_isFavorite = false;
    bool m_editable = false;
    bool m_pushed = false;
    std::shared_ptr<VXSuperMenu> m_contextMenu;
    int m_selectionClicks = 0;
    std::weak_ptr<VXPresetCreationWindow> m_renameSheet;
};
