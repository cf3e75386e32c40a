#pragma once

#include "Application/UserStories/OptionBar/VXDrawingModeProtocol.h"
#include "Common/VXViewController.h"

#include "Controls/Control.h"
#include "NotificationCenter.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXBrushSettings;
class VXFineTuneTextField;
class VXSingleSliderPopoverController;
namespace ui {
class TextField;
}

// The masking brush's option panel: draw or erase, the brush's size (as a diameter),
// softness and opacity on value buttons with slider popovers, the brush control and mask
// functions popovers, the mask overlay switch, clearing the mask and the edited layer's
// name. It keeps no brush state: it writes and mirrors the document's brush settings.
class VXDrawingModeController : public VXViewController, public virtual VXDrawingModeProtocol {
public:
    VXDrawingModeController();
    ~VXDrawingModeController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    void loadView() override;
    void viewDidLoad() override;

    // Outlets.
    std::weak_ptr<ui::View> titleContainer;
    std::weak_ptr<ui::TextField> maskNameTextField;
    std::weak_ptr<VXAbstractButton> showMaskButton;
    std::weak_ptr<VXAbstractButton> drawButton;
    std::weak_ptr<VXAbstractButton> eraseButton;
    std::weak_ptr<VXAbstractButton> brushButton;
    std::weak_ptr<VXAbstractButton> btnSize;
    std::weak_ptr<VXAbstractButton> btnSoftness;
    std::weak_ptr<VXAbstractButton> btnOpacity;
    std::weak_ptr<VXAbstractButton> clearMaskButton;
    std::weak_ptr<VXAbstractButton> maskFunctionsButton;
    // Drag-to-adjust over the values' names: dragging right raises the value.
    std::weak_ptr<VXFineTuneTextField> sizeLabel;
    std::weak_ptr<VXFineTuneTextField> softnessLabel;
    std::weak_ptr<VXFineTuneTextField> opacityLabel;

    std::shared_ptr<VXSingleSliderPopoverController> sizeSliderPopoverController;
    std::shared_ptr<VXSingleSliderPopoverController> softnessSliderPopoverController;
    std::shared_ptr<VXSingleSliderPopoverController> opacitySliderPopoverController;
    // The popovers opened last (kept by their popover controllers while they show).
    std::weak_ptr<base::Object> lastBrushControlPopover;
    std::weak_ptr<base::Object> lastMaskFunctionsPopover;

    // Actions.
    void buttonDrawClick(ui::Control& sender);
    void buttonEraseClick(ui::Control& sender);
    void showBrushControl(ui::Control& sender);
    void btnSizePressed(ui::Control& sender);
    void btnSoftnessPressed(ui::Control& sender);
    void btnOpacityPressed(ui::Control& sender);
    void showMaskButtonClick(ui::Control& sender);
    void clearMaskButtonClick(ui::Control& sender);
    void showMaskFunctionsPopover(ui::Control& sender);

    void updateValueButtons();
    void layerUpdated();
    void validateLayerName();
    void brushSettingsStateDidChange(const base::Notification& notification);
    void brushSettingsShowMaskDidChange(const base::Notification& notification);
    void brushSettingsDidChange(const base::Notification& notification);
    void installFineTuneHandlers();

    // "76" for a radius of 38; "38%" for 37.5.
    static std::string sizeTitle(double radius);
    static std::string percentTitle(double value);

private:
    std::shared_ptr<VXBrushSettings> settings() const;
    std::shared_ptr<VXSingleSliderPopoverController> presentSlider(ui::Control& sender, double min, double max,
                                                                   double def, double initial,
                                                                   std::function<void(double)> change,
                                                                   std::shared_ptr<VXSingleSliderPopoverController> VXDrawingModeController::*slot);
    std::weak_ptr<base::Object> m_observedLayer;
};
