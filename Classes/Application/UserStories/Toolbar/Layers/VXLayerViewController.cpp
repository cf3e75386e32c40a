#include "VXLayerViewController.h"

#include "VXLayerListProtocol.h"
#include "VXLayerMenuController.h"
#include "VXRightMarginTextFieldCell.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Event.h"
#include "Application/UserStories/Toolbar/Layers/VXCheckboxImages.h"
#include "InterfaceBuilder.h"
#include "Modal/Menu.h"
#include "NotificationCenter.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "Window.h"

#include <algorithm>

namespace {

const char* const kInterfaceName = "VXLayerViewController";

std::shared_ptr<VXImageProcessorProtocol> processorOf(const VXViewController& controller)
{
    auto model = controller.mainModel();
    return model ? model->imageProcessor() : nullptr;
}

long indexOf(const VXImageProcessorProtocol& processor, const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    const auto& layers = processor.layers();
    auto it = std::find(layers.begin(), layers.end(), layer);
    return it == layers.end() ? -1 : static_cast<long>(it - layers.begin());
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 40));
        auto background = std::make_shared<VXAbstractBackgroundView>(ui::Rect(4, 2, 272, 36));
        background->setWantsLayer(true);
        auto check = std::make_shared<VXAbstractButton>(ui::Rect(12, 11, 18, 18), "");
        check->setButtonType(ui::ButtonType::Switch);
        VXCheckboxImages::apply(*check);
        auto preview = std::make_shared<ui::ImageView>(ui::Rect(38, 10, 32, 20));
        auto settings = std::make_shared<VXAbstractBackgroundView>(ui::Rect(46, 12, 16, 16));
        settings->setBackgroundColor(gfx::Color(0.55, 0.6, 0.68, 1));
        // The name takes clicks from the thumbnail's edge to the mask's; its text keeps
        // clear of both.
        auto name = std::make_shared<VXRightMarginTextFieldCell>(ui::Rect(60, 10, 180, 20), "");
        name->setUseRightMargin(true);
        name->setBezeled(false);
        name->setDrawsBackground(false);
        name->setEditable(false);
        auto bgMask = std::make_shared<VXAbstractBackgroundView>(ui::Rect(228, 8, 36, 24));
        bgMask->setBackgroundColor(gfx::Color(1, 1, 1, 0.8));
        bgMask->setHidden(true);
        auto mask = std::make_shared<VXMaskImageView>(ui::Rect(230, 10, 32, 20));
        for (auto& view : std::vector<ui::ViewPtr> { background, check, name, preview, settings, bgMask, mask })
            root->addSubview(view);
        if (auto* row = dynamic_cast<VXLayerViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXLayerViewController>(row->shared_from_this());
            row->backgroundView = background;
            row->disableStateButton = check;
            row->layerNameField = name;
            row->imageViewImageLayerPreview = preview;
            row->settingsButton = settings;
            row->bgMaskView = bgMask;
            row->maskImageView = mask;
            check->setTarget(self, &VXLayerViewController::setEnabled);
            name->setTarget(self, &VXLayerViewController::endTextEditing);
        }
        return root;
    });
}

} // namespace

VXLayerViewController::VXLayerViewController()
    : VXMaskPreviewController(kInterfaceName)
{
    registerInterface();
}

VXLayerViewController::~VXLayerViewController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<VXLayerMenuController> VXLayerViewController::menuController()
{
    if (!m_menuController) {
        m_menuController = VXLayerMenuController::controllerForDocument(mainModel());
        if (m_menuController)
            m_menuController->setLayerListInstance(delegate());
    }
    return m_menuController;
}

void VXLayerViewController::viewDidLoad()
{
    VXMaskPreviewController::viewDidLoad();
    if (auto field = layerNameField.lock())
        field->setDelegate(std::dynamic_pointer_cast<ui::TextFieldDelegate>(shared_from_this()));
    auto processor = processorOf(*this);
    if (!processor)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor, [this](const base::Notification&) { editedLayerDidChange(); });
    center.addObserver(this, kVXImageProcessorActiveLayerDidChange, processor, [this](const base::Notification&) {
        validateActiveLayer();
        updateMaskSelection();
    });
    for (const auto* name : { &kVXImageProcessorCropDescriptionDidChange, &kVXImageProcessorImageOrientationDidChange })
        center.addObserver(this, *name, processor, [this](const base::Notification&) {
            updateMaskPreview();
            updateImageLayerPreviewForLayer(layer());
        });
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        center.addObserver(this, kVXBrushSettingsShowMaskDidChangeNotification, state->brushSettings(),
                           [this](const base::Notification&) { updateContextMenu(); });
}

void VXLayerViewController::viewWillAppear()
{
    VXMaskPreviewController::viewWillAppear();
    if (auto mask = maskImageView.lock()) {
        mask->setMainModel(mainModel());
        mask->setAssociatedLayer(layer());
    }
    updateMaskSelection();
    validateState();
}

void VXLayerViewController::observeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto& center = base::NotificationCenter::defaultCenter();
    observeMaskOfLayer(layer);
    // The layer announces a mask put in place of its own (given back, pasted or removed):
    // the thumbnail follows, and so does the mask observed.
    center.addObserver(this, kVXLayerMaskDidChangeNotification, layer, [this](const base::Notification&) {
        if (auto current = this->layer())
            observeMaskOfLayer(current);
        updateMaskPreview();
    });
    addObserverMaskDidChangeEnabledStateForLayer(layer);
    center.addObserver(this, kVXImageLayerEnableStateDidChange, layer, [this](const base::Notification&) { validateEnableState(); });
    center.addObserver(this, kVXLayerDidChangeNameNotification, layer, [this](const base::Notification&) { validateLayerNameField(); });
    center.addObserver(this, kVXImageLayerBlendModeDidChange, layer, [this](const base::Notification&) { updateContextMenu(); });
    center.addObserver(this, VXLayerDidAddTextureNotification, layer, [this](const base::Notification&) {
        updateImageLayerPreviewForLayer(this->layer());
        updateContextMenu();
    });
    for (const auto* name : { &VXLayerDidDeleteTextureNotification, &kVXLayerDidChangeTransformNotification })
        center.addObserver(this, *name, layer, [this](const base::Notification&) { updateImageLayerPreviewForLayer(this->layer()); });
    center.addObserver(this, VXLayerShouldBeRenamedNotification, layer, [this](const base::Notification&) {
        auto field = layerNameField.lock();
        if (!field)
            return;
        field->setEditable(true);
        if (auto window = field->window())
            window->makeFirstResponder(field);
        field->selectText();
    });
}

void VXLayerViewController::observeMaskOfLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto& center = base::NotificationCenter::defaultCenter();
    auto mask = layer ? layer->mask() : nullptr;
    if (auto old = m_observedMask.lock(); old && old != mask)
        center.removeObserver(this, kVXLayerMaskDidChangeNotification, old);
    if (mask && mask != m_observedMask.lock())
        center.addObserver(this, kVXLayerMaskDidChangeNotification, mask, [this](const base::Notification&) { updateMaskPreview(); });
    m_observedMask = mask;
}

void VXLayerViewController::setLayer(const std::shared_ptr<VXImageLayerProtocol>& newLayer)
{
    auto old = layer();
    if (old == newLayer)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    if (old) {
        observeMaskOfLayer(nullptr);
        for (const auto* name : { &kVXLayerMaskDidChangeNotification, &kVXImageLayerEnableStateDidChange, &kVXLayerDidChangeNameNotification, &kVXImageLayerBlendModeDidChange,
                                  &VXLayerDidAddTextureNotification, &VXLayerDidDeleteTextureNotification,
                                  &VXLayerShouldBeRenamedNotification, &kVXLayerDidChangeTransformNotification })
            center.removeObserver(this, *name, old);
    }
    m_layer = newLayer;
    view(); // the outlets exist from here on
    if (newLayer)
        observeLayer(newLayer);
    else
        addObserverMaskDidChangeEnabledStateForLayer(nullptr);
    if (auto mask = maskImageView.lock()) {
        mask->setMainModel(mainModel());
        mask->setAssociatedLayer(newLayer);
    }
    validateState();
    editedLayerDidChange();
    updateContextMenu();
    updateMaskPreview();
    updateImageLayerPreviewForLayer(newLayer);
}

bool VXLayerViewController::selected() const
{
    if (m_ownSelected)
        return true;
    auto processor = processorOf(*this);
    auto layer = this->layer();
    return processor && layer && processor->activeLayer() == layer;
}

void VXLayerViewController::setSelected(bool selected)
{
    if (selected == m_ownSelected)
        return;
    m_ownSelected = selected;
    updateMaskSelection();
    validateActiveLayer();
}

void VXLayerViewController::setLayerName(const std::string& name)
{
    auto layer = this->layer();
    if (!layer || layer->name() == name)
        return;
    layer->setName(name);
    validateLayerNameField();
}

void VXLayerViewController::setEnabled(ui::Control& sender)
{
    auto layer = this->layer();
    if (!layer)
        return;
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (!button)
        return;
    const bool on = button->state() == ui::ControlState::On;
    layer->setEnabled(on);
}

void VXLayerViewController::endTextEditing(ui::Control& sender)
{
    auto layer = this->layer();
    if (auto field = layerNameField.lock())
        field->setEditable(false);
    const std::string text = sender.stringValue();
    // A layer keeps a name: an empty one puts the old name back.
    if (text.empty()) {
        validateLayerNameField();
        return;
    }
    setLayerName(text);
}

void VXLayerViewController::controlTextDidEndEditing(ui::TextField& field, ui::TextMovement)
{
    endTextEditing(field);
}

bool VXLayerViewController::controlTextViewDoCommandBySelector(ui::TextField& field, ui::FieldEditor&, const std::string& command)
{
    if (command != "insertNewline:")
        return false;
    if (field.stringValue().empty())
        return true; // editing cannot end with an empty name
    field.validateEditing();
    endTextEditing(field);
    if (auto window = field.window())
        window->makeFirstResponder(std::static_pointer_cast<ui::Responder>(shared_from_this()));
    return true;
}

void VXLayerViewController::mouseDown(const ui::Event& event)
{
    auto field = layerNameField.lock();
    auto layer = this->layer();
    if (event.clickCount() == 2 && field && layer && !field->isEditable()
        && field->bounds().contains(field->convertPointFromView(event.locationInWindow(), nullptr))) {
        base::NotificationCenter::defaultCenter().post(VXLayerShouldBeRenamedNotification, layer);
        return;
    }
    VXViewController::mouseDown(event);
}

void VXLayerViewController::rightMouseDown(const ui::Event& event)
{
    updateContextMenu();
    if (m_contextMenu && view())
        ui::Menu::popUpContextMenu(m_contextMenu, event, view());
}

void VXLayerViewController::editedLayerDidChange()
{
    auto processor = processorOf(*this);
    auto background = backgroundView.lock();
    if (!background || !background->layer())
        return;
    const bool edited = processor && layer() && processor->editedLayer() == layer();
    background->layer()->setBorderColor(edited ? editedBorderColor() : gfx::Color(0, 0, 0, 0));
    background->layer()->setBorderWidth(edited ? 2 : 0);
}

void VXLayerViewController::validateActiveLayer()
{
    auto processor = processorOf(*this);
    const bool active = processor && layer() && processor->activeLayer() == layer();
    const gfx::Color color = active || selected() ? activeColor() : normalColor();
    if (auto background = backgroundView.lock())
        background->setBackgroundColor(color);
    if (auto field = layerNameField.lock())
        field->setBackgroundColor(color);
    validateEnableState();
}

void VXLayerViewController::validateEnableState()
{
    auto layer = this->layer();
    auto processor = processorOf(*this);
    if (!layer)
        return;
    if (auto check = disableStateButton.lock()) {
        // On but above the active layer: the box shows ticked and dimmed.
        static const gfx::Image on = VXCheckboxImages::image(true);
        static const gfx::Image dimmed = VXCheckboxImages::disabledImage();
        check->setPushedImage(layer->isEnabled() && !layer->isActive() ? dimmed : on);
        check->setState(layer->isEnabled() ? ui::ControlState::On : ui::ControlState::Off);
        check->setPushed(layer->isEnabled());
    }
    if (auto field = layerNameField.lock(); field && processor) {
        const long mine = indexOf(*processor, layer);
        const long active = indexOf(*processor, processor->activeLayer());
        gfx::Color color = gfx::Color(1, 1, 1, 1);
        if (mine > active)
            color = gfx::Color(168 / 255.0, 168 / 255.0, 168 / 255.0, 1);
        else if (mine < active)
            color = gfx::Color(227 / 255.0, 227 / 255.0, 227 / 255.0, 1);
        field->setTextColor(color);
    }
}

void VXLayerViewController::validateLayerNameField()
{
    auto layer = this->layer();
    if (auto field = layerNameField.lock())
        field->setStringValue(layer ? layer->name() : "");
}

void VXLayerViewController::validateState()
{
    validateActiveLayer();
    validateLayerNameField();
}

void VXLayerViewController::updateContextMenu()
{
    auto controller = menuController();
    m_contextMenu = controller && layer() ? controller->contextMenuForLayer(layer()) : nullptr;
}

void VXLayerViewController::updateImageLayerPreviewForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto preview = imageViewImageLayerPreview.lock();
    auto settings = settingsButton.lock();
    if (!layer)
        return;
    const bool adjustment = layer->isAdjustmentLayer();
    if (adjustment) {
        if (preview)
            preview->setImage({});
    } else {
        std::weak_ptr<VXLayerViewController> weakSelf = std::static_pointer_cast<VXLayerViewController>(shared_from_this());
        std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
        layer->imageLayerPreviewFitToSize(gfx::Size(kThumbnailWidth, kThumbnailHeight), [weakSelf, weakLayer](auto image) {
            auto self = weakSelf.lock();
            if (!self || !image || weakLayer.lock() != self->layer())
                return;
            auto processor = processorOf(*self);
            if (processor && processor->orientation() != 1)
                image = image->imageByApplyingOrientation(processor->orientation());
            if (auto view = self->imageViewImageLayerPreview.lock(); view && image)
                view->setImage(image->CGImage());
        });
    }
    if (settings)
        settings->setHidden(!adjustment);
    if (preview)
        preview->setHidden(adjustment);
}
