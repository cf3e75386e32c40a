#pragma once

#include "Application/UserStories/Toolbar/CustomEffects/VXBWHeaderViewController.h"
#include "Common/VXViewController.h"

#include "Application.h"
#include "Controls/Control.h"
#include "Modal/MenuItem.h"
#include "NotificationCenter.h"

#include <memory>
#include <vector>

class VXAbstractBackgroundView;
class VXAbstractButton;
class VXLocalizedTextField;
class VXAdjustListHeaderController;
class VXImageEffectProtocol;
class VXImageLayerProtocol;

// The body of one filter in the filter list, below its header: one control panel per
// effect of the filter (the panel made for the effect's identifier, the generic panel for
// the others), stacked, with the body's height following the panels'; reset and delete
// buttons shown while the pointer is over an enabled filter, the blend-mode pop-up of a
// filter whose blend mode was changed, a cover while the filter is switched off and a
// border while it is the edited layer.
class VXAdjustViewController : public VXViewController, public ui::MenuItemTarget, public VXBWHeaderViewControllerProtocol {
public:
    static constexpr double kWidth = 280;
    static constexpr double kButtonsHeight = 26;

    VXAdjustViewController();
    ~VXAdjustViewController() override;

    // Outlets.
    std::weak_ptr<ui::View> panelsView;
    std::weak_ptr<VXAbstractButton> blendModeButton;
    // The name beside the blend-mode button; shown and dimmed with it.
    std::weak_ptr<VXLocalizedTextField> blendModeTextField;
    std::weak_ptr<VXAbstractButton> resetButton;
    std::weak_ptr<VXAbstractButton> deleteButton;
    std::weak_ptr<VXAbstractBackgroundView> backgroundView;
    std::weak_ptr<VXAbstractBackgroundView> selectedBorderView;
    std::weak_ptr<VXAbstractBackgroundView> disabledView;

    std::shared_ptr<VXImageLayerProtocol> layer() const { return m_layer.lock(); }
    void setLayer(const std::shared_ptr<VXImageLayerProtocol>& layer);
    std::shared_ptr<VXAdjustListHeaderController> headerController() const { return m_header.lock(); }
    void setHeaderController(const std::shared_ptr<VXAdjustListHeaderController>& header) { m_header = header; }
    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    bool isEnter() const { return m_isEnter; }
    void setIsEnter(bool enter);

    // The control made for the effect (by its identifier).
    ui::ViewControllerPtr controllerForEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    const std::vector<ui::ViewControllerPtr>& panels() const { return m_panels; }
    // Height of the panels plus the buttons strip; the row's height.
    ui::Size preferredContentSize() const;
    double topMargin() const { return m_topMargin; }

    void viewDidLoad() override;
    void mouseDown(const ui::Event& event) override;
    void rightMouseDown(const ui::Event& event) override;
    void configOutlineView();
    void configNotification();
    void validateDisabledState();
    void validateMouseOverButtonsWithStatus(bool status);
    void updateBlendMode();
    void appTransitEnd(const base::Notification& notification);
    void resetAction(ui::Control& sender);
    void deleteAction(ui::Control& sender);
    void blendModeAction(ui::Control& sender);
    void menuItemBlendPressed(ui::MenuItem& item);

    // A header row changed its height: the rows and the body follow at once.
    void mbHeaderHeightDidChangeWithItem(VXBWHeaderViewController& header) override;

    // Called when the body's height changed (the list lays its rows out again).
    std::function<void()> onHeightChange;

    bool respondsToMenuAction(const std::string& action) const override { return action == "menuItemBlendPressed:"; }
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;

private:
    void layoutPanels();

    std::weak_ptr<VXImageLayerProtocol> m_layer;
    std::weak_ptr<VXAdjustListHeaderController> m_header;
    std::vector<ui::ViewControllerPtr> m_panels;
    ui::Application::MonitorToken m_eventMonitor;
    double m_topMargin = 7;
    bool m_selected = false;
    bool m_isEnter = false;
    bool m_hideBlendModeInfo = false;
};
