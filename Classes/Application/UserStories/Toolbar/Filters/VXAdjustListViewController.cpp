#include "VXAdjustListViewController.h"

#include "VXAdjustListHeaderController.h"
#include "VXAdjustViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Header/VXToolbarHeaderProtocol.h"
#include "Common/QWCommon.h"
#include "Common/VXContainer.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"

#include "InterfaceBuilder.h"
#include "GraphicsContext.h"
#include "LayoutConstraint.h"
#include "Lists/ScrollView.h"
#include "NotificationCenter.h"
#include "VXAbstractBackgroundView.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "ViewAnimator.h"

#include <algorithm>

// Posted with the layer a filter was added to (by the filter picker).
const std::string VXLayerDidAddAdjustLayerNotification = "VXLayerDidAddAdjustLayerNotification";

namespace {

const char* const kListInterfaceName = "VXAdjustListViewController";
const char* const kAddInterfaceName = "VXAddFilterViewController";

// The header's shadow: dark at its top edge, clear at its bottom.
class VXAdjustListHeaderShadowView : public ui::View {
public:
    using ui::View::View;
    void draw(const ui::Rect&, gfx::GraphicsContext& context) override
    {
        const ui::Rect b = bounds();
        const gfx::Gradient shade({ { 0, gfx::Color(0, 0, 0, 0) }, { 1, gfx::Color(0, 0, 0, 0.6) } });
        context.saveGState();
        context.clipToRect(b);
        context.drawLinearGradient(shade, { b.x(), b.y() }, { b.x(), b.maxY() });
        context.restoreGState();
    }
};

void registerInterfaces()
{
    if (!ui::InterfaceBuilder::hasBuilder(kListInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kListInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
            auto root = std::make_shared<VXAbstractBackgroundView>(ui::Rect(0, 0, 280, 360));
            root->setBackgroundColor(gfx::Color(29 / 255.0, 29 / 255.0, 29 / 255.0, 1));
            auto workspace = std::make_shared<VXContainer>(ui::Rect(0, 330, 140, 30));
            auto header = std::make_shared<VXContainer>(ui::Rect(140, 330, 140, 30));
            auto outline = VXSOutlineView::create(ui::Rect(0, 0, 280, 330));
            for (const auto& view : std::vector<ui::ViewPtr> { workspace, header, outline }) {
                view->setTranslatesAutoresizingMaskIntoConstraints(false);
                root->addSubview(view);
            }
            // The workspace selector and the header share the strip over the filters.
            std::map<std::string, ui::ViewPtr> views { { "w", workspace }, { "h", header }, { "o", outline } };
            // A shadow under the header while the list is scrolled, over the rows' tops.
            auto shadow = std::make_shared<VXAdjustListHeaderShadowView>(ui::Rect(0, 324, 280, 6));
            shadow->setTranslatesAutoresizingMaskIntoConstraints(false);
            shadow->setAlphaValue(0);
            root->addSubview(shadow);
            views["s"] = shadow;
            for (const char* format : { "|-0-[w(==140)]-0-[h]-0-|", "|-0-[o]-0-|", "V:|-0-[w(==30)]-0-[o]-0-|", "V:|-0-[h(==30)]",
                                        "|-0-[s]-0-|", "V:[w]-0-[s(==6)]" })
                root->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat(format, 0, {}, views));
            // The panel's grey where the list is pulled past its top, as tall as the pull.
            auto strip = std::make_shared<VXAbstractBackgroundView>(ui::Rect(0, 330, 280, 0));
            strip->setBackgroundColor(gfx::Color(29 / 255.0, 29 / 255.0, 29 / 255.0, 1));
            strip->setTranslatesAutoresizingMaskIntoConstraints(false);
            outline->addSubview(strip);
            outline->addConstraints(ui::LayoutConstraint::constraintsWithVisualFormat("H:|[strip]|", 0, {}, { { "strip", strip } }));
            outline->addConstraint(ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                                            outline, ui::LayoutAttribute::Top, 1, 0));
            auto stripHeight = ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::Height, ui::LayoutRelation::Equal,
                                                                        nullptr, ui::LayoutAttribute::NotAnAttribute, 1, 0);
            outline->addConstraint(stripHeight);
            if (auto* list = dynamic_cast<VXAdjustListViewController*>(&owner)) {
                list->shadowImageView = shadow;
                list->topBackgroundView = strip;
                list->outlineViewTopBackgroundHeightConstraint = stripHeight;
                list->outlineView = outline;
                list->headerContainer = header;
                list->workspaceContainer = workspace;
            }
            return root;
        });
    if (!ui::InterfaceBuilder::hasBuilder(kAddInterfaceName))
        ui::InterfaceBuilder::registerBuilder(kAddInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
            auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 280, 40));
            auto button = std::make_shared<VXAbstractButton>(ui::Rect(60, 8, 160, 24), "+ Add Filter");
            root->addSubview(button);
            if (auto* row = dynamic_cast<VXAddFilterViewController*>(&owner)) {
                row->addFilterButton = button;
                button->setTarget(std::static_pointer_cast<VXAddFilterViewController>(row->shared_from_this()),
                                  &VXAddFilterViewController::addFilterAction);
            }
            return root;
        });
}

} // namespace

// --- Add-filter row

VXAddFilterViewController::VXAddFilterViewController()
    : VXViewController(kAddInterfaceName)
{
    registerInterfaces();
}

VXAddFilterViewController::~VXAddFilterViewController() { base::NotificationCenter::defaultCenter().removeObserver(this); }

void VXAddFilterViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    auto& center = base::NotificationCenter::defaultCenter();
    for (const auto* name : { &VXLayerDidChangeSublayersNotification, &kVXImageProcessorActiveLayerDidChange })
        center.addObserver(this, *name, nullptr, [this](const base::Notification&) { onLayersHaveBeenChanged(); });
}

void VXAddFilterViewController::onLayersHaveBeenChanged()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (auto button = addFilterButton.lock())
        button->setButtonEnabled(processor && processor->canAddNewFilters());
}

void VXAddFilterViewController::addFilterAction(ui::Control&)
{
    auto model = mainModel();
    if (auto state = model ? model->appState() : nullptr)
        state->setEffectControllerVisible(true);
}

// --- The list

VXAdjustListViewController::VXAdjustListViewController()
    : VXViewController(kListInterfaceName)
{
    registerInterfaces();
}

VXAdjustListViewController::~VXAdjustListViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_reconfigureTimer)
        base::RunLoop::main().cancel(m_reconfigureTimer);
}

void VXAdjustListViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (model == mainModel())
        return;
    removeObservers();
    base::NotificationCenter::defaultCenter().removeObserver(this);
    VXViewController::setMainModel(model);
    for (auto& header : m_headers)
        header->setMainModel(model);
    for (auto& body : m_bodies)
        body->setMainModel(model);
    if (m_addRow)
        m_addRow->setMainModel(model);
    if (header)
        header->setMainModel(model);
    if (workspace)
        workspace->setMainModel(model);
    if (isViewLoaded()) {
        configNotification();
        addObservers();
        reconfigure();
    }
}

std::shared_ptr<VXImageLayerProtocol> VXAdjustListViewController::activeLayer() const
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    return processor ? processor->activeLayer() : nullptr;
}

std::shared_ptr<VXAdjustViewController> VXAdjustListViewController::bodyOfHeader(size_t index) const
{
    return index < m_bodies.size() ? m_bodies[index] : nullptr;
}

void VXAdjustListViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    configOutlineView();
    configHeader();
    configNotification();
    addObservers();
}

void VXAdjustListViewController::configNotification()
{
    auto outline = outlineView.lock();
    if (!outline)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXSOutlineViewDidChangeStateScrollNotification);
    center.removeObserver(this, ui::ViewBoundsDidChangeNotification);
    center.addObserver(this, kVXSOutlineViewDidChangeStateScrollNotification, outline,
                       [this](const base::Notification& n) { outlineViewDidChangeStateScrollNotification(n); });
    auto clip = outline->scrollView()->contentView();
    clip->setPostsBoundsChangedNotifications(true);
    center.addObserver(this, ui::ViewBoundsDidChangeNotification, clip, [this](const base::Notification& n) { boundsDidChange(n); });
}

double VXAdjustListViewController::scrollOffset() const
{
    auto outline = outlineView.lock();
    return outline ? outline->scrollView()->contentView()->bounds().y() : 0;
}

void VXAdjustListViewController::boundsDidChange(const base::Notification&)
{
    const double y = scrollOffset();
    if (outlineViewTopBackgroundHeightConstraint)
        outlineViewTopBackgroundHeightConstraint->setConstant(y > 0 ? 0 : -y);
    // The shadow follows the scrolling as well as the changes of the list's overflow.
    updateHeaderShadow();
}

void VXAdjustListViewController::outlineViewDidChangeStateScrollNotification(const base::Notification& notification)
{
    m_listOverflows = notification.userInfo["status"].asBool();
    updateHeaderShadow();
}

void VXAdjustListViewController::updateHeaderShadow()
{
    auto shadow = shadowImageView.lock();
    if (!shadow)
        return;
    const double alpha = scrollOffset() > 0 && m_listOverflows ? 1 : 0;
    if (alpha != m_shadowAlpha) {
        m_shadowAlpha = alpha;
        shadow->animator().setAlphaValue(alpha);
    }
}

void VXAdjustListViewController::configHeader()
{
    header = VXInjectorService::makeInstanceByProtocol<VXToolbarHeaderProtocol>(mainModel());
    if (auto container = headerContainer.lock(); container && header)
        container->addContentWithFitToSize(header->contentView());
    workspace = VXInjectorService::makeInstanceByProtocol<VXWorkspaceSelectionProtocol>(mainModel());
    if (auto container = workspaceContainer.lock(); container && workspace)
        container->addContentWithFitToSize(workspace->contentView());
}

void VXAdjustListViewController::viewDidAppear()
{
    VXViewController::viewDidAppear();
    scheduleReconfigureOutlineView();
}

void VXAdjustListViewController::configOutlineView()
{
    auto outline = outlineView.lock();
    if (!outline)
        return;
    auto self = std::static_pointer_cast<VXAdjustListViewController>(shared_from_this());
    outline->setDelegate(self);
    outline->setDataSource(self);
    QWCommon::applyScroller(0, outline->scrollView());
    auto layer = activeLayer();
    ensurePool(layer ? layer->subLayers().size() : 0);
    outline->reloadData();
    outline->reconfigureItems();
}

void VXAdjustListViewController::addObservers()
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(this, kVXImageProcessorActiveLayerDidChange, processor, [this](const base::Notification&) { activeLayerDidChange(); });
    if (auto layer = processor->activeLayer()) {
        m_observedLayer = layer;
        center.addObserver(this, VXLayerDidChangeSublayersNotification, layer, [this](const base::Notification&) { scheduleReconfigureOutlineView(); });
        center.addObserver(this, VXLayerDidAddAdjustLayerNotification, layer, [this](const base::Notification&) { m_scrollToBottom = true; });
    }
    if (auto state = model->appState())
        center.addObserver(this, kVXTransitEndNotification, state, [this](const base::Notification&) { appTransitEnd(); });
}

void VXAdjustListViewController::removeObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, kVXImageProcessorActiveLayerDidChange);
    center.removeObserver(this, VXLayerDidChangeSublayersNotification);
    center.removeObserver(this, VXLayerDidAddAdjustLayerNotification);
    center.removeObserver(this, kVXTransitEndNotification);
}

void VXAdjustListViewController::appTransitEnd()
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    // In the brush and gradient modes a click on a header chooses the filter whose mask the
    // tool edits.
    if (state && state->isCurrentMode(base::Value::Array { 1, 9, 10 }))
        showCutHeaderWhole();
}

void VXAdjustListViewController::showCutHeaderWhole()
{
    auto outline = outlineView.lock();
    auto scroll = outline ? outline->scrollView() : nullptr;
    auto document = scroll ? scroll->documentView() : nullptr;
    if (!document)
        return;
    const ui::Rect visible = scroll->documentVisibleRect();
    for (const auto& header : m_headers) {
        auto row = header->layer() ? header->view() : nullptr;
        if (!row || row->isHidden() || row->superview() == nullptr)
            continue;
        const ui::Rect r = document->convertRectFromView(row->bounds(), row.get()).standardized();
        // The header the list's top edge runs through comes down whole.
        if (r.minY() < visible.minY() && r.maxY() > visible.minY()) {
            scroll->scrollToPoint({ visible.minX(), r.minY() });
            return;
        }
    }
}

void VXAdjustListViewController::activeLayerDidChange()
{
    removeObservers();
    addObservers();
    // Another layer's filters start from the top of the list, not where the last layer's
    // list was scrolled to.
    m_scrollToTopOnReconfigure = true;
    scheduleReconfigureOutlineView();
}

void VXAdjustListViewController::scheduleReconfigureOutlineView()
{
    if (m_reconfigureTimer)
        base::RunLoop::main().cancel(m_reconfigureTimer);
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    const bool ready = !state || (!state->animating() && state->adjustersVisible());
    std::weak_ptr<VXAdjustListViewController> weakSelf = std::static_pointer_cast<VXAdjustListViewController>(shared_from_this());
    m_reconfigureTimer = base::RunLoop::main().scheduleAfter(kReconfigureDelay, [weakSelf, ready] {
        auto self = weakSelf.lock();
        if (!self)
            return;
        self->m_reconfigureTimer = 0;
        // Wait while the panels animate or the filters panel is hidden.
        if (ready)
            self->reconfigure();
        else
            self->scheduleReconfigureOutlineView();
    });
}

void VXAdjustListViewController::ensurePool(size_t filters)
{
    size_t wanted = std::max(kInitialPoolSize, m_headers.size());
    while (wanted < filters)
        wanted += kInitialPoolSize;
    auto model = mainModel();
    while (m_headers.size() < wanted) {
        auto header = std::make_shared<VXAdjustListHeaderController>();
        header->setMainModel(model);
        auto body = std::make_shared<VXAdjustViewController>();
        body->setMainModel(model);
        body->setHeaderController(header);
        std::weak_ptr<VXAdjustListViewController> weakSelf = std::static_pointer_cast<VXAdjustListViewController>(shared_from_this());
        body->onHeightChange = [weakSelf] {
            if (auto self = weakSelf.lock())
                if (auto outline = self->outlineView.lock())
                    outline->layoutRows();
        };
        m_headers.push_back(header);
        m_bodies.push_back(body);
    }
    if (!m_addRow) {
        m_addRow = std::make_shared<VXAddFilterViewController>();
        m_addRow->setMainModel(model);
    }
}

void VXAdjustListViewController::reconfigure()
{
    auto outline = outlineView.lock();
    if (!outline)
        return;
    ++m_reconfigureCount;
    auto layer = activeLayer();
    const size_t filters = layer ? layer->subLayers().size() : 0;
    if (filters > m_headers.size()) {
        // More filters than slots: grow the pool and build the rows anew.
        ensurePool(filters);
        outline->reloadData();
    }
    outline->reconfigureItems();
    if (m_addRow)
        m_addRow->onLayersHaveBeenChanged();
    if (m_scrollToTopOnReconfigure) {
        m_scrollToTopOnReconfigure = false;
        if (auto scroll = outline->scrollView())
            scroll->scrollToTop();
    }
}

size_t VXAdjustListViewController::outlineViewNumberOfPreloadChildsForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    return item ? 0 : m_headers.size() + 1;
}

size_t VXAdjustListViewController::outlineViewNumberOfChildrenOfItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (!item) {
        auto layer = activeLayer();
        return (layer ? layer->subLayers().size() : 0) + 1;
    }
    return std::dynamic_pointer_cast<VXAdjustListHeaderController>(item) ? 1 : 0;
}

VXSOutlineItem VXAdjustListViewController::outlineViewChildOfItem(VXSOutlineView&, size_t index, const VXSOutlineItem& item)
{
    if (!item) {
        if (index < m_headers.size())
            return m_headers[index];
        return index == m_headers.size() ? m_addRow : nullptr;
    }
    auto header = std::dynamic_pointer_cast<VXAdjustListHeaderController>(item);
    if (!header || index != 0)
        return nullptr;
    auto it = std::find(m_headers.begin(), m_headers.end(), header);
    return it == m_headers.end() ? nullptr : m_bodies[static_cast<size_t>(it - m_headers.begin())];
}

bool VXAdjustListViewController::outlineViewIsViewHiddenForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (auto header = std::dynamic_pointer_cast<VXAdjustListHeaderController>(item))
        return !header->layer();
    if (auto body = std::dynamic_pointer_cast<VXAdjustViewController>(item))
        return !body->layer();
    return false;
}

bool VXAdjustListViewController::outlineViewIsItemDragable(VXSOutlineView&, const VXSOutlineItem& item)
{
    auto header = std::dynamic_pointer_cast<VXAdjustListHeaderController>(item);
    return header && header->layer();
}

bool VXAdjustListViewController::outlineViewPassDragEventsToSuperview(VXSOutlineView&, const VXSOutlineItem& item)
{
    return std::dynamic_pointer_cast<VXAdjustViewController>(item) != nullptr;
}

double VXAdjustListViewController::outlineViewBottomOffsetForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    return std::dynamic_pointer_cast<VXAdjustListHeaderController>(item) ? -5 : 0;
}

std::optional<size_t> VXAdjustListViewController::outlineViewIndexOfFirstNonDraggableItemForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (item)
        return std::nullopt;
    return m_headers.size();
}

void VXAdjustListViewController::outlineViewReconfigureItem(VXSOutlineView&, const VXSOutlineItem& item, size_t index)
{
    auto header = std::dynamic_pointer_cast<VXAdjustListHeaderController>(item);
    auto body = std::dynamic_pointer_cast<VXAdjustViewController>(item);
    if (header) {
        auto layer = activeLayer();
        std::shared_ptr<VXImageLayerProtocol> filter;
        if (layer && index < layer->subLayers().size())
            filter = layer->subLayers()[index];
        header->setLayer(filter);
    } else if (body) {
        auto owner = body->headerController();
        body->setLayer(owner ? owner->layer() : nullptr);
    } else {
        return;
    }
    if (m_scrollToBottom) {
        m_scrollToBottom = false;
        std::weak_ptr<VXAdjustListViewController> weakSelf = std::static_pointer_cast<VXAdjustListViewController>(shared_from_this());
        base::RunLoop::main().scheduleAfter(0.2, [weakSelf] {
            if (auto self = weakSelf.lock())
                self->scrollToBottom();
        });
    }
}

void VXAdjustListViewController::scrollToBottom()
{
    auto outline = outlineView.lock();
    auto scroll = outline ? outline->scrollView() : nullptr;
    if (!scroll)
        return;
    const double d = outline->contentHeight() - scroll->contentSize().height;
    if (d > 0)
        scroll->scrollToPoint(ui::Point(0, d));
}

ui::ViewPtr VXAdjustListViewController::outlineViewViewForItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (auto controller = std::dynamic_pointer_cast<ui::ViewController>(item))
        return controller->view();
    return nullptr;
}

std::optional<double> VXAdjustListViewController::outlineViewHeightOfItem(VXSOutlineView&, const VXSOutlineItem& item)
{
    if (auto body = std::dynamic_pointer_cast<VXAdjustViewController>(item))
        return body->layer() ? body->preferredContentSize().height : 0.0;
    return std::nullopt;
}

void VXAdjustListViewController::outlineViewDidDropItemFromIndex(VXSOutlineView&, size_t from, const VXSOutlineItem&, size_t to)
{
    auto layer = activeLayer();
    if (!layer)
        return;
    const auto& filters = layer->subLayers();
    if (from < filters.size() && to < filters.size() && from != to)
        layer->moveLayer(filters[from], to);
}

void VXAdjustListViewController::outlineViewDidSelectItemAtIndex(VXSOutlineView&, size_t index)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!state || !processor || !state->isCurrentMode(base::Value::Array { 1, 9, 10 }))
        return;
    auto layer = processor->activeLayer();
    if (layer && index < layer->subLayers().size()) {
        if (processor->editedLayer() != layer->subLayers()[index])
            processor->setEditedLayer(layer->subLayers()[index]);
        return;
    }
    processor->setEditedLayer(nullptr);
    state->transitStart(2);
    state->transitRelease("[VXAdjustListViewController outlineView:didSelectItemAtIndex:]");
}
