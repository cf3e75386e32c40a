#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXPipetSettings.h"
#include "Service/Settings/VXVignetteSettings.h"

#include "Application.h"
#include "Window.h"

#include <cmath>

namespace {

// A screen point on the device pixel grid, then in the view's coordinates.
ui::Point viewPointForScreenPoint(const ui::View& view, ui::Point screen)
{
    auto window = view.window();
    if (!window)
        return screen;
    const double s = window->backingScaleFactor() > 0 ? window->backingScaleFactor() : 1.0;
    ui::Point snapped { std::floor(screen.x * s) / s, std::floor(screen.y * s) / s };
    ui::Point inWindow = window->convertRectFromScreen(ui::Rect(snapped, ui::Size {})).origin;
    return view.convertPointFromView(inWindow, nullptr);
}

} // namespace

void VXPreviewViewController::imageViewDidChangePipetMode(VXImageView& view, bool showLens)
{
    if (!isMainCanvas(view))
        return;
    if (!showLens) {
        if (m_pipetLensController)
            m_pipetLensController->hideLens();
        m_pipetLensController.reset();
        return;
    }
    // One lens at a time: a new one replaces (and closes) the old.
    if (auto state = appState())
        state->setGradientEffectForShownOrientationControl(nullptr);
    if (m_pipetLensController)
        m_pipetLensController->hideLens();
    auto self = std::dynamic_pointer_cast<VXPipetLensControllerDelegate>(shared_from_this());
    m_pipetLensController = VXPipetLensController::create(self);
    m_pipetLensController->showLens();
}

void VXPreviewViewController::imageViewDidPipetClickAtPoint(VXImageView&, ui::Point point)
{
    auto state = appState();
    auto pipet = state ? state->pipetSettings() : nullptr;
    if (!pipet)
        return;
    pipet->setHotSpot(point);
    pipet->setEffect(nullptr);
}

// The vignette's centre picked on the canvas: across the cropped picture when the vignette
// follows the crop, across the whole picture when it ignores it.
void VXPreviewViewController::imageViewDidVignetteClickWithPostCropOffset(VXImageView& view, ui::Point postCrop, ui::Point preCrop)
{
    auto state = appState();
    auto settings = state ? state->vignetteSettings() : nullptr;
    if (!isMainCanvas(view) || !settings || state->currentMode() != kVXModeVignetteCenter)
        return;
    const std::int64_t cropMode = settings->cropMode();
    if (cropMode == 0)
        settings->setOffset({ postCrop.x, postCrop.y });
    else if (cropMode == 10)
        settings->setOffset({ preCrop.x, preCrop.y });
}

gfx::Image VXPreviewViewController::lensImageForPoint(ui::Point screenPoint, ui::Size sampleSize)
{
    auto key = ui::Application::shared()->keyWindow();
    if (!isViewLoaded() || !m_imageView || !key || key != view()->window())
        return {};
    return m_imageView->lensImageForPoint(viewPointForScreenPoint(*m_imageView, screenPoint), sampleSize);
}

void VXPreviewViewController::getColorForPoint(ui::Point screenPoint, float& red, float& green, float& blue)
{
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    if (!processor || !m_imageView)
        return;
    ui::Point inImage = m_imageView->transformPointToImageCoordinateSystem(viewPointForScreenPoint(*m_imageView, screenPoint));
    if (!std::isfinite(inImage.x) || !std::isfinite(inImage.y) || std::abs(inImage.x) > 1e9 || std::abs(inImage.y) > 1e9)
        return;
    int r = 0, g = 0, b = 0;
    if (!processor->getPixelFromOriginalImageX(int(inImage.x), int(inImage.y), r, g, b))
        return;
    red = float(r) / 255.0f;
    green = float(g) / 255.0f;
    blue = float(b) / 255.0f;
}
