#pragma once

#include "Application/UserStories/Toolbar/EffectControls/VXPreferredContentSizeProtocol.h"
#include "Common/VXViewController.h"
#include "VXToggleButton.h"

#include "VXImageEffectProtocol.h"

#include <memory>

class VXAbstractBackgroundView;
class VXBWHeaderViewController;
class VXContainer;
class VXEffectParametersPresetsViewController;
class VXEffectParametersTabGroupsViewController;

// Told when the black-and-white header changed its height; the host lays its rows out
// again.
class VXBWHeaderViewControllerProtocol {
public:
    virtual ~VXBWHeaderViewControllerProtocol() = default;
    virtual void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController& header) = 0;
};

// The top of the black-and-white channel mixer: the effect's preset swatches, and below an
// advanced toggle the effect's parameter tabs (channels, tone). The toggle folds the
// header between its open and closed heights.
class VXBWHeaderViewController : public VXViewController, public VXPreferredContentSizeProtocol {
public:
    static constexpr double kOpenHeight = 247;
    static constexpr double kClosedHeight = 57;

    VXBWHeaderViewController();
    ~VXBWHeaderViewController() override;

    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect; }
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect) { m_effect = effect; }
    std::shared_ptr<VXBWHeaderViewControllerProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXBWHeaderViewControllerProtocol>& delegate) { m_delegate = delegate; }
    long itemIndex() const { return m_itemIndex; }
    void setItemIndex(long index) { m_itemIndex = index; }
    // The advanced part is folded away.
    bool close() const { return m_close; }
    const std::shared_ptr<VXEffectParametersTabGroupsViewController>& tabGroupsViewController() const { return m_tabGroups; }
    const std::shared_ptr<VXEffectParametersPresetsViewController>& presetsViewController() const { return m_presets; }

    // Outlets.
    std::weak_ptr<VXContainer> presetsView;
    std::weak_ptr<VXContainer> tabGroupsView;
    std::weak_ptr<VXAbstractBackgroundView> advancedView;
    std::weak_ptr<VXToggleButton> advancedButton;

    void viewDidLoad() override;
    void configure();
    // The advanced toggle's action.
    void onAdvanced(ui::Control& sender);
    void validateHeightConstraint();
    double heightForCurrentState() const { return m_close ? kClosedHeight : kOpenHeight; }
    ui::Size preferredContentSize() override { return { 1, heightForCurrentState() }; }

private:
    std::shared_ptr<VXImageEffectProtocol> m_effect;
    std::weak_ptr<VXBWHeaderViewControllerProtocol> m_delegate;
    long m_itemIndex = 0;
    bool m_close = false;
    std::shared_ptr<VXEffectParametersTabGroupsViewController> m_tabGroups;
    std::shared_ptr<VXEffectParametersPresetsViewController> m_presets;
};
