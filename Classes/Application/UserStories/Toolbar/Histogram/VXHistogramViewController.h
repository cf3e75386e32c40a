#pragma once

#include "Common/VXViewController.h"
#include "VXHistogramDocumentProtocol.h"
#include "VXHistogramProtocol.h"
#include "VXNumbersBarView.h"

#include "NotificationCenter.h"

#include <memory>

class VXAbstractBackgroundView;
class VXAbstractButton;
class VXButton;
class VXHistogramView;

namespace ui {
class Control;
class TrackingArea;
}

// The histogram panel at the top of the side panel: the histogram of the document's
// processed thumbnail, the clipped-shadows and clipped-highlights switches (button, app
// state and engine kept in step) and the zone bar that shows while the pointer is over
// the histogram.
//
// The document reaches the panel through setDocument() (VXHistogramDocumentProtocol), the
// least the panel needs of it.
class VXImageProcessorProtocol;

class VXHistogramViewController : public VXViewController, public VXHistogramProtocol, public VXNumbersBarViewDelegate {
public:
    VXHistogramViewController();
    ~VXHistogramViewController() override;

    ui::ViewPtr contentView() override { return view(); }
    // Kept for the host; the panel tells it nothing.
    std::shared_ptr<VXHistogramOutProtocol> delegate() const override { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXHistogramOutProtocol>& delegate) override { m_delegate = delegate; }

    std::shared_ptr<VXHistogramDocumentProtocol> document() const { return m_document.lock(); }
    // Moves every observation to the new document, its app state and its processor.
    void setDocument(const std::shared_ptr<VXHistogramDocumentProtocol>& document);

    // Outlets.
    std::weak_ptr<VXHistogramView> histogramView;
    std::weak_ptr<VXNumbersBarView> numbersBarView;
    std::weak_ptr<VXAbstractBackgroundView> dimmingView;
    std::weak_ptr<VXButton> shadowsClipButton;
    std::weak_ptr<VXButton> highlightsClipButton;
    std::weak_ptr<VXAbstractButton> createLuminMaskButton;

    bool histogramEnabled() const { return m_histogramEnabled; }
    void setHistogramEnabled(bool enabled);
    void resetHistogram();

    void thumbnailDidChange();
    void toggleShadowsPeak(ui::Control& sender);
    void toggleHighlightsPeak(ui::Control& sender);
    void appStateClippedPixelsModeDidChange(const base::Notification& notification);
    void validateClippingButtons();
    void intensityLevelsChanged(ui::Control&) { }
    void btnCreateLuminMaskPressed(ui::Control&) { }

    void viewDidLoad() override;
    void mouseEntered(const ui::Event& event) override;
    void mouseExited(const ui::Event& event) override;
    void selectedCellCountDidChange(long count) override;

private:
    static void registerInterface();
    // Follows the document's current engine processor's clipping display.
    void observeProcessor();
    // Whether the histogram's window takes no pointer input because a sheet hangs from it or
    // another window runs modally (the save panel, an alert): the zone bar stays closed.
    bool windowIsBlocked() const;
    void windowDidResignKey(const base::Notification& notification);

    std::weak_ptr<VXHistogramDocumentProtocol> m_document;
    std::weak_ptr<VXImageProcessorProtocol> m_observedProcessor;
    std::weak_ptr<VXHistogramOutProtocol> m_delegate;
    bool m_histogramEnabled = true;
    std::shared_ptr<ui::TrackingArea> m_trackingArea;
};
