#include "VXAdjustListHeaderController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "Event.h"
#include "Application/UserStories/Toolbar/Layers/VXCheckboxImages.h"
#include "InterfaceBuilder.h"
#include "Modal/Menu.h"
#include "Path.h"
#include "NotificationCenter.h"
#include "VXAbstractButton.h"
#include "VXBlendMode.h"
#include "VXCoreNotifications.h"
#include "VXExifInfo.h"
#include "VXHistoryManager.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerMaskProtocol.h"
#include "VXQSuperMenu.h"
#include "VXQSuperMenuItem.h"
#include "VXSLocalization.h"
#include "Window.h"

#include <algorithm>

const std::string VXAdjustListHeaderMouseDidEnterNotification = "VXAdjustListHeaderMouseDidEnterNotification";

namespace {

const char* const kInterfaceName = "VXAdjustListHeaderController";
constexpr uint64_t kControlKeyMask = 0x40000;
constexpr int64_t kDuplicateTag = 200;

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

std::string fillFormat(const std::string& format, const std::string& argument)
{
    std::string out = format;
    if (auto at = out.find("%@"); at != std::string::npos)
        out.replace(at, 2, argument);
    return out;
}

// The filter's settings onto another filter of the same identifier: every effect's
// parameter values and data, the amount, the blend mode and the enablement.
void copyParams(VXImageLayerProtocol& to, const VXImageLayerProtocol& from)
{
    const auto& source = from.effects();
    const auto& target = to.effects();
    for (size_t e = 0; e < source.size() && e < target.size(); ++e) {
        if (source[e]->identifier() != target[e]->identifier())
            continue;
        for (const auto& parameter : source[e]->parameters()) {
            auto copy = target[e]->parameterWithIdentifier(parameter->definition().identifier);
            if (!copy)
                continue;
            if (!parameter->optionalData().isNull())
                copy->setOptionalData(parameter->optionalData(), parameter->optionalDataType());
            copy->setValue(parameter->value());
        }
        target[e]->setSelectedPresetId(source[e]->selectedPresetId());
    }
    to.setAmount(from.amount());
    if (from.blendMode())
        to.setBlendMode(from.blendMode());
    to.setBlendModeModified(from.blendModeModified());
    to.setEnabled(from.isEnabled());
    to.setName(from.name());
}

} // namespace

void VXAdjustListHeaderBgView::roundedCorners(unsigned corners, double radius)
{
    m_corners = corners;
    m_cornerRadius = radius;
    setNeedsDisplay(true);
}

void VXAdjustListHeaderBgView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    if (m_cornerRadius <= 0 || m_corners == 0) {
        VXAbstractBackgroundView::draw(dirtyRect, context);
        return;
    }
    if (backgroundColor().alpha() <= 0)
        return;
    context.setFillColor(backgroundColor());
    context.fillPath(gfx::Path::roundedRect(bounds(), m_cornerRadius, m_cornerRadius, m_corners));
}

namespace {

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 32));
        auto background = std::make_shared<VXAdjustListHeaderBgView>(ui::Rect(4, 0, 272, 32));
        background->setBackgroundColor(gfx::Color(0.2, 0.2, 0.21, 1));
        // The top of a filter's block: its upper corners are round.
        background->roundedCorners(gfx::RectCornerTopLeft | gfx::RectCornerTopRight, 7);
        auto enable = std::make_shared<VXAbstractButton>(ui::Rect(12, 7, 18, 18), "");
        enable->setButtonType(ui::ButtonType::Switch);
        VXCheckboxImages::apply(*enable);
        auto name = std::make_shared<VXAbstractButton>(ui::Rect(36, 5, 180, 22), "");
        auto bgMask = std::make_shared<VXAbstractBackgroundView>(ui::Rect(228, 4, 36, 24));
        bgMask->setBackgroundColor(gfx::Color(1, 1, 1, 0.8));
        bgMask->setHidden(true);
        auto mask = std::make_shared<VXMaskImageView>(ui::Rect(230, 6, 32, 20));
        for (auto& view : std::vector<ui::ViewPtr> { background, enable, name, bgMask, mask })
            root->addSubview(view);
        if (auto* header = dynamic_cast<VXAdjustListHeaderController*>(&owner)) {
            auto self = std::static_pointer_cast<VXAdjustListHeaderController>(header->shared_from_this());
            header->backgroundView = background;
            header->btnEnable = enable;
            header->nameButton = name;
            header->bgMaskView = bgMask;
            header->maskImageView = mask;
            enable->setTarget(self, &VXAdjustListHeaderController::btnEnablePressed);
            name->setTarget(self, &VXAdjustListHeaderController::nameAction);
        }
        return root;
    });
}

} // namespace

VXAdjustListHeaderController::VXAdjustListHeaderController()
    : VXMaskPreviewController(kInterfaceName)
{
    registerInterface();
    setTitle(localized("Filter"));
}

VXAdjustListHeaderController::~VXAdjustListHeaderController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_eventMonitor)
        ui::Application::shared()->removeMonitor(m_eventMonitor);
}

void VXAdjustListHeaderController::setLayer(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    auto old = layer();
    if (old != filter) {
        if (m_eventMonitor)
            ui::Application::shared()->removeMonitor(m_eventMonitor);
        m_eventMonitor.reset();
        auto& center = base::NotificationCenter::defaultCenter();
        center.removeObserver(this);
        m_filter = filter;
        view();
        auto model = mainModel();
        auto processor = model ? model->imageProcessor() : nullptr;
        if (filter) {
            std::weak_ptr<VXAdjustListHeaderController> weakSelf =
                std::static_pointer_cast<VXAdjustListHeaderController>(shared_from_this());
            m_eventMonitor = ui::Application::shared()->addLocalMonitorForEvents(
                ui::eventMaskFor(ui::EventType::MouseMoved), [weakSelf](const ui::EventPtr& event) {
                    auto self = weakSelf.lock();
                    if (self && event && self->isViewLoaded()) {
                        auto v = self->view();
                        if (v->window() == event->window()) {
                            ui::Point p = v->convertPointFromView(event->locationInWindow(), nullptr);
                            self->setIsEnter(v->bounds().contains(p));
                        }
                    }
                    return event;
                });
            addObserverMaskDidChangeEnabledStateForLayer(filter);
            center.addObserver(this, kVXLayerDidChangeNameNotification, filter, [this](const base::Notification&) {
                if (auto button = nameButton.lock())
                    button->setTitle(layer() && !layer()->name().empty() ? layer()->name() : title());
            });
            center.addObserver(this, kVXImageLayerEnableStateDidChange, filter, [this](const base::Notification&) { validateDisabledState(); });
            if (processor) {
                center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor, [this](const base::Notification&) {
                    auto model = mainModel();
                    auto processor = model ? model->imageProcessor() : nullptr;
                    setSelected(processor && layer() && processor->editedLayer() == layer());
                });
                for (const auto* name : { &kVXImageProcessorCropDescriptionDidChange, &kVXImageProcessorImageOrientationDidChange })
                    center.addObserver(this, *name, processor, [this](const base::Notification&) { updateMaskPreview(); });
            }
            // The thumbnail follows the filter's mask from its first content on (a fill, an
            // inversion or a luminosity mask given to a filter that had none), and a mask put
            // in place of the filter's own (given back, pasted or removed), which the filter
            // announces.
            m_observedMask.reset();
            observeMaskOfFilter(filter);
            center.addObserver(this, kVXLayerMaskDidChangeNotification, filter, [this](const base::Notification&) {
                observeMaskOfFilter(layer());
                updateMaskPreview();
            });
            updateMaskPreview();
            setSelected(processor && processor->editedLayer() == filter);
        } else {
            addObserverMaskDidChangeEnabledStateForLayer(nullptr);
        }
    }
    reconfigureWithCurrentLayer();
}

void VXAdjustListHeaderController::observeMaskOfFilter(const std::shared_ptr<VXImageLayerProtocol>& filter)
{
    auto& center = base::NotificationCenter::defaultCenter();
    std::shared_ptr<base::Object> mask = filter ? std::dynamic_pointer_cast<base::Object>(filter->mask()) : nullptr;
    auto old = m_observedMask.lock();
    if (old && old != mask)
        center.removeObserver(this, kVXLayerMaskDidChangeNotification, old);
    if (mask && mask != old)
        center.addObserver(this, kVXLayerMaskDidChangeNotification, mask, [this](const base::Notification&) { updateMaskPreview(); });
    m_observedMask = mask;
}

void VXAdjustListHeaderController::reconfigureWithCurrentLayer()
{
    auto filter = layer();
    if (auto button = nameButton.lock())
        button->setTitle(filter && !filter->name().empty() ? filter->name() : title());
    if (auto mask = maskImageView.lock()) {
        mask->setMainModel(mainModel());
        mask->setAssociatedLayer(filter);
    }
    if (auto enable = btnEnable.lock())
        enable->setHidden(!filter);
    validateDisabledState();
}

void VXAdjustListHeaderController::validateDisabledState()
{
    auto filter = layer();
    const bool enabled = filter && filter->isEnabled();
    auto enable = btnEnable.lock();
    if (isViewLoaded())
        for (const auto& subview : view()->subviews())
            if (subview != enable)
                subview->setAlphaValue(enabled ? 1.0 : 0.3);
    if (auto name = nameButton.lock())
        name->setButtonEnabled(enabled);
    if (enable) {
        enable->setPushed(enabled);
        enable->setState(enabled ? ui::ControlState::On : ui::ControlState::Off);
    }
}

void VXAdjustListHeaderController::setSelected(bool selected)
{
    if (selected == m_selectedLook)
        return;
    m_selectedLook = selected;
    if (auto background = backgroundView.lock())
        background->setBackgroundColor(selected ? gfx::Color(0.3, 0.39, 0.51, 1) : gfx::Color(0.2, 0.2, 0.21, 1));
    updateMaskSelection();
}

void VXAdjustListHeaderController::setIsEnter(bool enter)
{
    if (enter == m_isEnter)
        return;
    m_isEnter = enter;
    base::NotificationCenter::defaultCenter().post(VXAdjustListHeaderMouseDidEnterNotification, layer(),
                                                   base::Value::Dictionary { { "status", enter } });
}

void VXAdjustListHeaderController::viewDidLoad()
{
    VXMaskPreviewController::viewDidLoad();
    if (auto mask = maskImageView.lock())
        mask->setMainModel(mainModel());
    reconfigureWithCurrentLayer();
    updateMaskPreview();
}

ui::MenuPtr VXAdjustListHeaderController::filterMenu()
{
    auto filter = layer();
    auto menu = std::make_shared<VXQSuperMenu>();
    QWCommon::setupMenuWithBrightStyle(menu);
    auto self = shared_from_this();
    auto add = [&](const std::string& title, const std::string& action) {
        auto item = std::make_shared<VXQSuperMenuItem>(title, action, "");
        item->setTarget(self);
        menu->addItem(item);
        return item;
    };
    add(localized("Reset Filter"), "resetFilter:");
    add(localized("Delete Filter"), "deleteFilter:");
    menu->addItem(VXSuperMenuItem::separatorItem());
    auto blend = add(localized("Blending Mode"), "menuItemBlendPressed:");
    blend->setSubmenu(VXLayerMenuController::blendModeMenuForLayer(filter, self, true));
    menu->addItem(VXSuperMenuItem::separatorItem());
    auto mask = add("Mask", "");
    if (auto commands = std::dynamic_pointer_cast<VXLayerDocumentCommandsProtocol>(mainModel()))
        mask->setSubmenu(commands->editMaskMenuForLayer(filter, 1));
    menu->addItem(VXSuperMenuItem::separatorItem());
    add(localized("Duplicate"), "duplicate:")->setTag(kDuplicateTag);
    return menu;
}

ui::MenuPtr VXAdjustListHeaderController::showMenu(const ui::ViewPtr& view, const ui::EventPtr& event)
{
    auto menu = std::dynamic_pointer_cast<VXSuperMenu>(filterMenu());
    std::weak_ptr<VXAbstractButton> name = nameButton;
    menu->setCloseCallback([name] {
        if (auto button = name.lock())
            button->setPushed(false);
    });
    m_lastMenu = menu;
    if (view && view->window())
        menu->show(view, event);
    return menu;
}

void VXAdjustListHeaderController::mouseDown(const ui::Event& event)
{
    VXMaskPreviewController::mouseDown(event);
    if (event.modifierFlags() & kControlKeyMask)
        showMenu(view(), event.ptr());
}

void VXAdjustListHeaderController::rightMouseDown(const ui::Event& event) { showMenu(view(), event.ptr()); }

void VXAdjustListHeaderController::nameAction(ui::Control& sender)
{
    // The name is the most of the header: in the brush and gradient tools a click on it
    // chooses the filter whose mask the tool edits, as a click anywhere else on the header does.
    chooseForMaskTools();
    showMenu(std::static_pointer_cast<ui::View>(sender.shared_from_this()), nullptr);
}

void VXAdjustListHeaderController::chooseForMaskTools()
{
    auto filter = layer();
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!filter || !state || !processor || !state->isCurrentMode(base::Value::Array { 1, 9, 10 }))
        return;
    if (processor->editedLayer() != filter)
        processor->setEditedLayer(filter);
}

void VXAdjustListHeaderController::btnEnablePressed(ui::Control& sender)
{
    auto* button = dynamic_cast<ui::Button*>(&sender);
    if (auto filter = layer(); filter && button)
        filter->setEnabled(button->state() == ui::ControlState::On);
}

void VXAdjustListHeaderController::resetFilter()
{
    if (auto filter = layer())
        filter->resetEffects();
}

void VXAdjustListHeaderController::deleteFilter()
{
    deleteFilterOfDocument(layer(), mainModel());
}

void VXAdjustListHeaderController::deleteFilterOfDocument(const std::shared_ptr<VXImageLayerProtocol>& filter,
                                                          const std::shared_ptr<VXMainModelProtocol>& model)
{
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!filter || !processor)
        return;
    QWCommon::sendEditImageGAEventEditPanelForRemoveFilter(filter->name());
    if (processor->editedLayer() == filter) {
        processor->setEditedLayer(nullptr);
        if (auto state = model->appState()) {
            state->transitStart(2);
            state->transitRelease("[VXAdjustListHeaderController deleteFilter]");
        }
    }
    if (auto active = processor->activeLayer())
        active->removeLayer(filter);
}

void VXAdjustListHeaderController::duplicate()
{
    auto filter = layer();
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto active = processor ? processor->activeLayer() : nullptr;
    if (!filter || !processor || !active || !processor->canAddNewFilters() || !processor->effectsProvider())
        return;
    const bool raw = processor->exifInfo() && processor->exifInfo()->isRaw;
    auto copy = processor->effectsProvider()->makeAdjustmentLayerWithIdentifier(filter->identifier(), raw);
    if (!copy)
        return;
    // The copy takes the source's settings before it joins the layer, so that adding it
    // is the one step.
    copyParams(*copy, *filter);
    if (auto history = model->historyManager())
        history->registerHistoryWithActionName(fillFormat(localized("%@: Duplicated"), filter->name()));
    const auto& filters = active->subLayers();
    auto it = std::find(filters.begin(), filters.end(), filter);
    active->insertLayer(copy, it == filters.end() ? filters.size() : static_cast<size_t>(it - filters.begin()) + 1);
}

void VXAdjustListHeaderController::menuItemBlendPressed(ui::MenuItem& item)
{
    auto mode = std::dynamic_pointer_cast<VXBlendMode>(item.representedObject());
    if (!mode)
        return;
    if (auto menu = item.menu())
        for (const auto& other : menu->items())
            other->setState(other.get() == &item ? ui::ControlState::On : ui::ControlState::Off);
    if (auto filter = layer()) {
        filter->setBlendMode(mode);
        QWCommon::sendEditImageGAEventEditPanelForFilterBlendSelected(mode->name());
    }
}

bool VXAdjustListHeaderController::respondsToMenuAction(const std::string& action) const
{
    return action == "resetFilter:" || action == "deleteFilter:" || action == "duplicate:" || action == "menuItemBlendPressed:";
}

void VXAdjustListHeaderController::performMenuAction(const std::string& action, ui::MenuItem& sender)
{
    if (action == "resetFilter:")
        resetFilter();
    else if (action == "deleteFilter:")
        deleteFilter();
    else if (action == "duplicate:")
        duplicate();
    else if (action == "menuItemBlendPressed:")
        menuItemBlendPressed(sender);
}

bool VXAdjustListHeaderController::validateMenuItem(const ui::MenuItem& item)
{
    if (item.action() == "duplicate:" && item.tag() == kDuplicateTag) {
        auto model = mainModel();
        auto processor = model ? model->imageProcessor() : nullptr;
        return processor && processor->canAddNewFilters();
    }
    return true;
}
