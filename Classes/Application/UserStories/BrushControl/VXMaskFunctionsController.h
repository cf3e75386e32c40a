#pragma once

#include "Common/VXViewController.h"

#include "Controls/Control.h"
#include "NotificationCenter.h"

#include <functional>
#include <memory>

class VXAbstractButton;
namespace ui {
class Slider;
}

// The mask functions popover of the masking brush: invert, fill, copy and paste of the
// edited layer's mask, and its density and feather. Every change goes to the engine at
// once (the mask records its own history steps). The feather slider works in tenths of
// the mask's feather.
class VXMaskFunctionsController : public VXViewController {
public:
    VXMaskFunctionsController();
    ~VXMaskFunctionsController() override;

    void loadView() override;
    void viewDidLoad() override;

    std::weak_ptr<VXAbstractButton> btnInvert;
    std::weak_ptr<VXAbstractButton> btnFill;
    std::weak_ptr<VXAbstractButton> btnCopy;
    std::weak_ptr<VXAbstractButton> btnPaste;
    std::weak_ptr<ui::Slider> sliderViewDensity;
    std::weak_ptr<ui::Slider> sliderViewFeather;

    void btnInvertPressed(ui::Control& sender);
    void btnFillPressed(ui::Control& sender);
    void btnCopyPressed(ui::Control& sender);
    void btnPastePressed(ui::Control& sender);
    void densitySliderDidChange(ui::Control& sender);
    void featherSliderDidChange(ui::Control& sender);
    void validateBtnPaste();
    void imageProcessorDidEndProcessing(const base::Notification& notification);

private:
    // Disables the button while the operation runs, then enables and releases it.
    void btnPressed(ui::Control& sender, const std::function<void()>& operation);
    void configureSliders();
};
