#include "VXCurveEffectViewController.h"

#include "VXCurveView.h"
#include "VXToneCurve.h"

#include "Application/UserStories/Toolbar/Histogram/VXHistogramDocumentProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramView.h"

#include "Controls/SegmentedControl.h"
#include "VXSColor.h"
#include "VXSSegmentedControl.h"
#include "GraphicsContext.h"
#include "InterfaceBuilder.h"
#include "Path.h"
#include "VXCoreNotifications.h"
#include "VXImageEffectProtocol.h"
#include "VXSLocalization.h"

namespace {

const char* const kInterfaceName = "VXCurveEffectViewController";
const char* const kSegmentTitles[4] = { "RGB", "Red", "Green", "Blue" };

} // namespace

void VXCurveBackgroundView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    ui::View::draw(dirtyRect, context);
    const ui::Rect b = bounds();
    context.setFillColor(gfx::Color::fromCalibratedRGBA(36 / 255.0, 36 / 255.0, 36 / 255.0, 1));
    context.fillPath(gfx::Path::roundedRect({ 6, 6, b.size.width - 11, b.size.height - 26 }, 2, 2));
}

void VXCurveEffectViewController::registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        auto root = std::make_shared<ui::View>(ui::Rect(0, 0, 293, 285));
        auto segments = std::make_shared<VXSSegmentedControl>(ui::Rect(32, 256, 228, 22), 4);
        auto background = std::make_shared<VXCurveBackgroundView>(ui::Rect(27, 0, 240, 280));
        // The histogram fills the curve area of the editor placed at (32, 6).
        auto histogram = std::make_shared<VXHistogramView>(ui::Rect(32 + 7, 6 + 27, 220, 220));
        auto curve = std::make_shared<VXCurveView>(ui::Rect(32, 6, 228, 248));
        for (auto& view : std::vector<ui::ViewPtr> { background, histogram, curve, segments })
            root->addSubview(view);
        if (auto* panel = dynamic_cast<VXCurveEffectViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXCurveEffectViewController>(panel->shared_from_this());
            panel->segmentedControl = segments;
            panel->curveView = curve;
            panel->histogramView = histogram;
            curve->setTarget(self, &VXCurveEffectViewController::curveChanged);
            // Each channel's title in its own colour; the chosen one in the selection orange.
            static const char* const kTitleColors[4] = { "#afafaf", "#f13c3c", "#5fe948", "#58c1f8" };
            for (int i = 0; i < 4; ++i) {
                segments->setLabel(VXSLocalization::localizedStringForKey(kSegmentTitles[i], ""), i);
                if (auto color = VXSColor::vxColorWithCalibratedHEXString(kTitleColors[i]))
                    segments->setTextColor(*color, i);
            }
            segments->setSelectedTextColor(VXSColor::vxColorWithRed(255, 137, 24, 1));
            segments->setButtonDefaultColor(VXSColor::vxColorWithRed(58, 58, 58, 1), gfx::Color(0, 0, 0, 1), gfx::Color(0, 0, 0, 1));
            segments->setSelectedSegment(0);
            segments->setTarget(self, &VXCurveEffectViewController::curveSegmentedControlDidChangedValue);
        }
        return root;
    });
}

VXCurveEffectViewController::VXCurveEffectViewController()
    : VXViewController(kInterfaceName)
{
    registerInterface();
}

VXCurveEffectViewController::~VXCurveEffectViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXCurveEffectViewController::setDocument(const std::shared_ptr<VXHistogramDocumentProtocol>& document)
{
    if (document == m_document.lock())
        return;
    m_document = document;
    m_thumbnailObservation.remove();
    if (document && isViewLoaded()) {
        m_thumbnailObservation = base::NotificationCenter::defaultCenter().addObserver(
            VXHistogramDocumentProtocol::processedThumbnailDidChangeNotification(), document->notificationObject(),
            [this](const base::Notification&) { imageDidChange(); });
        imageDidChange();
    }
}

void VXCurveEffectViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect)
{
    if (effect == m_effect)
        return;
    if (m_effect)
        for (const auto& parameter : m_effect->parameters())
            stopObservingNotificationsFromParameter(parameter);
    m_effect = effect;
    m_resetObservation.remove();
    m_curves.clear();
    if (effect) {
        m_resetObservation = base::NotificationCenter::defaultCenter().addObserver(kVXEffectResetParams, effect,
            [this](const base::Notification&) { effectDidResetParams(); });
        for (const auto& parameter : effect->parameters()) {
            m_curves.push_back(createCurveWithParameter(*parameter));
            observeNotificationsFromParameter(parameter);
        }
    }
    validateSourceCurve();
}

std::shared_ptr<VXToneCurve> VXCurveEffectViewController::createCurveWithParameter(const VXEffectParameterProtocol& parameter)
{
    return VXToneCurve::curveWithStoredList(parameter.optionalData(), parameter.optionalDataType());
}

void VXCurveEffectViewController::observeNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    auto handler = [this](const base::Notification& n) { parameteroptionalDataDidChange(n); };
    center.addObserver(this, VXEffectPramaDidChangeOptionalData, parameter, handler);
    // A reset puts the default data back with its own announcement.
    center.addObserver(this, VXEffectParamResetNotification, parameter, handler);
}

void VXCurveEffectViewController::stopObservingNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter)
{
    if (!parameter)
        return;
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXEffectPramaDidChangeOptionalData, parameter);
    center.removeObserver(this, VXEffectParamResetNotification, parameter);
}

long VXCurveEffectViewController::indexOfParameter(const base::ObjectPtr& parameter) const
{
    if (!m_effect)
        return -1;
    const auto& parameters = m_effect->parameters();
    for (size_t i = 0; i < parameters.size(); ++i)
        if (parameters[i] == parameter)
            return static_cast<long>(i);
    return -1;
}

void VXCurveEffectViewController::parameteroptionalDataDidChange(const base::Notification& notification)
{
    const long index = indexOfParameter(notification.object);
    if (index < 0 || index >= static_cast<long>(m_curves.size()))
        return;
    m_curves[static_cast<size_t>(index)] = createCurveWithParameter(*m_effect->parameters()[static_cast<size_t>(index)]);
    validateSourceCurve();
}

void VXCurveEffectViewController::curveChanged(VXCurveView& sender)
{
    auto curve = sender.toneCurve();
    if (!curve || !m_effect || m_sourceCurveIndex < 0 || m_sourceCurveIndex >= static_cast<long>(m_curves.size()))
        return;
    curve->setIsEdited(true);
    m_curves[static_cast<size_t>(m_sourceCurveIndex)] = curve;
    m_effect->parameters()[static_cast<size_t>(m_sourceCurveIndex)]->setOptionalData(curve->storedList(),
                                                                                     VXToneCurve::kStoredListType);
}

void VXCurveEffectViewController::curveSegmentedControlDidChangedValue(ui::Control& sender)
{
    if (auto* segments = dynamic_cast<ui::SegmentedControl*>(&sender))
        m_sourceCurveIndex = segments->selectedSegment();
    validateSourceCurve();
}

void VXCurveEffectViewController::validateSourceCurve()
{
    auto curve = curveView.lock();
    if (!curve)
        return;
    const long count = static_cast<long>(m_curves.size());
    std::vector<std::shared_ptr<VXToneCurve>> others;
    std::vector<gfx::Color> colors;
    for (long i = 0; i < count; ++i) {
        if (i == m_sourceCurveIndex)
            continue;
        others.push_back(m_curves[static_cast<size_t>(i)]);
        colors.push_back(colorForCurveAtIndex(i).value_or(gfx::Color::whiteColor()));
    }
    curve->setAdditionalCurves(std::move(others));
    curve->setAdditionalCurvesColors(std::move(colors));
    curve->setToneCurve(m_sourceCurveIndex >= 0 && m_sourceCurveIndex < count ? m_curves[static_cast<size_t>(m_sourceCurveIndex)]
                                                                               : nullptr);
    curve->setCurveColor(colorForCurveAtIndex(m_sourceCurveIndex));
    if (auto histogram = histogramView.lock())
        histogram->setType(m_sourceCurveIndex >= 1 && m_sourceCurveIndex <= 3 ? static_cast<std::int8_t>(m_sourceCurveIndex)
                                                                               : static_cast<std::int8_t>(VXHistogramView::Luminance));
}

std::optional<gfx::Color> VXCurveEffectViewController::colorForCurveAtIndex(long index)
{
    switch (index) {
    case 0: return gfx::Color::whiteColor();
    case 1: return gfx::Color(1, 0, 0, 1);
    case 2: return gfx::Color(0, 1, 0, 1);
    case 3: return gfx::Color(0, 0, 1, 1);
    default: return std::nullopt;
    }
}

void VXCurveEffectViewController::imageDidChange()
{
    auto doc = document();
    if (auto histogram = histogramView.lock())
        histogram->setImage(doc ? doc->processedThumbnail() : nullptr);
}

void VXCurveEffectViewController::effectDidResetParams()
{
    if (auto segments = segmentedControl.lock())
        segments->setSelectedSegment(0);
    m_sourceCurveIndex = 0;
    validateSourceCurve();
}

void VXCurveEffectViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    validateSourceCurve();
    if (auto histogram = histogramView.lock()) {
        histogram->setCurveHistogram(true);
        histogram->setType(VXHistogramView::Luminance);
        histogram->setAlphaValue(0.5);
    }
    if (auto doc = document()) {
        imageDidChange();
        m_thumbnailObservation = base::NotificationCenter::defaultCenter().addObserver(
            VXHistogramDocumentProtocol::processedThumbnailDidChangeNotification(), doc->notificationObject(),
            [this](const base::Notification&) { imageDidChange(); });
    }
}
