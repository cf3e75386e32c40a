#include "Application/UserStories/BrushControl/VXDrawingModeController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/BrushControl/VXAutohideView.h"
#include "Application/UserStories/BrushControl/VXBrushControlController.h"
#include "Application/UserStories/BrushControl/VXMaskFunctionsController.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Controls/TextField.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXSingleSliderPopoverController.h"
#include "VXFineTuneTextField.h"
#include "VXSuperPopoverController.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A value's name that the user drags across: the name is the text field under it, so
// the field draws nothing of its own.
class VXBrushValueFineTuneLabel : public VXFineTuneTextField {
public:
    using VXFineTuneTextField::VXFineTuneTextField;
    void draw(const ui::Rect&, gfx::GraphicsContext&) override {}
};

// The panel's row: its parts left to right at their own widths. When the row is narrower
// than all of them, the parts that may be squeezed give up their width (the first kind
// before the next), so the buttons stay whole and inside the row; a squeezed part fades.
class VXDrawingModeRowView : public ui::View {
public:
    using ui::View::View;
    enum Squeeze { Fixed, SqueezedFirst, SqueezedNext };

    void addItem(const ui::ViewPtr& view, double gapBefore, Squeeze squeeze = Fixed)
    {
        addSubview(view);
        m_items.push_back({ view, view->frame().width(), gapBefore, squeeze });
        setNeedsLayout(true);
    }

    void layout() override
    {
        constexpr double kRightMargin = 10;
        double total = kRightMargin;
        double squeezable[3] = { 0, 0, 0 };
        for (const auto& item : m_items) {
            total += item.gapBefore + item.width;
            squeezable[item.squeeze] += item.width;
        }
        // What each kind of part gives up, as a share of its width.
        double excess = std::max(0.0, total - bounds().width());
        double share[3] = { 0, 0, 0 };
        for (Squeeze kind : { SqueezedFirst, SqueezedNext }) {
            if (excess <= 0 || squeezable[kind] <= 0)
                continue;
            const double taken = std::min(excess, squeezable[kind]);
            share[kind] = taken / squeezable[kind];
            excess -= taken;
        }
        double x = 0;
        for (const auto& item : m_items) {
            auto view = item.view.lock();
            if (!view)
                continue;
            x += item.gapBefore;
            const double width = std::round(item.width * (1 - share[item.squeeze]));
            view->setFrame({ x, view->frame().y(), width, view->frame().height() });
            x += width;
        }
    }

private:
    struct Item {
        std::weak_ptr<ui::View> view;
        double width;
        double gapBefore;
        Squeeze squeeze;
    };
    std::vector<Item> m_items;
};

} // namespace

VXDrawingModeController::VXDrawingModeController() = default;

VXDrawingModeController::~VXDrawingModeController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXBrushSettings> VXDrawingModeController::settings() const
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state ? state->brushSettings() : nullptr;
}

std::string VXDrawingModeController::sizeTitle(double radius)
{
    return std::to_string(static_cast<long long>(std::round(2 * radius)));
}

std::string VXDrawingModeController::percentTitle(double value)
{
    return std::to_string(static_cast<long long>(std::round(value))) + "%";
}

void VXDrawingModeController::loadView()
{
    auto root = std::make_shared<VXDrawingModeRowView>(ui::Rect(0, 0, 870, 44));
    auto self = std::static_pointer_cast<VXDrawingModeController>(shared_from_this());
    auto add = [&](const std::string& title, double width, void (VXDrawingModeController::*action)(ui::Control&),
                   double gap = 6) {
        auto button = std::make_shared<VXButton>(ui::Rect(0, 9, width, 26), title);
        button->setTarget(self, action);
        root->addItem(button, gap);
        return button;
    };
    // The edited layer's name goes first when the window is too narrow for the whole row.
    auto title = std::make_shared<VXAutohideView>(ui::Rect(0, 9, 130, 26));
    auto name = ui::TextField::label("", ui::Rect(0, 4, 130, 18));
    title->addSubview(name);
    title->setWidthToHide(130);
    root->addItem(title, 10, VXDrawingModeRowView::SqueezedFirst);
    titleContainer = title;
    maskNameTextField = name;
    showMaskButton = add("Show Mask", 86, &VXDrawingModeController::showMaskButtonClick);
    drawButton = add("Draw", 56, &VXDrawingModeController::buttonDrawClick);
    eraseButton = add("Erase", 56, &VXDrawingModeController::buttonEraseClick);
    brushButton = add("Brush", 56, &VXDrawingModeController::showBrushControl, 14);
    // The values' names go next: their buttons still open the sliders.
    auto valueName = [&](const std::string& title, double width, std::weak_ptr<VXFineTuneTextField>& outlet) {
        auto part = std::make_shared<VXAutohideView>(ui::Rect(0, 9, width, 26));
        part->addSubview(ui::TextField::label(title, ui::Rect(0, 4, width, 18)));
        auto fineTune = std::make_shared<VXBrushValueFineTuneLabel>(ui::Rect(0, 0, width, 26));
        fineTune->setIdentifier(title);
        part->addSubview(fineTune);
        part->setWidthToHide(width);
        root->addItem(part, 6, VXDrawingModeRowView::SqueezedNext);
        outlet = fineTune;
    };
    valueName("Size", 30, sizeLabel);
    btnSize = add("", 50, &VXDrawingModeController::btnSizePressed, 2);
    valueName("Softness", 56, softnessLabel);
    btnSoftness = add("", 50, &VXDrawingModeController::btnSoftnessPressed, 2);
    valueName("Opacity", 52, opacityLabel);
    btnOpacity = add("", 50, &VXDrawingModeController::btnOpacityPressed, 2);
    maskFunctionsButton = add("Mask", 50, &VXDrawingModeController::showMaskFunctionsPopover, 14);
    clearMaskButton = add("Clear", 50, &VXDrawingModeController::clearMaskButtonClick);
    setView(root);
}

void VXDrawingModeController::viewDidLoad()
{
    auto brush = settings();
    if (!brush)
        return;
    (brush->drawState() == 1 ? eraseButton : drawButton).lock()->setPushed(true);
    updateValueButtons();
    installFineTuneHandlers();
    auto& center = base::NotificationCenter::defaultCenter();
    auto model = mainModel();
    if (auto processor = model ? model->imageProcessor() : nullptr)
        center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor,
                           [this](const base::Notification&) { layerUpdated(); });
    center.addObserver(this, kVXBrushSettingsStateDidChangeNotification, brush,
                       [this](const base::Notification& n) { brushSettingsStateDidChange(n); });
    center.addObserver(this, kVXBrushSettingsShowMaskDidChangeNotification, brush,
                       [this](const base::Notification& n) { brushSettingsShowMaskDidChange(n); });
    // The labels' own cursors would fight an open popover's.
    for (bool open : { true, false })
        center.addObserver(this, open ? kVXSuperPopoverDidShow : kVXSuperPopoverDidClose, nullptr,
                           [this, open](const base::Notification&) {
                               for (const auto* outlet : { &sizeLabel, &softnessLabel, &opacityLabel })
                                   if (auto label = outlet->lock())
                                       label->setCustomCursorEnabled(!open);
                           });
    layerUpdated();
    center.addObserver(this, kVXBrushSettingsDidChangeNotification, brush,
                       [this](const base::Notification& n) { brushSettingsDidChange(n); });
    if (auto b = showMaskButton.lock())
        b->setPushed(brush->showMask());
}

// --- Actions

void VXDrawingModeController::buttonDrawClick(ui::Control&)
{
    auto brush = settings();
    if (!brush)
        return;
    // The draw button shows draw state 0: a click on it while pressed releases it (erase).
    brush->setDrawState(brush->drawState() == 0 ? 1 : 0);
}

void VXDrawingModeController::buttonEraseClick(ui::Control&)
{
    if (auto brush = settings())
        brush->setDrawState(1);
}

void VXDrawingModeController::showMaskButtonClick(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    auto brush = settings();
    if (!button || !brush)
        return;
    // The button shows the flag: a click on it turns the flag over.
    brush->setShowMask(!brush->showMask());
    button->setPushed(brush->showMask());
}

void VXDrawingModeController::clearMaskButtonClick(ui::Control&)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto layer = processor ? processor->editedLayer() : nullptr;
    if (auto mask = layer ? layer->mask() : nullptr)
        mask->clearMaskWithNextDelete(false);
}

void VXDrawingModeController::showBrushControl(ui::Control& sender)
{
    auto window = sender.window();
    if (!window)
        return;
    auto content = std::make_shared<VXBrushControlController>();
    content->setMainModel(mainModel());
    auto popover = std::make_shared<VXSuperPopoverController>(content, window);
    QWCommon::setupPopoverController(popover);
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    popover->setArrowCursorEnabled(true);
    popover->setPopoverOffsetsFromPositionView({ 5, 4, 7, 4 });
    std::weak_ptr<ui::View> weakSender = std::static_pointer_cast<ui::View>(sender.shared_from_this());
    popover->setCloseCallback([weakSender] {
        if (auto b = std::dynamic_pointer_cast<VXAbstractButton>(weakSender.lock()))
            b->setPushed(false);
    });
    lastBrushControlPopover = popover;
    if (auto b = dynamic_cast<VXAbstractButton*>(&sender))
        b->setPushed(true);
    popover->presentPopoverFromRect(sender.bounds(), std::static_pointer_cast<ui::View>(sender.shared_from_this()),
                                    VXSuperPopoverArrowDirectionDown, true);
}

void VXDrawingModeController::showMaskFunctionsPopover(ui::Control& sender)
{
    auto window = sender.window();
    if (!window)
        return;
    auto content = std::make_shared<VXMaskFunctionsController>();
    content->setMainModel(mainModel());
    auto popover = std::make_shared<VXSuperPopoverController>(content, window);
    QWCommon::setupPopoverController(popover);
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    popover->setPopoverOffsetsFromPositionView({ 7, 4, 10, 4 });
    popover->setDisableParentWindowCursorRects(true);
    std::weak_ptr<ui::View> weakSender = std::static_pointer_cast<ui::View>(sender.shared_from_this());
    popover->setCloseCallback([weakSender] {
        if (auto b = std::dynamic_pointer_cast<VXAbstractButton>(weakSender.lock()))
            b->setPushed(false);
    });
    lastMaskFunctionsPopover = popover;
    if (auto b = dynamic_cast<VXAbstractButton*>(&sender))
        b->setPushed(true);
    popover->presentPopoverFromRect(sender.bounds(), std::static_pointer_cast<ui::View>(sender.shared_from_this()),
                                    VXSuperPopoverArrowDirectionDown, true);
}

std::shared_ptr<VXSingleSliderPopoverController> VXDrawingModeController::presentSlider(
    ui::Control& sender, double min, double max, double def, double initial, std::function<void(double)> change,
    std::shared_ptr<VXSingleSliderPopoverController> VXDrawingModeController::*slot)
{
    std::weak_ptr<VXDrawingModeController> weak = std::static_pointer_cast<VXDrawingModeController>(shared_from_this());
    auto controller = QWCommon::createAndPresentSingleSliderPopover(
        std::static_pointer_cast<ui::View>(sender.shared_from_this()),
        VXValueRange { int64_t(min), int64_t(max), int64_t(def) }, initial, std::move(change), [weak, slot] {
            if (auto self = weak.lock())
                ((*self).*slot) = nullptr;
        });
    this->*slot = controller;
    if (controller) {
        std::weak_ptr<VXBrushSettings> weakBrush = settings();
        controller->setCursorUpdateBlock([weakBrush]() -> ui::CursorPtr {
            auto brush = weakBrush.lock();
            return brush ? brush->currentBrushCursorInAdjustMode(true) : nullptr;
        });
    }
    return controller;
}

void VXDrawingModeController::btnSizePressed(ui::Control& sender)
{
    auto brush = settings();
    if (!brush)
        return;
    const auto& r = brush->sizeValues();
    std::weak_ptr<VXBrushSettings> weakBrush = brush;
    presentSlider(sender, 2.0 * r.min, 2.0 * r.max, 2.0 * r.def, 2 * brush->brushRadius(),
                  [weakBrush](double value) {
                      if (auto b = weakBrush.lock(); b && std::isfinite(value))
                          b->setBrushRadius(std::round(value / 2));
                  },
                  &VXDrawingModeController::sizeSliderPopoverController);
}

void VXDrawingModeController::btnSoftnessPressed(ui::Control& sender)
{
    auto brush = settings();
    if (!brush)
        return;
    const auto& r = brush->softnessValues();
    std::weak_ptr<VXBrushSettings> weakBrush = brush;
    presentSlider(sender, r.min, r.max, r.def, brush->softness(),
                  [weakBrush](double value) {
                      if (auto b = weakBrush.lock(); b && std::isfinite(value))
                          b->setSoftness(value);
                  },
                  &VXDrawingModeController::softnessSliderPopoverController);
}

void VXDrawingModeController::btnOpacityPressed(ui::Control& sender)
{
    auto brush = settings();
    if (!brush)
        return;
    const auto& r = brush->opacityValues();
    std::weak_ptr<VXBrushSettings> weakBrush = brush;
    presentSlider(sender, r.min, r.max, r.def, brush->opacity(),
                  [weakBrush](double value) {
                      if (auto b = weakBrush.lock(); b && std::isfinite(value))
                          b->setOpacity(value);
                  },
                  &VXDrawingModeController::opacitySliderPopoverController);
}

// Each label adds the points dragged to its value (the size label to the radius, so the
// diameter shown moves twice as far); the settings clamp. While dragging, the label shows
// the brush at its new size.
void VXDrawingModeController::installFineTuneHandlers()
{
    std::weak_ptr<VXBrushSettings> weakBrush = settings();
    auto install = [&](const std::weak_ptr<VXFineTuneTextField>& outlet, double (VXBrushSettings::*get)() const,
                       void (VXBrushSettings::*set)(double)) {
        auto label = outlet.lock();
        if (!label)
            return;
        std::weak_ptr<VXFineTuneTextField> weakLabel = label;
        label->onChange = [weakBrush, weakLabel, get, set](double change) {
            auto brush = weakBrush.lock();
            if (!brush || !std::isfinite(change))
                return;
            ((*brush).*set)(((*brush).*get)() + change);
            if (auto l = weakLabel.lock())
                l->setCustomCursor(brush->currentBrushCursorInAdjustMode(true));
        };
    };
    install(sizeLabel, &VXBrushSettings::brushRadius, &VXBrushSettings::setBrushRadius);
    install(softnessLabel, &VXBrushSettings::softness, &VXBrushSettings::setSoftness);
    install(opacityLabel, &VXBrushSettings::opacity, &VXBrushSettings::setOpacity);
}

// --- Following the settings and the edited layer

void VXDrawingModeController::updateValueButtons()
{
    auto brush = settings();
    if (!brush)
        return;
    if (auto b = btnSize.lock())
        b->setTitle(sizeTitle(brush->brushRadius()));
    if (auto b = btnSoftness.lock())
        b->setTitle(percentTitle(brush->softness()));
    if (auto b = btnOpacity.lock())
        b->setTitle(percentTitle(brush->opacity()));
    if (sizeSliderPopoverController)
        sizeSliderPopoverController->updateSliderValue(std::round(2 * brush->brushRadius()));
    if (softnessSliderPopoverController)
        softnessSliderPopoverController->updateSliderValue(std::round(brush->softness()));
    if (opacitySliderPopoverController)
        opacitySliderPopoverController->updateSliderValue(std::round(brush->opacity()));
}

void VXDrawingModeController::layerUpdated()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXLayerDidChangeNameNotification);
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (auto layer = processor ? processor->editedLayer() : nullptr)
        center.addObserver(this, kVXLayerDidChangeNameNotification, layer,
                           [this](const base::Notification&) { validateLayerName(); });
    validateLayerName();
}

void VXDrawingModeController::validateLayerName()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto layer = processor ? processor->editedLayer() : nullptr;
    if (auto field = maskNameTextField.lock(); field && layer)
        field->setStringValue(layer->name());
}

void VXDrawingModeController::brushSettingsStateDidChange(const base::Notification&)
{
    auto brush = settings();
    if (!brush)
        return;
    if (auto b = drawButton.lock())
        b->setPushed(brush->drawState() == 0);
    if (auto b = eraseButton.lock())
        b->setPushed(brush->drawState() == 1);
}

void VXDrawingModeController::brushSettingsShowMaskDidChange(const base::Notification&)
{
    auto brush = settings();
    if (auto b = showMaskButton.lock(); b && brush)
        b->setPushed(brush->showMask());
}

void VXDrawingModeController::brushSettingsDidChange(const base::Notification&)
{
    updateValueButtons();
}
