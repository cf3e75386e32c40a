#pragma once

#include "VXToolbarHeaderProtocol.h"

#include "Common/VXViewController.h"
#include "Controls/Control.h"
#include "Modal/MenuItem.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXImageLayerProtocol;
class VXImageProcessorProtocol;
class VXPresetCreationWindow;

// The bar at the top of the filter list: open the filter picker, make a preset from the
// active layer's filters, reset them, and a menu of the commands that act on all of them
// (add, rasterize the layer, reset all, delete all, create a preset). Every command acts on
// the layer that is active when it is chosen, and only while it makes sense: adding while
// the engine accepts another filter, the others while that layer holds a filter.
class VXAdjustHeaderViewController : public VXViewController, public VXToolbarHeaderProtocol, public ui::MenuItemTarget {
public:
    // The menu item whose enabled state follows the engine's canAddNewFilters alone.
    static constexpr int64_t kAddFilterItemTag = 100;

    VXAdjustHeaderViewController();
    ~VXAdjustHeaderViewController() override;

    // Outlets.
    std::weak_ptr<VXAbstractButton> addFiltersButton;
    std::weak_ptr<VXAbstractButton> createPresetButton;
    std::weak_ptr<VXAbstractButton> restartEffectsButton;
    std::weak_ptr<VXAbstractButton> menuButton;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    // Kept for the interface; the header never calls it.
    std::shared_ptr<VXToolbarHeaderOutProtocol> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXToolbarHeaderOutProtocol>& delegate) override { m_delegate = delegate; }

    void viewDidLoad() override;
    // Enables the buttons for the active layer and the engine.
    void onLayersHaveBeenChanged();

    // Button actions.
    void addFilters(ui::Control& sender);
    void resetFiltersAction(ui::Control& sender);
    void createNewPresetAction(ui::Control& sender);
    void btnNamePressed(ui::Control& sender);

    // Commands, on the layer active now.
    void showEffectsPopover();
    void resetFilters();
    void rasterizeLayer();
    void deleteAllFilters();
    // Asks for a preset name on the sender's window (the main window when the sender is not
    // a button) and makes the preset from the active layer's filters. Returns the sheet.
    std::shared_ptr<VXPresetCreationWindow> createNewPreset(const base::ObjectPtr& sender);

    // The menu shown last by the menu button, and the preset name sheet shown last.
    ui::MenuPtr lastMenu() const { return m_lastMenu; }
    std::shared_ptr<VXPresetCreationWindow> lastPresetSheet() const { return m_lastPresetSheet; }

    // ui::MenuItemTarget
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

private:
    std::shared_ptr<VXImageProcessorProtocol> processor() const;
    std::shared_ptr<VXImageLayerProtocol> activeLayer() const;
    bool activeLayerHasFilters() const;

    std::weak_ptr<VXToolbarHeaderOutProtocol> m_delegate;
    ui::MenuPtr m_lastMenu;
    std::shared_ptr<VXPresetCreationWindow> m_lastPresetSheet;
};
