#pragma once

#include "Application/UserStories/OptionBar/VXEraseModeProtocol.h"
#include "Common/VXViewController.h"

#include <functional>
#include <memory>
#include <string>

class VXAbstractButton;
class VXAppStateProtocol;
class VXImageLayerProtocol;
class VXSolvaneSliderView;
namespace base {
class Notification;
}
namespace ui {
class Control;
}

// The erase tool's option bar panel: brush, eraser, lasso and move buttons, the brush
// diameter, Erase (fills the marked area on the working copy), Clear, Cancel and Apply.
// Apply fills what is still marked, then adds the filled picture to the document as a new
// layer above the active one, in one history step "Erase: Apply".
class VXEraseModeOptionSegment : public VXViewController, public virtual VXEraseModeProtocol {
public:
    VXEraseModeOptionSegment();
    ~VXEraseModeOptionSegment() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override
    {
        VXViewController::setMainModel(mainModel);
    }
    void loadView() override;
    void viewDidLoad() override;

    // --- Outlets
    std::weak_ptr<VXSolvaneSliderView> diametrSlider;
    std::weak_ptr<VXAbstractButton> brushButton;
    std::weak_ptr<VXAbstractButton> eraseButton;
    std::weak_ptr<VXAbstractButton> poligonButton;
    std::weak_ptr<VXAbstractButton> motionButton;
    std::weak_ptr<VXAbstractButton> fillButton;
    std::weak_ptr<VXAbstractButton> clearButton;
    std::weak_ptr<VXAbstractButton> cancelButton;
    std::weak_ptr<VXAbstractButton> applyButton;

    // --- Actions
    void brushButtonClick(ui::Control& sender);
    void eraseBrushButtonClick(ui::Control& sender);
    void poligonButtonClick(ui::Control& sender);
    void motionButtonClick(ui::Control& sender);
    void eraseButtonClick(ui::Control& sender);
    void clearButtonClick(ui::Control& sender);
    void doneButtonClick(ui::Control& sender);
    void cancelButtonClick(ui::Control& sender);

    // The slider's diameter x: the brush radius becomes x / 2, rounded half away from zero.
    void sliderDidChangeValue(double diameter);
    // Pushes the button of the current draw mode (the move button in the hand mode).
    void validateEraseMode();

    // Fills the marked area of the working copy (nothing when nothing is marked). With a
    // completion, it runs after a successful fill instead of ending the progress sheet.
    void applyEraseCompletion(std::function<void()> completion);

    void appTransitChangeCheck(const base::Notification& notification);
    void closeWithApply(bool apply);
    // Whether the working copy's edited layer has anything marked.
    bool hasMarkedArea() const;

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    void registerObservers();
    void clearMarkedArea();
    // The final close: hands the result to the document when applying.
    void completionWithApply(bool apply);
    // Tells the user why the tool could not go on; a running Apply returns to the tool.
    void reportFailure(const std::string& title, const std::string& message);
    // Adds the working copy's result layer to the document (one step "Erase: Apply");
    // false, with the reason, when its picture could not be handed over.
    bool addResultToDocument(const std::shared_ptr<VXImageLayerProtocol>& result, std::string& problem);

    bool m_holdingTransit = false;
};
