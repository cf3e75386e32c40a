#pragma once

#include "Application/UserStories/Toolbar/Picker/VXEffectSelectionController.h"
#include "VXToolbarProtocol.h"

#include "Application.h"
#include "Common/VXViewController.h"
#include "LayoutConstraint.h"
#include "NotificationCenter.h"

#include <functional>
#include <memory>
#include <string>

class VXContainer;
class VXHistogramProtocol;
class VXLayerListProtocol;
class VXAdjustListProtocol;

// Posted with the app state as object when the filter picker has been shown or dismissed;
// userInfo {"presented": bool}.
extern const std::string kVXEffectSelectionControllerStateChangedNotification;
// Posted by the main menu when it starts tracking (object: the main menu).
extern const std::string NSMenuDidBeginTrackingNotification;

// The right-hand column of a document window: the histogram panel, the layers list and the
// filter list of the active layer, stacked top to bottom and made through the factory. The
// histogram and the layers list show or collapse as the app state's flags say; the filter
// picker, attached to the window's content view, opens and closes on the app state's
// request and closes on outside clicks, main-menu tracking and full-screen changes.
class VXToolbarViewController : public VXViewController, public VXToolbarProtocol, public VXToolbarHeaderOutProtocol {
public:
    VXToolbarViewController();
    ~VXToolbarViewController() override;

    ui::ViewPtr contentView() override { return view(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }

    // Outlets.
    std::weak_ptr<ui::View> histogramContainer;
    std::weak_ptr<ui::View> layersContainer;
    std::weak_ptr<VXContainer> effectsListContainer;

    ui::LayoutConstraintPtr histogramBottomConstraint;
    ui::LayoutConstraintPtr layersBottomConstraint;
    ui::LayoutConstraintPtr layersCollapsingConstraint;
    std::shared_ptr<VXHistogramProtocol> histogram;
    std::shared_ptr<VXLayerListProtocol> layersList;
    std::shared_ptr<VXAdjustListProtocol> adjusterList;
    ui::LayoutConstraintPtr effectSelectionControllerTrailingConstraint;
    ui::Application::MonitorToken clickMonitor;

    // The picker is made on first use by this maker (a plain placeholder panel unless set).
    using PickerMaker = std::function<std::shared_ptr<VXEffectSelectionController>(VXToolbarViewController&)>;
    static void setPickerMaker(PickerMaker maker);
    std::shared_ptr<VXEffectSelectionController> effectSelectionController();

    void viewDidLoad() override;
    void viewDidAppear() override;
    void configEffectSelectionController();
    void configHistogram();
    void configLayers();
    void configEffectsList();
    void configNotification();
    void updateToolbarPanelsVisibility();
    void showEffectController(const base::Notification& notification);
    void showEffectController(bool status);
    void dismissEffectController();
    void enableMonitors();
    void disableMonitors();
    void validateHistogramLayersVisibilityAnimated(bool animated);
    void setHistogramVisible(bool visible, bool animated);
    void setLayersVisible(bool visible, bool animated);

    // What the click monitor does with a mouse-down while the picker is shown.
    struct ClickDecision {
        bool dismiss = false;
        bool deliver = true;
    };
    static ClickDecision decideClick(bool rightButton, int clickCount, bool insidePicker, bool pickerWindowIsKey);

private:
    ui::EventPtr monitorClick(const ui::EventPtr& event);

    std::shared_ptr<VXEffectSelectionController> m_effectSelectionController;
    bool m_pickerHasCatalogue = false;
    // Counts the layers list's show and hide requests: the end of a hide collapses the
    // container only when no later request came meanwhile (shared with those hides' ends).
    std::shared_ptr<uint64_t> m_layersVisibilityRequests = std::make_shared<uint64_t>(0);
};
