#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Controllers/AdditionalToolbar/VXPreviewAdditionalToolbar.h"
#include "Application/UserStories/Preview/Controllers/Compare/VXSplitCompareLabel.h"
#include "Service/Services/VXAppStateProtocol.h"

#include "Controls/TextField.h"
#include "LayoutConstraint.h"
#include "VXSLocalization.h"
#include "ViewAnimator.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSplitLineViewWidth = 10;
constexpr double kSplitLineWidth = 4;
constexpr double kLabelsHeight = 36;
constexpr double kLabelInset = 12;
// The toolbar strip's distance from the top of the view.
constexpr double kToolbarTop = 12;

// The controller's root view: it re-places the split line whenever its size changes.
class CompareRootView : public ui::View {
public:
    using ui::View::View;
    std::function<void()> onResize;
    void setFrame(ui::Rect frame) override
    {
        bool resized = frame.size != this->frame().size;
        ui::View::setFrame(frame);
        if (resized && onResize)
            onResize();
    }
};

} // namespace

VXSCompareViewController::VXSCompareViewController()
    : VXViewController(std::string("VXSCompareViewController"))
{
}

VXSCompareViewController::VXSCompareViewController(const std::shared_ptr<VXMainModelProtocol>& mainModel)
    : VXViewController(mainModel, std::string("VXSCompareViewController"))
{
}

void VXSCompareViewController::loadView()
{
    auto root = std::make_shared<CompareRootView>(ui::Rect(0, 0, 800, 600));
    auto fill = ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable;

    m_mainViewContainer = std::make_shared<ui::View>(root->bounds());
    m_mainViewContainer->setAutoresizingMask(fill);
    root->addSubview(m_mainViewContainer);

    // Starts at the left edge and ends at the split line, cutting the second canvas there.
    m_compareViewContainer = std::make_shared<ui::View>(ui::Rect(0, 0, root->bounds().width() / 2, root->bounds().height()));
    m_compareViewContainer->setIdentifier("compareViewContainer");
    root->addSubview(m_compareViewContainer);

    m_splitLineView = std::make_shared<VXSSplitLineView>(ui::Rect(0, 0, kSplitLineViewWidth, root->bounds().height()));
    m_splitLineView->setLineWidth(kSplitLineWidth);
    root->addSubview(m_splitLineView);

    m_beforeAfterLabelsContainer = std::make_shared<ui::View>(
        ui::Rect(0, root->bounds().height() - kLabelsHeight - kLabelInset, root->bounds().width(), kLabelsHeight));
    m_beforeAfterLabelsContainer->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
    // The captions: before over the left side (the unedited canvas), after over the right.
    m_beforeLabel = VXSplitCompareLabel::loadFromXibWithTitle(VXSLocalization::localizedStringForKey("Before", "Before"));
    m_beforeLabel->setFrameOrigin({ kLabelInset, kLabelsHeight - VXSplitCompareLabel::kHeight });
    m_beforeLabel->setIdentifier("Before");
    m_afterLabel = VXSplitCompareLabel::loadFromXibWithTitle(VXSLocalization::localizedStringForKey("After", "After"));
    m_afterLabel->setFrameOrigin({ root->bounds().width() - kLabelInset - m_afterLabel->frame().width(),
                                   kLabelsHeight - VXSplitCompareLabel::kHeight });
    m_afterLabel->setIdentifier("After");
    m_afterLabel->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    m_beforeAfterLabelsContainer->addSubview(m_beforeLabel);
    m_beforeAfterLabelsContainer->addSubview(m_afterLabel);
    root->addSubview(m_beforeAfterLabelsContainer);

    // The toolbar strip, centred at the top over both canvases (y runs up, so its top is
    // below the view's); it shows the split modes while compare is on.
    m_additionalToolbar = std::make_shared<VXPreviewAdditionalToolbar>();
    auto strip = m_additionalToolbar->view();
    root->addSubview(strip);
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addConstraint(ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::CenterX, ui::LayoutRelation::Equal,
                                                                 root, ui::LayoutAttribute::CenterX, 1, 0));
    root->addConstraint(ui::LayoutConstraint::constraintWithItem(strip, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal,
                                                                 root, ui::LayoutAttribute::Top, 1, -kToolbarTop));
    m_compareAdditionalToolbar = std::make_shared<VXCompareAdditionalToolbar>();

    std::weak_ptr<VXSCompareViewController> weak = std::dynamic_pointer_cast<VXSCompareViewController>(shared_from_this());
    root->onResize = [weak] {
        // The line keeps its place within the picture as the view changes size.
        if (auto self = weak.lock()) {
            self->updateSplitLineRange();
            self->updateSplitLinePositionConstraintAnimated(false);
        }
    };
    setView(root);
}

void VXSCompareViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    m_splitLineView->setDelegate(std::dynamic_pointer_cast<VXSCompareViewController>(shared_from_this()));
    m_compareAdditionalToolbar->delegate = std::dynamic_pointer_cast<VXSCompareViewController>(shared_from_this());
    commonInit();
}

void VXSCompareViewController::commonInit()
{
    for (const auto& v : { ui::ViewPtr(m_splitLineView), m_beforeAfterLabelsContainer, m_compareViewContainer }) {
        v->setHidden(true);
        v->setAlphaValue(0);
    }
    m_positionRange = PositionRange {};
    m_splitFactor = defaultSplitFactor;
    updateSplitLinePositionConstraintAnimated(false);
    m_beforeAfterLabelsVisible = true;
    updateSplitLineRange();
    m_compareMode = 0;
}

bool VXSCompareViewController::quickCompareEnabled() const
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    return state && state->quickCompareEnabled();
}

void VXSCompareViewController::setCompareMode(uint64_t mode)
{
    if (mode == m_compareMode)
        return;
    m_compareMode = mode;
    if (m_sideBySide)
        layoutSplit(false);
    showCompareToolbar(mode == 1);
    refreshViews();
}

void VXSCompareViewController::showCompareToolbar(bool shown)
{
    auto toolbar = m_compareAdditionalToolbar->view();
    if (shown == (toolbar->superview() != nullptr))
        return;
    if (shown) {
        m_additionalToolbar->showView(toolbar);
        // The split follows the button the user left pressed.
        m_compareAdditionalToolbar->viewWillAppear();
    } else {
        m_additionalToolbar->hide();
    }
}

void VXSCompareViewController::setSideBySide(bool sideBySide)
{
    if (sideBySide == m_sideBySide)
        return;
    m_sideBySide = sideBySide;
    layoutSplit(false);
}

void VXSCompareViewController::curtainModeDidClick(bool pushed)
{
    if (pushed)
        setSideBySide(false);
}

void VXSCompareViewController::verticalModeDidClick(bool pushed)
{
    if (pushed)
        setSideBySide(true);
}

void VXSCompareViewController::setBeforeAfterLabelsVisible(bool visible)
{
    if (visible == m_beforeAfterLabelsVisible)
        return;
    m_beforeAfterLabelsVisible = visible;
    validateCompareViewVisibility();
}

void VXSCompareViewController::setMainViewContentFrame(ui::Rect frame)
{
    if (frame == m_mainViewContentFrame)
        return;
    m_mainViewContentFrame = frame;
    updateSplitLineRange();
}

void VXSCompareViewController::setSplitFactor(double factor)
{
    if (factor == m_splitFactor)
        return;
    m_splitFactor = factor;
    updateSplitLinePositionConstraintAnimated(false);
}

void VXSCompareViewController::updateSplitLineRange()
{
    ui::Rect f = m_mainViewContentFrame == ui::Rect() ? view()->bounds() : m_mainViewContentFrame;
    double m = std::floor(f.width() * 0.05);
    double lw = std::floor(m_splitLineView->bounds().width());
    double location = std::max(0.0, f.x() + m + lw);
    double length = std::max(0.0, f.width() - 2 * m - lw);
    setPositionRange({ uint64_t(location), uint64_t(length) });
}

void VXSCompareViewController::setPositionRange(PositionRange range)
{
    if (range == m_positionRange)
        return;
    m_positionRange = range;
    ui::Rect b = view()->bounds();
    double cx = std::max(0.0, b.x() + b.width() * 0.5 + m_lineCenterOffset);
    uint64_t x = uint64_t(cx);
    if (x < range.location || x - range.location >= range.length)
        updateSplitLinePositionConstraintAnimated(true);
}

void VXSCompareViewController::updateSplitLinePositionConstraintAnimated(bool animated)
{
    ui::Rect v = view()->bounds();
    double span = double(uint64_t(std::min(std::max(0.0, v.width()), double(m_positionRange.length))));
    double x = double(m_positionRange.location) + std::floor(m_splitFactor * span);
    m_lineCenterOffset = x - std::floor(v.width() / 2);
    layoutSplit(animated);
}

void VXSCompareViewController::layoutSplit(bool animated)
{
    ui::Rect v = view()->bounds();
    if (m_sideBySide && m_compareMode == 1) {
        // Two halves of one width with the line between them; each canvas fits its half.
        const double w = m_splitLineView->frame().width();
        const double half = std::max(0.0, std::floor((v.width() - w) / 2));
        m_splitLineView->setFrame(ui::Rect(half, 0, v.width() - 2 * half, v.height()));
        m_compareViewContainer->setFrame(ui::Rect(0, 0, half, v.height()));
        if (auto compare = compareView())
            compare->setFrame(ui::Rect(0, 0, half, v.height()));
        m_mainViewContainer->setFrame(ui::Rect(v.width() - half, 0, half, v.height()));
        return;
    }
    if (m_mainViewContainer->frame() != v)
        m_mainViewContainer->setFrame(v);
    double cx = std::floor(v.width() / 2) + m_lineCenterOffset;
    double w = m_splitLineView->frame().width();
    ui::Rect lineFrame(cx - w / 2, 0, w, v.height());
    ui::Rect containerFrame(0, 0, std::max(0.0, cx), v.height());
    if (auto compare = compareView())
        compare->setFrame(ui::Rect(0, 0, v.width(), v.height()));
    if (animated) {
        m_splitLineView->animator().setFrame(lineFrame);
        m_compareViewContainer->animator().setFrame(containerFrame);
    } else {
        m_splitLineView->setFrame(lineFrame);
        m_compareViewContainer->setFrame(containerFrame);
    }
}

void VXSCompareViewController::updateScaleFactorWithSplitLinePosition(double x)
{
    double w = m_splitLineView->bounds().width();
    ui::Rect v = view()->bounds();
    double span = double(uint64_t(std::min(std::max(0.0, v.width()), double(m_positionRange.length))));
    if (span <= 0)
        return;
    double location = double(m_positionRange.location);
    double end = location + span;
    double moved = std::max(x + w, location) - w;
    setSplitFactor((std::min(end, moved) - location) / span);
}

void VXSCompareViewController::validateCompareViewVisibility()
{
    bool labelsShown = m_compareMode != 0 && m_beforeAfterLabelsVisible;
    if (m_compareMode == 1)
        m_compareViewContainer->setHidden(false);
    if (m_compareMode != 0)
        m_splitLineView->setHidden(false);
    if (labelsShown)
        m_beforeAfterLabelsContainer->setHidden(false);
    bool quick = quickCompareEnabled();
    std::weak_ptr<VXSCompareViewController> weak = std::dynamic_pointer_cast<VXSCompareViewController>(shared_from_this());
    ui::AnimationContext::runAnimationGroup(
        [&](ui::AnimationContext& context) {
            context.setTimingFunction(ui::TimingFunction::easeInEaseOut());
            m_splitLineView->animator().setAlphaValue(m_compareMode != 0 ? 1 : 0);
            m_beforeAfterLabelsContainer->animator().setAlphaValue(labelsShown ? 1 : 0);
            if (!quick)
                m_compareViewContainer->animator().setAlphaValue(m_compareMode == 1 ? 1 : 0);
        },
        [weak] {
            auto self = weak.lock();
            if (!self)
                return;
            for (const auto& v : { ui::ViewPtr(self->m_splitLineView), self->m_beforeAfterLabelsContainer, self->m_compareViewContainer })
                v->setHidden(v->alphaValue() == 0);
        });
}

void VXSCompareViewController::setMainView(const ui::ViewPtr& v)
{
    if (v == mainView())
        return;
    m_mainView = v;
    for (const auto& sub : std::vector<ui::ViewPtr>(m_mainViewContainer->subviews()))
        sub->removeFromSuperview();
    if (!v)
        return;
    v->setFrame(m_mainViewContainer->bounds());
    v->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_mainViewContainer->addSubview(v);
}

void VXSCompareViewController::setCompareView(const ui::ViewPtr& v)
{
    if (v == compareView())
        return;
    m_compareView = v;
    for (const auto& sub : std::vector<ui::ViewPtr>(m_compareViewContainer->subviews()))
        sub->removeFromSuperview();
    if (v) {
        // Left edge at the container's, right edge at the controller view's: the second
        // canvas has the main canvas's frame and is cut at the split line.
        v->setAutoresizingMask(0);
        v->setFrame(ui::Rect(0, 0, view()->bounds().width(), view()->bounds().height()));
        m_compareViewContainer->addSubview(v);
    }
    validateCompareViewVisibility();
}

void VXSCompareViewController::splitLineViewHandleMouseDown(VXSSplitLineView&, const ui::Event& event)
{
    if (event.clickCount() == 2)
        resetSplitFactor();
}

void VXSCompareViewController::splitLineViewHandleMouseDragged(VXSSplitLineView&, const ui::Event& event)
{
    ui::Point p = view()->convertPointFromView(event.locationInWindow(), nullptr);
    updateScaleFactorWithSplitLinePosition(p.x);
}
