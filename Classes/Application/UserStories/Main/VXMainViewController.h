#pragma once

#include "Application/UserStories/Main/VXMainProtocol.h"
#include "Application/UserStories/UserLevelView/VXUserLevelViewController.h"
#include "Common/VXViewController.h"
#include "LayoutConstraint.h"
#include "Modal/TouchBar.h"
#include "NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>

class VXAppStateProtocol;
class VXContainer;
class VXNavigationToolProtocol;
class VXOpenImageControllerProtocol;
class VXOptionSegmentProtocol;
class VXPresetProtocol;
class VXToolbarProtocol;
class VXTouchBarController;

// Posted with the document as object when the presets strip or the side panel has been
// shown or hidden.
extern const std::string VXPresetsPanelDidChangeVisibilityNotification;
extern const std::string VXAdjustPanelDidChangeVisibilityNotification;

// The content of a document window. It owns the five panel containers (option bar on top,
// tool strip on the left, canvas in the middle, side panel on the right, presets strip at
// the bottom), fills them through the factory, slides the side panel and the presets strip
// in and out, hosts the welcome screen over the canvas, follows image full screen, shows
// the mask overlay in the mask-painting modes and keeps the window's edited mark in step
// with the document's history.
class VXMainViewController : public VXViewController,
                             public virtual VXMainProtocol,
                             public VXUserLevelViewControllerProtocol,
                             public ui::TouchBarProvider {
public:
    static constexpr double kOptionBarHeight = 40;
    static constexpr double kToolStripWidth = 48;
    static constexpr double kSidePanelWidth = 300;
    static constexpr double kPresetsStripHeight = 168; // a 150-point row of cells and its scroller

    VXMainViewController();
    ~VXMainViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;
    void loadView() override;
    void viewDidLoad() override;

    // Builds the containers' panels and starts the first mode.
    void reload() override;

    // --- VXMainProtocol
    std::shared_ptr<VXPreviewProtocol> previewHandler() const override { return m_previewHandler; }

    // --- Containers and constraints
    std::shared_ptr<VXContainer> optionContainer() const { return m_optionContainer; }
    std::shared_ptr<VXContainer> toolContainer() const { return m_toolContainer; }
    std::shared_ptr<VXContainer> previewContainer() const { return m_previewContainer; }
    std::shared_ptr<VXContainer> navigationToolContainer() const { return m_navigationToolContainer; }
    std::shared_ptr<VXContainer> presetContainer() const { return m_presetContainer; }
    ui::LayoutConstraintPtr presetsContainerBottomSpaceConstraint() const { return m_presetsBottom; }
    ui::LayoutConstraintPtr adjustersContainerRightSpaceConstraint() const { return m_adjustersRight; }
    ui::LayoutConstraintPtr modeContainerTopSpaceConstraint() const { return m_modeTop; }
    ui::LayoutConstraintPtr navigationToolContainerTrailingConstraint() const { return m_navigationTrailing; }
    ui::LayoutConstraintPtr toolContainerBottomConstraint() const { return m_toolBottom; }

    // --- Panels
    std::shared_ptr<VXOptionSegmentProtocol> optionHandler() const { return m_optionHandler; }
    std::shared_ptr<VXToolbarProtocol> toolHandler() const { return m_toolHandler; }
    std::shared_ptr<VXPresetProtocol> presetHandler() const { return m_presetHandler; }
    std::shared_ptr<VXNavigationToolProtocol> navigationToolHandler() const { return m_navigationToolHandler; }
    std::shared_ptr<VXOpenImageControllerProtocol> openImageHandler() const { return m_openImageHandler; }
    uint64_t presetsPanelAnimating() const { return m_presetsPanelAnimating; }
    uint64_t adjustPanelAnimating() const { return m_adjustPanelAnimating; }

    // --- Notification handlers
    void adjustPresetsVisibility(const base::Notification& notification);
    void adjustAdjustersVisibility(const base::Notification& notification);
    void appTransitPreEscape(const base::Notification& notification);
    void appTransitPreEnter(const base::Notification& notification);
    void appTransitEnd(const base::Notification& notification);
    void validateMaskVisibility(const base::Notification& notification);
    void historyManagerDidChangeState(const base::Notification& notification);
    void imageFullScreenDidChange(const base::Notification& notification);
    void processorDidChange(const base::Notification& notification);

    // --- Layout operations
    // adjustPresetsVisibility:withAnimated: and adjustAdjustersVisibility:withAnimated:
    void adjustPresetsVisibility(bool visible, bool animated);
    void adjustAdjustersVisibility(bool visible, bool animated);
    void adjustNavigationToolVisibility(bool visible);
    void adjustOptionToolVisibility(bool visible);
    void allToolVisibility(bool visible);

    // --- Overlays and modes
    void openImageShow(bool show);
    void startOnboarding();
    void startTransitToMode(unsigned mode);
    bool canShowImageHandler() const;

    // The window's touch bar (the UI layer's model; no desktop here shows one): made by the
    // touch bar controller for the current mode and dropped at the end of every transit, so
    // the next request shows the new mode's items.
    ui::TouchBarPtr makeTouchBar() override;
    std::shared_ptr<VXTouchBarController> touchBarController() const { return m_touchBarController; }
    void invalidateTouchBar() { setTouchBar(nullptr); }

    // Replaces what starts the first-run user-level chooser (whether it is due is the
    // document's onboardingAlreadyShown); without one the chooser is hosted over the canvas.
    static void setOnboardingStarter(std::function<void(VXMainViewController&)> starter);
    // The first-run chooser while it shows.
    std::shared_ptr<VXUserLevelViewController> userLevelController() const { return m_userLevelController; }
    // VXUserLevelViewControllerProtocol: the chooser is done and is let go.
    void finishedAdjustingUIForUserLevel() override;

private:
    void registerObservers();
    void registerHistoryObservers();
    std::shared_ptr<VXAppStateProtocol> appState() const;
    std::shared_ptr<ui::Window> window() const;
    bool isPluginMode() const;
    bool progressActive() const;
    void buildOptionContainer();
    void buildPreviewContainer();
    void buildNavigationToolContainer();
    void buildToolContainer();
    void buildPresetContainer();
    void fixToolContainerBottom();
    void postVisibility(const std::string& name);

    std::shared_ptr<VXContainer> m_optionContainer;
    std::shared_ptr<VXContainer> m_toolContainer;
    std::shared_ptr<VXContainer> m_previewContainer;
    std::shared_ptr<VXContainer> m_navigationToolContainer;
    std::shared_ptr<VXContainer> m_presetContainer;
    ui::LayoutConstraintPtr m_presetsBottom;
    ui::LayoutConstraintPtr m_adjustersRight;
    ui::LayoutConstraintPtr m_modeTop;
    ui::LayoutConstraintPtr m_navigationTrailing;
    ui::LayoutConstraintPtr m_toolBottom;

    std::shared_ptr<VXPreviewProtocol> m_previewHandler;
    std::shared_ptr<VXOptionSegmentProtocol> m_optionHandler;
    std::shared_ptr<VXToolbarProtocol> m_toolHandler;
    std::shared_ptr<VXPresetProtocol> m_presetHandler;
    std::shared_ptr<VXNavigationToolProtocol> m_navigationToolHandler;
    std::shared_ptr<VXOpenImageControllerProtocol> m_openImageHandler;
    std::shared_ptr<VXUserLevelViewController> m_userLevelController;
    std::shared_ptr<VXTouchBarController> m_touchBarController;
    uint64_t m_presetsPanelAnimating = 0;
    uint64_t m_adjustPanelAnimating = 0;
    // Owner key of the history observers, which follow the document's current manager.
    int m_historyObserverKey = 0;
};
