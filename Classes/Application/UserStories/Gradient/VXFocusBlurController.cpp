#include "Application/UserStories/Gradient/VXFocusBlurController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Common/VXButton.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "NotificationCenter.h"
#include "RunLoop.h"
#include "VXSLocalization.h"

const std::string kVXFocusBlurEffectNeededHideNotification = "kVXFocusBlurEffectNeededHideNotification";

namespace {

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

} // namespace

// --- Toolbar

VXFocusBlurAdditionalToolbar::VXFocusBlurAdditionalToolbar()
    : ui::ViewController(std::string())
{
}

void VXFocusBlurAdditionalToolbar::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 220, 36));
    auto self = std::static_pointer_cast<VXFocusBlurAdditionalToolbar>(shared_from_this());
    auto focus = std::make_shared<VXButton>(ui::Rect(8, 5, 110, 26), localized("Focus Area"));
    focus->setIdentifier("focusAreaButton");
    focus->setTarget(self, &VXFocusBlurAdditionalToolbar::focusButtonDidClick);
    root->addSubview(focus);
    focusAreaButton = focus;
    auto apply = std::make_shared<VXButton>(ui::Rect(126, 5, 86, 26), localized("Apply"));
    apply->setIdentifier("applyButton");
    apply->setTarget(self, &VXFocusBlurAdditionalToolbar::applyButtonDidClick);
    root->addSubview(apply);
    applyButton = apply;
    setView(root);
}

void VXFocusBlurAdditionalToolbar::viewWillAppear()
{
    simulateFocusAreaButtonPushed(true);
}

void VXFocusBlurAdditionalToolbar::viewWillDisappear()
{
    simulateFocusAreaButtonPushed(false);
}

void VXFocusBlurAdditionalToolbar::focusButtonDidClick(ui::Control&)
{
    // A click turns the toggle over.
    simulateFocusAreaButtonPushed(!m_focusAreaOn);
}

void VXFocusBlurAdditionalToolbar::applyButtonDidClick(ui::Control& sender)
{
    simulateFocusAreaButtonPushed(false);
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (auto d = delegate.lock())
        d->applyButtonDidClick(button && button->isPushed());
}

void VXFocusBlurAdditionalToolbar::simulateFocusAreaButtonPushed(bool pushed)
{
    loadViewIfNeeded();
    m_focusAreaOn = pushed;
    if (auto button = focusAreaButton.lock())
        button->setPushed(pushed);
    if (auto d = delegate.lock())
        d->focusButtonDidClick(pushed);
}

// --- The focus area

std::shared_ptr<VXAppStateProtocol> VXFocusBlurController::appState() const
{
    auto model = mainModel.lock();
    return model ? model->appState() : nullptr;
}

void VXFocusBlurController::configureWithImageView(const std::shared_ptr<VXImageView>& imageView, const ui::ViewPtr& rootView,
                                                   const ui::ViewPtr& toolbarContainer)
{
    m_imageView = imageView;
    m_rootView = rootView;
    m_toolbarContainer = toolbarContainer;
}

std::shared_ptr<VXRadialGradientControlView> VXFocusBlurController::radialGradientControlView()
{
    if (!m_control)
        m_control = VXRadialGradientControlView::make(ui::Rect());
    return m_control;
}

std::shared_ptr<VXFocusBlurAdditionalToolbar> VXFocusBlurController::focusBlurAdditionalToolbar()
{
    if (!m_toolbar) {
        m_toolbar = std::make_shared<VXFocusBlurAdditionalToolbar>();
        m_toolbar->delegate = std::static_pointer_cast<VXFocusBlurController>(shared_from_this());
    }
    return m_toolbar;
}

void VXFocusBlurController::configureWithDictionary(const base::Value& dictionary)
{
    radialGradientControlView()->configureWithDictionary(dictionary);
    m_control->setNeedsDisplay(true);
}

void VXFocusBlurController::focusButtonDidClick(bool pushed)
{
    pushed ? show() : hide();
}

void VXFocusBlurController::applyButtonDidClick(bool)
{
    base::NotificationCenter::defaultCenter().post(kVXFocusBlurEffectNeededHideNotification, appState());
}

base::Value VXFocusBlurController::areaDictionary(double tilt, double inner, double outer, double aspect, double x, double y,
                                                  bool inverted)
{
    auto single = [](double v) { return double(static_cast<float>(v)); };
    base::Value d = base::Value::Dictionary();
    d.set(kVXFocusBlurUserInfoTiltKey, single(tilt));
    d.set(kVXFocusBlurUserInfoInnerRadiusKey, single(inner));
    d.set(kVXFocusBlurUserInfoOuterRadiusKey, single(outer));
    d.set(kVXFocusBlurUserInfoAspectRatioKey, single(aspect));
    d.set(kVXFocusBlurUserInfoRelativeOriginXKey, single(x));
    d.set(kVXFocusBlurUserInfoRelativeOriginYKey, single(y));
    d.set(kVXFocusBlurUserInfoInvertedKey, inverted);
    return d;
}

void VXFocusBlurController::show()
{
    auto control = radialGradientControlView();
    std::weak_ptr<VXFocusBlurController> weak = std::static_pointer_cast<VXFocusBlurController>(shared_from_this());
    control->setCallback([weak](bool inverted, bool, bool, double tilt, double inner, double outer, double aspect, double x,
                                double y) {
        auto self = weak.lock();
        auto state = self ? self->appState() : nullptr;
        if (state)
            state->focusAreaDidChange(areaDictionary(tilt, inner, outer, aspect, x, y, inverted));
    });
    auto root = m_rootView.lock();
    if (!root)
        return;
    if (control->superview() != root) {
        control->removeFromSuperview();
        root->addSubview(control, ui::View::Place::Below, m_toolbarContainer.lock());
    }
    updateRadialGradientViewFrame();
}

void VXFocusBlurController::hide()
{
    if (m_control)
        m_control->removeFromSuperview();
}

void VXFocusBlurController::updateRadialGradientViewFrame()
{
    // After the views' pending layout.
    std::weak_ptr<VXFocusBlurController> weak = std::static_pointer_cast<VXFocusBlurController>(shared_from_this());
    base::RunLoop::main().post([weak] {
        auto self = weak.lock();
        auto view = self ? self->m_imageView.lock() : nullptr;
        auto root = self ? self->m_rootView.lock() : nullptr;
        if (self && view && root && self->m_control) {
            self->m_control->setFrame(view->convertRectToView(view->frameForImageVisiblePart(), root.get()));
            self->m_control->setNeedsDisplay(true);
        }
    });
}
