#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/UserStories/Preview/Controllers/Compare/VXSCompareViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXBrushSettings.h"

#include "Window.h"

void VXPreviewViewController::configureCompareViewController()
{
    auto compareView = m_compareViewController->view();
    compareView->setFrame(m_compareContainer->bounds());
    compareView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    m_compareContainer->addSubview(compareView);
    m_compareViewController->setMainView(m_imageView);
    m_compareViewController->setCompareView(m_compareImageView);
}

void VXPreviewViewController::updateCompareViewImage()
{
    // A hidden compare canvas is not redrawn; switching compare on shows the waiting render.
    if (m_compareViewController->compareMode() == 1 || !m_comparePreviewImage)
        m_compareImageView->setPreviewImage(m_comparePreviewImage);
}

void VXPreviewViewController::compareDidClick(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    const auto& info = notification.userInfo;
    bool on = info.contains(kVXCompareFlagKey) && info[kVXCompareFlagKey].asBool(false);
    auto brush = state->brushSettings();
    if (on) {
        // The mask overlay would hide the comparison: off while comparing.
        if (brush->showMask()) {
            m_maskHiddenByCompare = true;
            brush->setShowMask(false);
            if (m_workingProcessor)
                m_workingProcessor->setShowMask(false);
        }
        if (state->currentMode() == kVXModeDenoise)
            m_compareViewController->setBeforeAfterLabelsVisible(false);
        m_compareViewController->setCompareMode(1);
    } else {
        m_compareViewController->setCompareMode(0);
        // The mask that compare hid comes back with its button state.
        if (m_maskHiddenByCompare || brush->showMask()) {
            if (m_maskHiddenByCompare)
                brush->setShowMask(true);
            if (m_workingProcessor)
                m_workingProcessor->setShowMask(true);
        }
        m_maskHiddenByCompare = false;
    }
    if (auto window = m_imageView->window())
        window->makeFirstResponder(m_imageView);
    updateCompareViewImage();
}

void VXPreviewViewController::quickCompareDidClick(const base::Notification& notification)
{
    const auto& info = notification.userInfo;
    bool on = info.contains(kVXCompareFlagKey) && info[kVXCompareFlagKey].asBool(false);
    m_imageView->setCompareVisible(on);
}

void VXPreviewViewController::validateSegmentMode(uint64_t mode)
{
    hideFocusToolbarIfShown();
    switch (mode) {
    case kVXModeBrush:
    case kVXModeMain:
    case kVXModeCloneAndStamp:
    case kVXModeTransform:
    case kVXModeErase:
    case kVXModeCrop:
    case kVXModeGradient:
    case kVXModeRadialGradient:
        m_compareViewController->setCompareMode(0);
        break;
    default:
        break;
    }
    validateGradientsMode(mode);
}
