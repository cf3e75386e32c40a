#pragma once

#include "Application/UserStories/OptionBar/VXGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXRadialGradientModeProtocol.h"
#include "Common/VXViewController.h"

#include "NotificationCenter.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXAppStateProtocol;
class VXGradientModeControllerDelegate;
class VXImageLayerProtocol;
class VXMaskProtocol;
namespace ui {
class Control;
class TextField;
}

// The option panel of the linear gradient mask: add or subtract, show mask, Apply and
// Cancel, and the edited layer's name. The canvas previews the gradient on the edited
// layer's mask; when the tool closes the panel makes it part of the mask in one named
// history step, or drops it. The mask as it was when the panel took a layer over is kept, so
// switching the edited layer gives the previous one its mask back.
class VXGradientModeController : public VXViewController, public virtual VXGradientModeProtocol {
public:
    VXGradientModeController();
    ~VXGradientModeController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    void loadView() override;
    void viewDidLoad() override;

    // Outlets.
    std::weak_ptr<ui::TextField> textFieldMaskName;
    std::weak_ptr<VXAbstractButton> showMaskButton;
    std::weak_ptr<VXAbstractButton> applyButton;
    std::weak_ptr<VXAbstractButton> cancelButton;
    std::weak_ptr<VXAbstractButton> addModeButton;
    std::weak_ptr<VXAbstractButton> subtractModeButton;

    // Actions.
    void applyButtonClicked(ui::Control& sender);
    void cancelButtonClicked(ui::Control& sender);
    void showMaskButtonClicked(ui::Control& sender);
    void addButtonPressed(ui::Control& sender);
    void subtractButtonPressed(ui::Control& sender);

    void reset() override;
    virtual std::string modeApplyHistoryName() const;
    void closeWithApply(bool apply);
    void cancelGradient();
    void layerUpdated();
    void validateLayerName();
    void appTransitChangeCheck(const base::Notification& notification);
    void brushSettingsShowMaskDidChange(const base::Notification& notification);

    std::shared_ptr<VXImageLayerProtocol> layer() const { return m_layer; }
    std::shared_ptr<VXMaskProtocol> maskSnapshot() const { return m_mask; }

protected:
    // The app state, which answers the panel's buttons.
    virtual std::shared_ptr<VXGradientModeControllerDelegate> delegate() const;
    std::shared_ptr<VXAppStateProtocol> appState() const;
    // Adds a button at x, moving x on.
    std::shared_ptr<VXAbstractButton> addButton(const ui::ViewPtr& root, double& x, const std::string& title, double width,
                                                void (VXGradientModeController::*action)(ui::Control&));
    virtual void addModeSpecificButtons(const ui::ViewPtr&, double&) { }

private:
    std::shared_ptr<VXImageLayerProtocol> m_layer;
    std::shared_ptr<VXMaskProtocol> m_mask;
    bool m_layerTaken = false;
};

// The radial mask's panel: the same with Invert.
class VXRadialGradientModeController : public VXGradientModeController, public virtual VXRadialGradientModeProtocol {
public:
    VXRadialGradientModeController() = default;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }

    std::weak_ptr<VXAbstractButton> invertButton;
    void invertButtonClicked(ui::Control& sender);
    std::string modeApplyHistoryName() const override;

protected:
    std::shared_ptr<VXGradientModeControllerDelegate> delegate() const override;
    void addModeSpecificButtons(const ui::ViewPtr& root, double& x) override;

private:
    // Held strongly: the panel's answers go to the app state while it lives.
    mutable std::shared_ptr<VXAppStateProtocol> m_strongDelegate;
};
