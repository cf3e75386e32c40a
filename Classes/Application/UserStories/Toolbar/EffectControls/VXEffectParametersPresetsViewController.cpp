#include "VXEffectParametersPresetsViewController.h"

#include "InterfaceBuilder.h"
#include "Layer.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "VXEffectControlsInterfaces.h"
#include "VXSColor.h"

#include <algorithm>

const std::string VXEffectParametersPresetsViewController::kCellIdentifier = "VXEffectParametersPresetCellController";

// --- Cell

VXEffectParametersPresetCellController::VXEffectParametersPresetCellController() = default;

std::shared_ptr<VXEffectParametersPresetCellController> VXEffectParametersPresetCellController::create()
{
    VXEffectControlsInterfaces::registerInterfaces();
    auto cell = std::make_shared<VXEffectParametersPresetCellController>();
    ui::InterfaceBuilder::instantiate("VXEffectParametersPresetCellController", *cell);
    return cell;
}

void VXEffectParametersPresetCellController::setBackgroundColor(const gfx::Color& color)
{
    if (auto view = bgView(); view && view->layer())
        view->layer()->setBackgroundColor(color);
}

void VXEffectParametersPresetCellController::setFrameColor(const gfx::Color& color)
{
    if (auto view = selectedView(); view && view->layer())
        view->layer()->setBorderColor(color);
    setNeedsDisplay(true);
}

gfx::Color VXEffectParametersPresetCellController::frameColor() const
{
    auto view = selectedView();
    return view && view->layer() ? view->layer()->borderColor() : gfx::Color();
}

void VXEffectParametersPresetCellController::selectedAction()
{
    setFrameColor(VXEffectParametersPresetsViewController::selectedFrameColor());
    if (selectedCallback)
        selectedCallback(m_index);
}

void VXEffectParametersPresetCellController::mouseDown(const ui::Event&)
{
    selectedAction();
}

// --- Strip

VXEffectParametersPresetsViewController::VXEffectParametersPresetsViewController()
    : ui::ViewController("VXEffectParametersPresetsViewController")
{
    VXEffectControlsInterfaces::registerInterfaces();
}

VXEffectParametersPresetsViewController::~VXEffectParametersPresetsViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

gfx::Color VXEffectParametersPresetsViewController::selectedFrameColor()
{
    return VXSColor::vxColorWithRed(255, 137, 24, 1);
}

gfx::Color VXEffectParametersPresetsViewController::unselectedFrameColor()
{
    return VXSColor::vxColorWithRed(60, 60, 60, 0);
}

const std::vector<gfx::Color>& VXEffectParametersPresetsViewController::cellColors()
{
    if (m_cellColors.empty()) {
        auto rgb = [](int r, int g, int b) { return gfx::Color(r / 255.0, g / 255.0, b / 255.0, 1.0); };
        m_cellColors = { rgb(255, 255, 255), rgb(200, 123, 122), rgb(188, 141, 86),
                         rgb(189, 177, 91),  rgb(130, 167, 110), rgb(135, 170, 196) };
    }
    return m_cellColors;
}

void VXEffectParametersPresetsViewController::viewDidLoad()
{
    if (m_effect)
        base::NotificationCenter::defaultCenter().addObserver(
            this, kVXEffectResetParams, m_effect, [this](const base::Notification& n) { effectDidReset(n); });
    m_currentIndex = 0;
    configCollectionView();
}

void VXEffectParametersPresetsViewController::configCollectionView()
{
    auto grid = m_collectionView;
    if (!grid)
        return;
    grid->setDrawsBackground(false);
    grid->setPassesScrollWheelOn(true);
    grid->setHorizontal(true);
    grid->setMinimumInteritemSpacing(0.01);
    grid->setSectionInset({});
    grid->setSelectable(false);
    grid->registerItem(kCellIdentifier, [] { return VXEffectParametersPresetCellController::create(); });
    grid->setDataSource(std::static_pointer_cast<ui::CollectionViewDataSource>(
        std::static_pointer_cast<VXEffectParametersPresetsViewController>(shared_from_this())));
    grid->setDelegate(std::static_pointer_cast<ui::CollectionViewDelegate>(
        std::static_pointer_cast<VXEffectParametersPresetsViewController>(shared_from_this())));
    if (m_effect && m_effect->hasPresets())
        grid->reloadData();
}

void VXEffectParametersPresetsViewController::effectDidReset(const base::Notification&)
{
    m_currentIndex = 0;
    if (m_collectionView)
        m_collectionView->reloadData();
}

size_t VXEffectParametersPresetsViewController::numberOfItemsInSection(ui::CollectionView&, size_t)
{
    return m_effect ? std::min(m_effect->presets().size(), kMaxSwatches) : 0;
}

std::optional<ui::Size> VXEffectParametersPresetsViewController::sizeForItemsInSection(ui::CollectionView& view, size_t)
{
    double h = view.frame().height();
    return ui::Size { 38, h > 0 ? h : 30 };
}

ui::CollectionViewItemPtr VXEffectParametersPresetsViewController::itemForIndexPath(ui::CollectionView& view,
                                                                                    ui::IndexPath path)
{
    auto cell = std::dynamic_pointer_cast<VXEffectParametersPresetCellController>(
        view.makeItemWithIdentifier(kCellIdentifier, path));
    if (!cell)
        return nullptr;
    size_t i = path.item;
    cell->setIndex(i);
    const auto& colors = cellColors();
    cell->setBackgroundColor(i < colors.size() ? colors[i] : colors.back());
    cell->setFrameColor(i == m_currentIndex ? selectedFrameColor() : unselectedFrameColor());
    std::weak_ptr<VXEffectParametersPresetsViewController> weak =
        std::static_pointer_cast<VXEffectParametersPresetsViewController>(shared_from_this());
    // The grid is held weakly: it owns the cell that owns this closure.
    std::weak_ptr<ui::CollectionView> weakGrid = m_collectionView;
    cell->selectedCallback = [weak, weakGrid](size_t j) {
        auto self = weak.lock();
        auto grid = weakGrid.lock();
        if (!self || j == self->m_currentIndex)
            return;
        if (grid)
            if (auto previous = std::dynamic_pointer_cast<VXEffectParametersPresetCellController>(
                    grid->itemAtIndexPath({ 0, self->m_currentIndex })))
                previous->setFrameColor(unselectedFrameColor());
        self->m_currentIndex = j;
        if (self->m_effect && j < self->m_effect->presets().size())
            self->m_effect->activatePreset(self->m_effect->presets()[j]);
    };
    return cell;
}
