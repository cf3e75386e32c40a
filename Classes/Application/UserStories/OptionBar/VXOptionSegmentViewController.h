#pragma once

#include "Application/UserStories/Main/VXOptionSegmentProtocol.h"
#include "Common/VXViewController.h"
#include "Service/Services/VXInjectorService.h"

#include <memory>
#include <optional>
#include <typeindex>

class VXAppStateProtocol;
class VXBlurView;

// The option bar: the strip above the canvas where the current tool shows its controls.
// It holds no tool logic. At the post-enter step of every transit it asks the factory for
// the panel of the mode being entered, pins the panel's view into the strip and fades the
// strip in; at the next change check it fades the strip out and drops the panel, so every
// visit of a tool mode gets a new panel. Both fades hold the transit until they end.
//
// The panel contract: a tool panel is the host's alone (currentContainer); its Apply and
// Cancel only call onSubbarApplyOrCancel on the app state; a panel with a result observes
// the change check, takes a hold, applies or discards (closeWithApply) and releases the
// hold once its work is done; a panel whose apply fails calls transitCancel before its
// release, and the host then shows a fresh panel of the tool's mode (kVXForceShowSubbar).
class VXOptionSegmentViewController : public VXViewController, public virtual VXOptionSegmentProtocol {
public:
    VXOptionSegmentViewController();
    ~VXOptionSegmentViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;
    void viewDidLoad() override;

    // The tool panel on show, or null.
    std::shared_ptr<VXContainerProtocol> currentContainer() const { return m_currentContainer; }
    // The strip's background, made on first use.
    std::shared_ptr<VXBlurView> blurView();

    // The factory key of the mode's panel; nothing for a mode without one.
    static std::optional<std::type_index> protocolFromMode(unsigned mode);
    // A new panel of the mode for this host's document, or null for a mode without one.
    std::shared_ptr<VXContainerProtocol> containerFromMode(unsigned mode) const;

    // Post-enter and forced show: builds the panel of the app state's target mode and fades
    // it in.
    void show();
    // Change check: fades the panel out and drops it.
    void hide();

    // The factory table panels are made from (tests); null restores the application's.
    static void setFactoryTable(const VXInjectorService::Table* table);

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    void observeTransits();

    std::shared_ptr<VXContainerProtocol> m_currentContainer;
    std::shared_ptr<VXBlurView> m_blurView;
};
