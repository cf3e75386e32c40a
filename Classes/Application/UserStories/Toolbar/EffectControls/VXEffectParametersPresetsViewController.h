#pragma once

#include "Lists/CollectionView.h"
#include "NotificationCenter.h"
#include "VXImageEffectProtocol.h"
#include "VXPreferredContentSizeProtocol.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <vector>

// One swatch of the preset strip: a coloured square in a frame that turns orange when the
// swatch is the selected one. A click calls selectedCallback with the swatch's index.
class VXEffectParametersPresetCellController : public ui::CollectionViewItem {
public:
    VXEffectParametersPresetCellController();
    // Made from the interface named after the class.
    static std::shared_ptr<VXEffectParametersPresetCellController> create();

    size_t index() const { return m_index; }
    void setIndex(size_t index) { m_index = index; }
    std::shared_ptr<ui::View> bgView() const { return m_bgView.lock(); }
    void setBgView(const std::shared_ptr<ui::View>& view) { m_bgView = view; }
    std::shared_ptr<ui::View> selectedView() const { return m_selectedView.lock(); }
    void setSelectedView(const std::shared_ptr<ui::View>& view) { m_selectedView = view; }
    std::function<void(size_t index)> selectedCallback;

    void setBackgroundColor(const gfx::Color& color);
    void setFrameColor(const gfx::Color& color);
    gfx::Color frameColor() const;

    void selectedAction();
    void mouseDown(const ui::Event& event) override;

private:
    size_t m_index = 0;
    std::weak_ptr<ui::View> m_bgView;
    std::weak_ptr<ui::View> m_selectedView;
};

// The strip of an effect's parameter presets: up to six coloured swatches; a click on one
// activates its preset in the engine and frames it. A reset of the effect frames swatch 0
// again. The swatch colours are fixed by position, so only the first six presets get a
// swatch.
class VXEffectParametersPresetsViewController : public ui::ViewController,
                                                public ui::CollectionViewDataSource,
                                                public ui::CollectionViewDelegate,
                                                public VXPreferredContentSizeProtocol {
public:
    static constexpr size_t kMaxSwatches = 6;
    static const std::string kCellIdentifier;

    VXEffectParametersPresetsViewController();
    ~VXEffectParametersPresetsViewController() override;

    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect; }
    // Set before the view loads.
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) { m_effect = effect; }
    std::shared_ptr<ui::CollectionView> collectionView() const { return m_collectionView; }
    void setCollectionView(const std::shared_ptr<ui::CollectionView>& view) { m_collectionView = view; }
    size_t currentIndex() const { return m_currentIndex; }
    void setCurrentIndex(size_t index) { m_currentIndex = index; }
    const std::vector<gfx::Color>& cellColors();
    void setCellColors(const std::vector<gfx::Color>& colors) { m_cellColors = colors; }

    void viewDidLoad() override;
    void configCollectionView();
    void effectDidReset(const base::Notification& notification);
    ui::Size preferredContentSize() override { return { 1, 30 }; }

    // Frame colours of a selected and an unselected swatch.
    static gfx::Color selectedFrameColor();
    static gfx::Color unselectedFrameColor();

    // Grid
    size_t numberOfItemsInSection(ui::CollectionView& view, size_t section) override;
    ui::CollectionViewItemPtr itemForIndexPath(ui::CollectionView& view, ui::IndexPath path) override;
    std::optional<ui::Size> sizeForItemsInSection(ui::CollectionView& view, size_t section) override;

private:
    std::shared_ptr<VXImageEffectProtocol> m_effect;
    std::shared_ptr<ui::CollectionView> m_collectionView;
    size_t m_currentIndex = 0;
    std::vector<gfx::Color> m_cellColors;
};
