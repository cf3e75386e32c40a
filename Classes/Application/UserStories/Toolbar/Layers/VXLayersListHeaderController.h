#pragma once

#include "Common/VXViewController.h"

#include "Controls/Control.h"
#include "Modal/MenuItem.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXLayerMenuController;
class VXSingleSliderPopoverController;

// What the layers list header asks of the list.
class VXLayersListHeaderDelegate {
public:
    virtual ~VXLayersListHeaderDelegate() = default;
    virtual void removeSelectedLayers() = 0;
};

class VXLayersListHeaderProtocol : public virtual VXContainerProtocol, public virtual VXContentProtocol {
public:
    virtual void setAddNewLayerButtonEnabled(bool enabled) = 0;
    virtual std::shared_ptr<VXLayersListHeaderDelegate> delegate() const = 0;
    virtual void setDelegate(const std::shared_ptr<VXLayersListHeaderDelegate>& delegate) = 0;
};

// The strip above the layers list: add a layer (a menu, or with Option an adjustment layer
// at once), delete the selected layers, the active layer's opacity (a slider popover in
// percent) and blend mode, and the layer menus.
class VXLayersListHeaderController : public VXViewController, public VXLayersListHeaderProtocol, public ui::MenuItemTarget {
public:
    VXLayersListHeaderController();
    ~VXLayersListHeaderController() override;

    // Outlets.
    std::weak_ptr<VXAbstractButton> addLayerButton;
    std::weak_ptr<VXAbstractButton> deleteLayerButton;
    std::weak_ptr<VXAbstractButton> opacityButton;
    std::weak_ptr<VXAbstractButton> blendModeButton;
    std::weak_ptr<VXAbstractButton> listButton;
    std::weak_ptr<VXAbstractButton> layerButton;
    std::shared_ptr<VXSingleSliderPopoverController> layerOpacityPopoverController;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override;
    void setAddNewLayerButtonEnabled(bool enabled) override;
    std::shared_ptr<VXLayersListHeaderDelegate> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXLayersListHeaderDelegate>& delegate) override { m_delegate = delegate; }
    std::shared_ptr<VXLayerMenuController> menuController();

    void viewDidLoad() override;
    void validateAddDeleteButtons();
    void setOpacityButtonTitle(double amount);
    void updateBlendModeTitle();
    void activeLayerDidChange();

    // Actions. The modifier flags are the application's at the time of the press.
    void onAddLayer(ui::Control& sender);
    void addLayerWithModifierFlags(uint64_t modifierFlags);
    void onDeleteLayer(ui::Control& sender);
    void opacityButtonPressed(ui::Control& sender);
    // A value of the opacity slider, in percent.
    void opacityValueDidChange(double percent);
    void blendModeAction(ui::Control& sender);
    void listButtonPressed(ui::Control& sender);
    void layerButtonPressed(ui::Control& sender);

    // ui::MenuItemTarget: the blend-mode menu's items.
    bool respondsToMenuAction(const std::string& action) const override { return action == "menuItemBlendPressed:"; }
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

    // The last menu shown from a button.
    ui::MenuPtr lastMenu() const { return m_lastMenu; }

private:
    void observeProcessor();

    std::weak_ptr<VXLayersListHeaderDelegate> m_delegate;
    std::shared_ptr<VXLayerMenuController> m_menuController;
    ui::MenuPtr m_lastMenu;
    std::weak_ptr<base::Object> m_observedProcessor;
    std::weak_ptr<base::Object> m_observedLayer;
};
