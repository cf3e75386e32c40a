#pragma once

#include "Application/UserStories/Gradient/VXRadialGradientControlView.h"

#include "ViewController.h"
#include "Value.h"

#include <memory>
#include <string>

class VXAbstractButton;
class VXAppStateProtocol;
class VXImageView;
class VXMainModelProtocol;
namespace ui {
class Control;
}

// Posted (object: the app state) when the focus area's Apply was pressed.
extern const std::string kVXFocusBlurEffectNeededHideNotification;

class VXFocusBlurAdditionalToolbarDelegate {
public:
    virtual ~VXFocusBlurAdditionalToolbarDelegate() = default;
    virtual void focusButtonDidClick(bool pushed) = 0;
    virtual void applyButtonDidClick(bool pushed) = 0;
};

// The focus area's small toolbar: a focus-area toggle and Apply. It pushes its toggle when
// it comes on screen and releases it when it goes, so the area shows exactly while the
// toolbar shows with the toggle pushed.
class VXFocusBlurAdditionalToolbar : public ui::ViewController {
public:
    VXFocusBlurAdditionalToolbar();
    void loadView() override;
    void viewWillAppear() override;
    void viewWillDisappear() override;

    std::weak_ptr<VXFocusBlurAdditionalToolbarDelegate> delegate;
    std::weak_ptr<VXAbstractButton> focusAreaButton;
    std::weak_ptr<VXAbstractButton> applyButton;

    void focusButtonDidClick(ui::Control& sender);
    void applyButtonDidClick(ui::Control& sender);
    // Sets the toggle and tells the delegate as a click would.
    void simulateFocusAreaButtonPushed(bool pushed);
    bool focusAreaOn() const { return m_focusAreaOn; }

private:
    // The toggle's state: the button itself lets go when the mouse is released.
    bool m_focusAreaOn = false;
};

// The focus area of the focus/blur effect: the radial control over the visible picture and
// the toolbar. Each change of the area goes to the app state as a dictionary of seven
// single-precision values.
class VXFocusBlurController : public base::Object, public VXFocusBlurAdditionalToolbarDelegate {
public:
    VXFocusBlurController() = default;

    std::weak_ptr<VXMainModelProtocol> mainModel;
    void configureWithImageView(const std::shared_ptr<VXImageView>& imageView, const ui::ViewPtr& rootView,
                                const ui::ViewPtr& toolbarContainer);
    // A dictionary of the area, or null for the default ellipse.
    void configureWithDictionary(const base::Value& dictionary);
    std::shared_ptr<VXFocusBlurAdditionalToolbar> focusBlurAdditionalToolbar();
    std::shared_ptr<VXRadialGradientControlView> radialGradientControlView();

    void focusButtonDidClick(bool pushed) override;
    void applyButtonDidClick(bool pushed) override;
    void show();
    void hide();
    // On the next turn of the main queue the control covers the canvas's visible picture.
    void updateRadialGradientViewFrame();
    // The area's values as they are announced.
    static base::Value areaDictionary(double tilt, double inner, double outer, double aspect, double x, double y,
                                      bool inverted);

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;

    std::weak_ptr<VXImageView> m_imageView;
    std::weak_ptr<ui::View> m_rootView;
    std::weak_ptr<ui::View> m_toolbarContainer;
    std::shared_ptr<VXRadialGradientControlView> m_control;
    std::shared_ptr<VXFocusBlurAdditionalToolbar> m_toolbar;
};
