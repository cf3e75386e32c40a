#include "Application/UserStories/BrushControl/VXMaskFunctionsController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/VXButton.h"

#include "Controls/Slider.h"
#include "Controls/TextField.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "Window.h"

#include <cmath>

namespace {

constexpr double kWidth = 240;

std::shared_ptr<VXLayerMaskProtocol> editedMaskOf(const std::shared_ptr<VXMainModelProtocol>& model)
{
    auto processor = model ? model->imageProcessor() : nullptr;
    auto layer = processor ? processor->editedLayer() : nullptr;
    return layer ? layer->mask() : nullptr;
}

} // namespace

VXMaskFunctionsController::VXMaskFunctionsController() = default;

VXMaskFunctionsController::~VXMaskFunctionsController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXMaskFunctionsController::loadView()
{
    const double height = 12 + 26 + 12 + 2 * 28 + 8;
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, kWidth, height));
    auto self = std::static_pointer_cast<VXMaskFunctionsController>(shared_from_this());
    const double buttonWidth = (kWidth - 24 - 3 * 6) / 4;
    double x = 12;
    const double top = height - 12 - 26;
    auto addButton = [&](const std::string& title, void (VXMaskFunctionsController::*action)(ui::Control&)) {
        auto button = std::make_shared<VXButton>(ui::Rect(x, top, buttonWidth, 26), title);
        button->setTarget(self, action);
        root->addSubview(button);
        x += buttonWidth + 6;
        return button;
    };
    btnInvert = addButton("Invert", &VXMaskFunctionsController::btnInvertPressed);
    btnFill = addButton("Fill", &VXMaskFunctionsController::btnFillPressed);
    btnCopy = addButton("Copy", &VXMaskFunctionsController::btnCopyPressed);
    btnPaste = addButton("Paste", &VXMaskFunctionsController::btnPastePressed);
    double y = top - 12 - 24;
    auto addSlider = [&](const std::string& title, double max, void (VXMaskFunctionsController::*action)(ui::Control&)) {
        root->addSubview(ui::TextField::label(title, ui::Rect(12, y + 3, 64, 18)));
        auto slider = std::make_shared<ui::Slider>(ui::Rect(80, y, kWidth - 92, 22), 0, max, 0);
        slider->setContinuous(true);
        slider->setTarget(self, action);
        root->addSubview(slider);
        y -= 28;
        return slider;
    };
    sliderViewDensity = addSlider("Density", 100, &VXMaskFunctionsController::densitySliderDidChange);
    sliderViewFeather = addSlider("Feather", 100, &VXMaskFunctionsController::featherSliderDidChange);
    setView(root);
}

void VXMaskFunctionsController::viewDidLoad()
{
    validateBtnPaste();
    configureSliders();
    auto model = mainModel();
    if (auto processor = model ? model->imageProcessor() : nullptr)
        base::NotificationCenter::defaultCenter().addObserver(
            this, VXImageProcessorDidEndProcessingNotification, processor,
            [this](const base::Notification& n) { imageProcessorDidEndProcessing(n); });
}

void VXMaskFunctionsController::configureSliders()
{
    auto mask = editedMaskOf(mainModel());
    if (auto s = sliderViewDensity.lock())
        s->setDoubleValue(mask ? mask->density() : 0);
    if (auto s = sliderViewFeather.lock())
        s->setDoubleValue(mask ? mask->feather() / 10 : 0);
}

void VXMaskFunctionsController::btnPressed(ui::Control& sender, const std::function<void()>& operation)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (button)
        button->setButtonEnabled(false);
    operation();
    if (button) {
        button->setButtonEnabled(true);
        button->setPushed(false);
    }
}

void VXMaskFunctionsController::btnInvertPressed(ui::Control& sender)
{
    btnPressed(sender, [this] {
        if (auto mask = editedMaskOf(mainModel()))
            mask->invertMask();
    });
}

void VXMaskFunctionsController::btnFillPressed(ui::Control& sender)
{
    btnPressed(sender, [this] {
        if (auto mask = editedMaskOf(mainModel()))
            mask->fillMask();
    });
}

void VXMaskFunctionsController::btnCopyPressed(ui::Control& sender)
{
    btnPressed(sender, [this] {
        auto model = mainModel();
        if (auto processor = model ? model->imageProcessor() : nullptr)
            processor->copyMask();
        validateBtnPaste();
    });
}

void VXMaskFunctionsController::btnPastePressed(ui::Control& sender)
{
    btnPressed(sender, [this] {
        auto model = mainModel();
        if (auto processor = model ? model->imageProcessor() : nullptr)
            processor->pasteMask();
    });
}

void VXMaskFunctionsController::densitySliderDidChange(ui::Control& sender)
{
    const double value = sender.doubleValue();
    if (auto mask = editedMaskOf(mainModel()); mask && std::isfinite(value))
        mask->setDensity(value);
}

void VXMaskFunctionsController::featherSliderDidChange(ui::Control& sender)
{
    const double value = sender.doubleValue();
    if (auto mask = editedMaskOf(mainModel()); mask && std::isfinite(value))
        mask->setFeather(value * 10);
}

void VXMaskFunctionsController::validateBtnPaste()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (auto b = btnPaste.lock())
        b->setButtonEnabled(processor && processor->canReadMaskFromPasteboard());
}

void VXMaskFunctionsController::imageProcessorDidEndProcessing(const base::Notification&)
{
    auto v = isViewLoaded() ? view() : nullptr;
    if (auto window = v ? v->window() : nullptr)
        window->display();
}
