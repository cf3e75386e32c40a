#pragma once

#include "Common/VXViewController.h"

#include "Color.h"
#include "NotificationCenter.h"

#include <memory>
#include <optional>
#include <vector>

class VXCurveView;
class VXEffectParameterProtocol;
class VXHistogramDocumentProtocol;
class VXHistogramView;
class VXImageEffectProtocol;
class VXToneCurve;

namespace ui {
class Control;
class SegmentedControl;
}

// The rounded dark plate behind the curve editor.
class VXCurveBackgroundView : public ui::View {
public:
    using ui::View::View;
    void draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context) override;
};

// The panel of the curves effect: a segmented control picks the RGB, red, green or blue
// curve (the effect's parameters 0 to 3), the curve editor edits it over a faint histogram
// of the picture, and the other curves show thinly behind it. Every edit is written at once
// to the parameter's optional data as the whole stored list; a change of the stored data
// from elsewhere (undo, presets, reset) shows again.
//
// The document reaches the panel through setDocument() (VXHistogramDocumentProtocol), the
// least it needs of it; the effect through setEffect().
class VXCurveEffectViewController : public VXViewController {
public:
    VXCurveEffectViewController();
    ~VXCurveEffectViewController() override;

    std::shared_ptr<VXHistogramDocumentProtocol> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<VXHistogramDocumentProtocol>& document);
    std::shared_ptr<VXImageEffectProtocol> effect() const { return m_effect; }
    void setEffect(const std::shared_ptr<VXImageEffectProtocol>& effect);
    ui::Size preferredContentSize() const { return { 293, 285 }; }

    // Outlets.
    std::weak_ptr<ui::SegmentedControl> segmentedControl;
    std::weak_ptr<VXCurveView> curveView;
    std::weak_ptr<VXHistogramView> histogramView;

    const std::vector<std::shared_ptr<VXToneCurve>>& curves() const { return m_curves; }
    long sourceCurveIndex() const { return m_sourceCurveIndex; }

    // The stored list of the parameter's optional data as a curve.
    static std::shared_ptr<VXToneCurve> createCurveWithParameter(const VXEffectParameterProtocol& parameter);
    void observeNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    void stopObservingNotificationsFromParameter(const std::shared_ptr<VXEffectParameterProtocol>& parameter);
    void parameteroptionalDataDidChange(const base::Notification& notification);

    void curveChanged(VXCurveView& sender);
    void curveSegmentedControlDidChangedValue(ui::Control& sender);
    void validateSourceCurve();
    // White, red, green and blue for the curves 0 to 3; nothing for others.
    static std::optional<gfx::Color> colorForCurveAtIndex(long index);
    void imageDidChange();
    void effectDidResetParams();

    void viewDidLoad() override;

private:
    static void registerInterface();
    long indexOfParameter(const base::ObjectPtr& parameter) const;

    std::weak_ptr<VXHistogramDocumentProtocol> m_document;
    std::shared_ptr<VXImageEffectProtocol> m_effect;
    std::vector<std::shared_ptr<VXToneCurve>> m_curves;
    long m_sourceCurveIndex = 0;
    // Observations of the document's thumbnail and of the effect's reset.
    base::ObservationToken m_thumbnailObservation;
    base::ObservationToken m_resetObservation;
};
