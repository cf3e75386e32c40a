#include "VXEffectSelectionCellController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXEffectSelectionController.h"
#include "VXExifInfo.h"
#include "VXIPEffectsProvider.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXSNotification.h"
#include "Window.h"

#include <algorithm>

const std::string VXLayerDidAddAdjustLayerNotification = "VXLayerDidAddAdjustLayerNotification";
const std::string VXEffectSelectionCellMouseDidEnterNotification = "VXEffectSelectionCellMouseDidEnterNotification";
const std::string VXEffectSelectionCellMouseDidEnterTo = "VXEffectSelectionCellMouseDidEnterTo";
const std::string EffectSelectionGroupHeaderMouseIsInsideNotification =
    "EffectSelectionGroupHeaderMouseIsInsideNotification";
const std::string VXEffectSelectionCellDrag = "VXEffectSelectionCellDrag";
const std::string VXEffectSelectionCellDraggedCellMouseUp = "VXEffectSelectionCellDraggedCellMouseUp";

const std::string VXEffectSelectionCellController::kInterfaceName = "VXEffectSelectionCellController";

namespace {

constexpr double kWidth = 264;
const gfx::Color kStarredColor(255 / 255.0, 137 / 255.0, 24 / 255.0, 1);
const gfx::Color kSelectedBackground(116 / 255.0, 116 / 255.0, 116 / 255.0, 1);

std::string identifierOf(const base::Value& item)
{
    const base::Value& v = item["Identifier"];
    return v.isString() ? v.asString() : std::string();
}

} // namespace

VXEffectSelectionCellLabel::VXEffectSelectionCellLabel(ui::Rect frame)
    : ui::TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setDrawsBackground(false);
}

void VXEffectSelectionCellController::registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<VXEffectSelectionCellView>(ui::Rect(0, 0, kWidth, kRowHeight));
        root->setBackgroundColor(gfx::Color(0, 0, 0, 0));
        auto label = std::make_shared<VXEffectSelectionCellLabel>(ui::Rect(10, 4, kWidth - 70, kRowHeight - 8));
        auto star = std::make_shared<VXAbstractButton>(ui::Rect(kWidth - 56, 3, 22, 22));
        star->setImage(gfx::Image::named("picker_star", { 16, 16 }));
        star->setAlternateImage(gfx::Image::named("picker_star_on", { 16, 16 }));
        star->setBordered(false);
        star->setButtonType(ui::ButtonType::PushOnPushOff);
        star->setHidden(true);
        auto add = std::make_shared<VXAbstractButton>(ui::Rect(kWidth - 30, 3, 22, 22));
        add->setImage(gfx::Image::named("picker_add", { 16, 16 }));
        add->setBordered(false);
        add->setHidden(true);
        label->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
        star->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        add->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
        root->addSubview(label);
        root->addSubview(star);
        root->addSubview(add);
        if (auto* cell = dynamic_cast<VXEffectSelectionCellController*>(&owner)) {
            auto self = std::static_pointer_cast<VXEffectSelectionCellController>(cell->shared_from_this());
            cell->m_label = label;
            cell->m_star = star;
            cell->m_add = add;
            star->setTarget(self, &VXEffectSelectionCellController::btnFavoritePressed);
            add->setTarget(self, &VXEffectSelectionCellController::btnAddPressed);
        }
        return root;
    });
}

VXEffectSelectionCellController::VXEffectSelectionCellController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXEffectSelectionCellController::~VXEffectSelectionCellController()
{
    removeObservers();
}

std::shared_ptr<VXEffectSelectionCellView> VXEffectSelectionCellController::cellView() const
{
    return isViewLoaded() ? std::dynamic_pointer_cast<VXEffectSelectionCellView>(
                                const_cast<VXEffectSelectionCellController*>(this)->view())
                          : nullptr;
}

gfx::Color VXEffectSelectionCellController::defaultTextColor()
{
    return gfx::Color(168 / 255.0, 168 / 255.0, 168 / 255.0, 0.5);
}

gfx::Color VXEffectSelectionCellController::selectedTextColor()
{
    return gfx::Color(0, 0, 0, 1);
}

void VXEffectSelectionCellController::setSelect(bool select)
{
    if (select == m_select)
        return;
    if (select)
        selectCell();
    else
        deselectCell();
}

// --- Set-up

void VXEffectSelectionCellController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    m_enabled = true;
    if (m_favoriteEnabled) {
        if (auto star = btnFavorite()) {
            star->setHidden(false);
            star->setState(ui::ControlState::On);
            star->setPushed(true);
        }
    }
    if (m_select) {
        m_select = false; // selectCell below makes it so
        selectCell();
    }
    config();
}

void VXEffectSelectionCellController::config()
{
    setupAttributedString();
    updateEnabledState();
    auto picker = mainPopoverController();
    auto& center = base::NotificationCenter::defaultCenter();
    std::weak_ptr<VXEffectSelectionCellController> weak =
        std::static_pointer_cast<VXEffectSelectionCellController>(shared_from_this());
    if (picker) {
        center.addObserver(this, VXEffectSelectionCellDrag, picker, [weak](const base::Notification&) {
            if (auto cell = weak.lock())
                cell->refreshSelection();
        });
        center.addObserver(this, VXEffectSelectionCellDraggedCellMouseUp, picker, [weak](const base::Notification&) {
            if (auto cell = weak.lock())
                cell->draggedCellMouseUp();
        });
    }
    for (const auto* name : { &VXLayerDidChangeSublayersNotification, &kVXImageProcessorActiveLayerDidChange }) {
        center.addObserver(this, *name, nullptr, [weak](const base::Notification&) {
            if (auto cell = weak.lock())
                cell->updateEnabledState();
        });
    }
}

void VXEffectSelectionCellController::updateEnabledState()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    m_enabled = processor && processor->canAddNewFilters();
    if (auto add = btnAdd())
        add->setButtonEnabled(m_enabled);
}

void VXEffectSelectionCellController::removeObservers()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    m_observingPointer = false;
}

// --- Label

void VXEffectSelectionCellController::setupAttributedString()
{
    auto star = btnFavorite();
    gfx::Color color = star && star->state() == ui::ControlState::On ? kStarredColor
                       : m_mouseEntered                               ? selectedTextColor()
                                                                      : defaultTextColor();
    setupAttributedStringWithColor(color, 1, 1);
}

void VXEffectSelectionCellController::setupAttributedStringWithColor(const gfx::Color& color, double startAlpha,
                                                                    double endAlpha)
{
    auto label = lblItemName();
    if (!label)
        return;
    // A gradient of equal ends is its colour at that alpha.
    double alpha = color.alpha() * (startAlpha + endAlpha) / 2;
    label->setTextColor(gfx::Color(color.red(), color.green(), color.blue(), alpha));
    label->setStringValue(m_itemName);
}

// --- Selection and hover

void VXEffectSelectionCellController::selectCell()
{
    m_mouseEntered = true;
    m_select = true;
    setupAttributedString();
    if (auto v = cellView())
        v->setBackgroundColor(kSelectedBackground);
    if (auto star = btnFavorite())
        star->setHidden(false);
    if (auto add = btnAdd())
        add->setHidden(false);
    if (auto picker = mainPopoverController())
        picker->selectCellWithLayerIdentifier(
            std::static_pointer_cast<VXEffectSelectionCellController>(shared_from_this()), m_layerIdentifier);
}

void VXEffectSelectionCellController::deselectCell()
{
    m_mouseEntered = false;
    m_select = false;
    if (m_observingPointer) {
        auto& center = base::NotificationCenter::defaultCenter();
        center.removeObserver(this, VXEffectSelectionCellMouseDidEnterNotification);
        center.removeObserver(this, EffectSelectionGroupHeaderMouseIsInsideNotification);
        m_observingPointer = false;
    }
    setupAttributedString();
    if (auto v = cellView())
        v->setBackgroundColor(gfx::Color(0, 0, 0, 0));
    if (auto star = btnFavorite())
        star->setHidden(star->state() != ui::ControlState::On);
    if (auto add = btnAdd())
        add->setHidden(true);
}

void VXEffectSelectionCellController::observePointerNotifications()
{
    auto picker = mainPopoverController();
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXEffectSelectionCellMouseDidEnterNotification);
    center.removeObserver(this, EffectSelectionGroupHeaderMouseIsInsideNotification);
    if (!picker)
        return;
    std::weak_ptr<VXEffectSelectionCellController> weak =
        std::static_pointer_cast<VXEffectSelectionCellController>(shared_from_this());
    for (const auto* name : { &VXEffectSelectionCellMouseDidEnterNotification, &EffectSelectionGroupHeaderMouseIsInsideNotification }) {
        center.addObserver(this, *name, picker, [weak](const base::Notification& n) {
            if (auto cell = weak.lock())
                cell->mouseDidEnter(n);
        });
    }
    m_observingPointer = true;
}

void VXEffectSelectionCellController::refreshSelection()
{
    auto v = cellView();
    if (!v || !v->window())
        return;
    ui::Point p = v->convertPointFromScreen(ui::Event::mouseLocation());
    if (!v->bounds().contains(p))
        return;
    auto picker = mainPopoverController();
    auto self = std::static_pointer_cast<VXEffectSelectionCellController>(shared_from_this());
    base::Value::Dictionary info;
    info[VXEffectSelectionCellMouseDidEnterTo] = base::Value(self);
    VXSNotification::mainThredPostNotificationName(VXEffectSelectionCellMouseDidEnterNotification, picker,
                                                   base::Value(std::move(info)));
    VXSNotification::mainThredPostNotificationName(EffectSelectionGroupHeaderMouseIsInsideNotification, picker);
    observePointerNotifications();
    selectCell();
}

void VXEffectSelectionCellController::mouseDidEnter(const base::Notification& notification)
{
    auto named = notification.userInfo[VXEffectSelectionCellMouseDidEnterTo].asObject();
    if (named.get() == this)
        selectCell();
    if (auto star = btnFavorite())
        star->setNeedsDisplay(true);
}

// --- Mouse and buttons

bool VXEffectSelectionCellController::isLocked() const
{
    auto picker = mainPopoverController();
    return picker && picker->cellIsMouseUpLocked(*this);
}

void VXEffectSelectionCellController::mouseDown(const ui::Event&)
{
    // The press is the row's: the table below must not take it as a selection. The pressed
    // row becomes the selected one even when the pointer has not moved over it yet, so its
    // release adds it.
    if (!m_select && m_enabled && !isLocked())
        selectCell();
}

void VXEffectSelectionCellController::mouseEntered(const ui::Event& event)
{
    VXViewController::mouseEntered(event);
    refreshSelection();
}

void VXEffectSelectionCellController::mouseDragged(const ui::Event&)
{
    m_cellDragged = true;
    base::NotificationCenter::defaultCenter().postNotificationName(VXEffectSelectionCellDrag, mainPopoverController());
}

void VXEffectSelectionCellController::mouseUp(const ui::Event&)
{
    if (!m_enabled || isLocked())
        return;
    if (m_select) {
        m_cellDragged = false;
        addAdjustmentLayerAndClosePopover(true);
    } else if (m_cellDragged) {
        m_cellDragged = false;
        base::NotificationCenter::defaultCenter().postNotificationName(VXEffectSelectionCellDraggedCellMouseUp,
                                                                      mainPopoverController());
    }
}

void VXEffectSelectionCellController::draggedCellMouseUp()
{
    if (m_select && m_enabled && !isLocked())
        addAdjustmentLayerAndClosePopover(true);
}

void VXEffectSelectionCellController::btnAddPressed(ui::Control&)
{
    if (!isLocked())
        addAdjustmentLayerAndClosePopover(false);
}

void VXEffectSelectionCellController::backgroundPressed()
{
    // Like the add button and mouse-ups, a press on the background needs a filter the
    // engine will take.
    if (!isLocked() && m_enabled)
        addAdjustmentLayerAndClosePopover(true);
}

base::Value::Array
VXEffectSelectionCellController::removeLayerInfoForCurrentIdentifierFromArray(const base::Value::Array& items) const
{
    base::Value::Array kept;
    for (const auto& item : items)
        if (identifierOf(item) != m_layerIdentifier)
            kept.push_back(item);
    return kept;
}

void VXEffectSelectionCellController::btnFavoritePressed(ui::Control&)
{
    auto star = btnFavorite();
    auto picker = mainPopoverController();
    if (!star)
        return;
    bool on = star->state() == ui::ControlState::On;
    // Each filter is in the favourites at most once, whatever the file held before.
    base::Value::Array items = removeLayerInfoForCurrentIdentifierFromArray(VXEffectSelectionController::getFavoriteItems());
    if (on) {
        base::Value::Dictionary item;
        item["Identifier"] = base::Value(m_layerIdentifier);
        item["Name"] = base::Value(m_itemName);
        items.push_back(base::Value(std::move(item)));
    }
    bool stored = picker && picker->setFavoriteItems(items);
    if (!stored) {
        // The star shows what the file holds.
        on = !on;
        star->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    }
    star->setPushed(on);
    star->setHidden(!on && !m_select);
    setupAttributedString();
}

base::Value::Array VXEffectSelectionCellController::recentsByAdding(const base::Value::Array& recents,
                                                                   const std::string& identifier,
                                                                   const std::string& name)
{
    base::Value::Array items;
    for (const auto& item : recents)
        if (identifierOf(item) != identifier)
            items.push_back(item);
    while (items.size() >= kMaximumRecents)
        items.erase(items.begin());
    base::Value::Dictionary entry;
    entry["Identifier"] = base::Value(identifier);
    entry["Name"] = base::Value(name);
    items.push_back(base::Value(std::move(entry)));
    return items;
}

bool VXEffectSelectionCellController::addAdjustmentLayerAndClosePopover(bool close)
{
    auto picker = mainPopoverController();
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    // The engine's filter limit holds however the row was chosen.
    if (!processor || !processor->canAddNewFilters()) {
        updateEnabledState();
        return false;
    }
    // Closing locks the rows' mouse-ups until the picker shows again, so the second click of
    // a double-click (or a release that arrives while the picker fades) adds nothing more.
    if (close && picker && picker->closeHandler())
        picker->dismiss();
    auto exif = processor->exifInfo();
    bool raw = exif && exif->isRaw;
    auto layer = processor->activeLayer();
    auto provider = processor->effectsProvider();
    auto filter = provider ? provider->makeAdjustmentLayerWithIdentifier(m_layerIdentifier, raw, processor) : nullptr;
    if (!layer || !filter) {
        VXLogError("could not add the filter ", m_layerIdentifier);
        return false;
    }
    layer->addLayer(filter);
    VXSNotification::mainThredPostNotificationName(VXLayerDidAddAdjustLayerNotification, layer);
    VXEffectSelectionController::setRecentItems(
        recentsByAdding(VXEffectSelectionController::getRecentItems(), m_layerIdentifier, m_itemName));
    QWCommon::sendEditImageGAEventEditPanelWithAction(std::string("Filter Added"), filter->name());
    return true;
}
