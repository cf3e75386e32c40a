#include "VXLayerListViewController.h"

#include "Event.h"
#include "VXLayerViewController.h"
#include "VXTrackingView.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"

#include "InterfaceBuilder.h"
#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"

#include <algorithm>

namespace {

const char* const kInterfaceName = "VXLayerListViewController";
constexpr double kHeaderHeight = 30;

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        // The panel gives the arrow pointer back as the pointer comes in from a tool.
        auto root = std::make_shared<VXTrackingView>(ui::Rect(0, 0, 280, 200));
        auto header = std::make_shared<VXContainer>(ui::Rect(0, 170, 280, kHeaderHeight));
        auto outline = VXSOutlineView::create(ui::Rect(0, 0, 280, 170));
        header->setTranslatesAutoresizingMaskIntoConstraints(false);
        outline->setTranslatesAutoresizingMaskIntoConstraints(false);
        root->addSubview(header);
        root->addSubview(outline);
        std::map<std::string, ui::ViewPtr> views { { "h", header }, { "o", outline } };
        for (const char* format : { "|-0-[h]-0-|", "|-0-[o]-0-|", "V:|-0-[h(==30)]-0-[o(>=40)]-0-|" })
            root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
        if (auto* list = dynamic_cast<VXLayerListViewController*>(&owner)) {
            list->outlineView = outline;
            list->headerContainer = header;
            list->trackingView = root;
        }
        return root;
    });
}

std::optional<size_t> indexOf(const VXImageProcessorProtocol& processor, const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    const auto& layers = processor.layers();
    auto it = std::find(layers.begin(), layers.end(), layer);
    if (it == layers.end())
        return std::nullopt;
    return static_cast<size_t>(it - layers.begin());
}

std::set<size_t> range(size_t from, size_t to)
{
    std::set<size_t> out;
    for (size_t i = from; i <= to; ++i)
        out.insert(i);
    return out;
}

} // namespace

VXLayerListViewController::Selection VXLayerListViewController::selectionAfterClick(Selection s, size_t clicked, uint64_t flags)
{
    const long c = static_cast<long>(clicked);
    const long a = s.active;
    s.lastClicked = c;
    if (flags & kShiftKeyMask) {
        if (c > a) {
            s.indexes = range(static_cast<size_t>(std::max(a, 0L)), clicked);
            s.active = c;
        } else {
            s.indexes = range(clicked, static_cast<size_t>(a));
        }
    } else if (flags & kCommandKeyMask) {
        if (!s.indexes.erase(clicked))
            s.indexes.insert(clicked);
        if (a >= 0)
            s.indexes.insert(static_cast<size_t>(a));
    } else {
        s.active = c;
        s.indexes.clear();
    }
    return s;
}

VXLayerListViewController::Selection VXLayerListViewController::selectionAfterArrow(Selection s, bool up, size_t count)
{
    const long d = s.active;
    if (d < 0)
        return s;
    const size_t n = s.indexes.size();
    if (up) {
        if (n < 2) {
            if (static_cast<size_t>(d + 1) < count) {
                s.lastClicked = d + 1;
                s.active = d + 1;
                s.indexes = { static_cast<size_t>(d), static_cast<size_t>(d + 1) };
            }
        } else if (s.lastClicked == d) {
            const size_t m = *s.indexes.rbegin() + 1;
            if (m < count) {
                s.lastClicked = static_cast<long>(m);
                s.indexes.insert(m);
                s.active = static_cast<long>(m);
            }
        } else {
            s.indexes.erase(s.indexes.begin());
        }
    } else {
        if (n < 2) {
            if (d >= 1) {
                s.lastClicked = d - 1;
                s.indexes = { static_cast<size_t>(d - 1), static_cast<size_t>(d) };
            }
        } else if (s.lastClicked == d) {
            s.indexes.erase(std::prev(s.indexes.end()));
            s.lastClicked = static_cast<long>(*s.indexes.rbegin());
            s.active = s.lastClicked;
        } else if (*s.indexes.begin() != 0) {
            s.indexes.insert(*s.indexes.begin() - 1);
        }
    }
    return s;
}

VXLayerListViewController::VXLayerListViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXLayerListViewController::~VXLayerListViewController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

void VXLayerListViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (model == mainModel()) {
        VXViewController::setMainModel(model);
        return;
    }
    auto& center = base::NotificationCenter::defaultCenter();
    if (auto old = mainModel(); old && old->imageProcessor()) {
        center.removeObserver(this, kVXImageProcessorLayersListDidChange, old->imageProcessor());
        center.removeObserver(this, kVXImageProcessorEditedLayerDidChange, old->imageProcessor());
    }
    VXViewController::setMainModel(model);
    observeProcessor();
    if (isViewLoaded())
        configOutlineView();
    editedLayerDidChange();
}

void VXLayerListViewController::observeProcessor()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXImageProcessorLayersListDidChange, processor, [this](const base::Notification&) { layersListDidChange(); });
    center.addObserver(this, kVXImageProcessorEditedLayerDidChange, processor, [this](const base::Notification&) { editedLayerDidChange(); });
}

void VXLayerListViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configOutlineView();
    configHeader();
    configNotification();
}

void VXLayerListViewController::configOutlineView()
{
    auto outline = outlineView.lock();
    if (!outline)
        return;
    QWCommon::applyScroller(0, outline->scrollView());
    auto self = std::static_pointer_cast<VXLayerListViewController>(shared_from_this());
    outline->setDelegate(self);
    outline->setDataSource(self);
    reload();
}

void VXLayerListViewController::configHeader()
{
    header = VXInjectorService::makeInstanceByProtocol<VXLayersListHeaderProtocol>(mainModel());
    if (!header)
        header = std::make_shared<VXLayersListHeaderController>();
    header->setMainModel(mainModel());
    header->setDelegate(std::static_pointer_cast<VXLayerListViewController>(shared_from_this()));
    if (auto container = headerContainer.lock())
        container->addContentWithFitToSize(header->contentView());
}

void VXLayerListViewController::configNotification()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (!state)
        return;
    base::NotificationCenter::defaultCenter().addObserver(this, VXKeyUpOrDownArrowDidPressNotification, state,
        [this](const base::Notification& n) { keyArrowPressed(n.userInfo[VXNotificationUserInfoNSEventKeyCode].asInt() == 30); });
}

void VXLayerListViewController::reload()
{
    auto outline = outlineView.lock();
    // A reload may come from inside a row's own action: the old rows live until the run
    // loop's next turn.
    if (!m_rows.empty())
        base::RunLoop::main().post([old = std::move(m_rows)] { });
    m_rows.clear();
    if (outline)
        outline->reloadData();
}

size_t VXLayerListViewController::convertIndex(size_t index) const
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    const size_t count = processor ? processor->layers().size() : 0;
    return index < count ? count - 1 - index : 0;
}

std::vector<std::shared_ptr<VXLayerViewController>> VXLayerListViewController::rows() const { return m_rows; }

size_t VXLayerListViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (item)
        return 0;
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    return processor ? processor->layers().size() : 0;
}

VXSOutlineItem VXLayerListViewController::outlineViewChildOfItem(VXSOutlineView&, size_t index, const VXSOutlineItem&)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || index >= processor->layers().size())
        return nullptr;
    const size_t layerIndex = convertIndex(index);
    auto row = std::make_shared<VXLayerViewController>();
    row->setMainModel(model);
    row->setDelegate(std::static_pointer_cast<VXLayerListViewController>(shared_from_this()));
    row->setLayer(processor->layers()[layerIndex]);
    row->setSelected(m_selectedLayerIdxs.count(layerIndex) > 0);
    if (m_rows.size() <= index)
        m_rows.resize(index + 1);
    m_rows[index] = row;
    return row;
}

ui::ViewPtr VXLayerListViewController::outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    auto row = std::dynamic_pointer_cast<VXLayerViewController>(item);
    return row ? row->contentView() : nullptr;
}

void VXLayerListViewController::outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t from, const VXSOutlineItem&, size_t to)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || from == to || from >= processor->layers().size() || to >= processor->layers().size())
        return;
    processor->moveLayer(processor->layers()[convertIndex(from)], convertIndex(to));
}

void VXLayerListViewController::outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t index)
{
    didSelectRow(index, ui::Event::currentModifierFlags());
}

VXLayerListViewController::Selection VXLayerListViewController::currentSelection() const
{
    Selection s;
    s.indexes = m_selectedLayerIdxs;
    s.lastClicked = m_lastClickedLayerIdx;
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (processor)
        if (auto active = indexOf(*processor, processor->activeLayer()))
            s.active = static_cast<long>(*active);
    return s;
}

void VXLayerListViewController::apply(const Selection& s)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    m_lastClickedLayerIdx = s.lastClicked;
    m_selectedLayerIdxs = s.indexes;
    if (processor && s.active >= 0 && static_cast<size_t>(s.active) < processor->layers().size()) {
        auto layer = processor->layers()[static_cast<size_t>(s.active)];
        if (processor->activeLayer() != layer)
            processor->setActiveLayer(layer);
    }
    reload();
}

void VXLayerListViewController::didSelectRow(size_t row, uint64_t modifierFlags)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || row >= processor->layers().size())
        return;
    const bool plain = !(modifierFlags & (kShiftKeyMask | kCommandKeyMask));
    auto next = selectionAfterClick(currentSelection(), convertIndex(row), modifierFlags);
    if (!plain) {
        apply(next);
        return;
    }
    m_lastClickedLayerIdx = next.lastClicked;
    processor->setActiveLayer(processor->layers()[static_cast<size_t>(next.active)]);
    auto state = model->appState();
    if (state && state->isCurrentMode(base::Value::Array { 1, 9, 10 }))
        processor->setEditedLayer(processor->activeLayer());
    if (!m_selectedLayerIdxs.empty()) {
        m_selectedLayerIdxs.clear();
        reload();
    } else {
        for (const auto& r : m_rows)
            if (r)
                r->validateActiveLayer();
    }
}

void VXLayerListViewController::keyArrowPressed(bool up)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor)
        return;
    auto before = currentSelection();
    auto after = selectionAfterArrow(before, up, processor->layers().size());
    if (after == before)
        return;
    apply(after);
}

void VXLayerListViewController::removeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || !layer)
        return;
    QWCommon::sendEditImageGAEventEditPanelForRemoveLayer();
    processor->removeLayer(layer);
    if (processor->editedLayer() == layer)
        processor->setEditedLayer(processor->activeLayer());
}

void VXLayerListViewController::removeSelectedLayers()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor)
        return;
    if (m_selectedLayerIdxs.empty()) {
        removeLayer(processor->activeLayer());
        return;
    }
    // The removals make one step.
    auto history = model->historyManager();
    if (history) {
        history->registerHistoryWithActionName("Layers Deleted");
        history->setDisableHistoryRegistration(true);
    }
    const auto layers = processor->layers();
    const auto selection = m_selectedLayerIdxs;
    const bool all = selection.size() >= layers.size();
    for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
        if (*it >= layers.size())
            continue;
        // One layer always remains.
        if (all && *it == *selection.begin())
            continue;
        removeLayer(layers[*it]);
    }
    if (history) {
        history->setDisableHistoryRegistration(false);
        history->saveCurrentSatateIfNeaded();
    }
}

void VXLayerListViewController::layersListDidChange()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (header && processor)
        header->setAddNewLayerButtonEnabled(processor->canAddNewLayers());
    m_selectedLayerIdxs.clear();
    reload();
}

void VXLayerListViewController::editedLayerDidChange()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto& center = base::NotificationCenter::defaultCenter();
    if (m_editedLayer)
        center.removeObserver(this, kVXLayerDidChangeNameNotification, m_editedLayer);
    m_editedLayer = processor ? processor->editedLayer() : nullptr;
    if (m_editedLayer)
        center.addObserver(this, kVXLayerDidChangeNameNotification, m_editedLayer, [this](const base::Notification&) {
            m_selectedLayerIdxs.clear();
            reload();
        });
}
