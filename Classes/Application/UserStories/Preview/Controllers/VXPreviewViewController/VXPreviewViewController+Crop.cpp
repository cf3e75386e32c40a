// The canvas side of crop mode: entering and leaving it, the panel's changes reaching the
// crop frame, and the frames the user drags reaching the crop settings.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCropModeSettings.h"
#include "Service/Services/VXTransitHold.h"

bool VXPreviewViewController::enterCropMode(const std::shared_ptr<VXTransitHold>& hold)
{
    auto state = appState();
    if (!state)
        return false;
    m_imageView->setMode(VXImageView::ModeCrop);
    auto settings = state->cropModeSettings();
    if (auto description = m_imageView->cropDescription())
        settings->setCropDescription(description->copy());
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this, VXCropDescParamDidChangeNotification);
    center.addObserver(this, VXCropDescParamDidChangeNotification, settings,
                       [this](const base::Notification& n) { cropDescParamDidChange(n); });
    // Crop mode shows the uncropped picture with the user's edits: until that render is in,
    // the transit waits (the render's arrival releases the hold).
    if (m_uncroppedBackgroundReady || m_needToFinishTransitionToCrop || !m_workingProcessor || !hold)
        return false;
    m_needToFinishTransitionToCrop = true;
    m_cropEntryHold = hold;
    // A scheduled render comes by itself; otherwise one is asked for now (an answer still
    // on its way is superseded, so exactly one answer releases the hold).
    if (!m_updateNotCroppedBackgroundTimer || !m_updateNotCroppedBackgroundTimer->isValid())
        updateNotCroppedBackgroundTimerFunction();
    return true;
}

void VXPreviewViewController::leaveCropMode()
{
    auto state = appState();
    if (!state)
        return;
    m_needToFinishTransitionToCrop = false;
    if (auto hold = std::move(m_cropEntryHold))
        hold->release();
    m_imageView->setCropDescription(state->cropModeSettings()->cropDescription());
    base::NotificationCenter::defaultCenter().removeObserver(this, VXCropDescParamDidChangeNotification);
}

void VXPreviewViewController::cropDescParamDidChange(const base::Notification&)
{
    auto state = appState();
    auto description = state ? state->cropModeSettings()->cropDescription() : nullptr;
    if (description)
        m_imageView->setCropDescription(description->copy());
}

bool VXPreviewViewController::imageViewDidModifyCropDescription(VXImageView& view, const std::shared_ptr<VXNCropDescription>& description)
{
    auto state = appState();
    if (!isMainCanvas(view) || !state || !description)
        return false;
    // Only while the crop tool is open: the canvas's deferred report of a frame set from
    // the panel must not overwrite the crop that Cancel has just put back.
    if (state->currentMode() != kVXModeCrop)
        return false;
    auto settings = state->cropModeSettings();
    auto current = settings->cropDescription();
    if (current && current->isEqual(*description))
        return false;
    if (!VXCropModeSettings::isValidCropDescription(description))
        return false;
    settings->setCropDescription(description->copy());
    state->setNeedAlert(true);
    return true;
}
