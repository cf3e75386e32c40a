// The erase tool on the canvas: while erase mode is open a lasso controller hosts its
// polygon overlay over the visible part of the picture, the canvas keeps the erase settings
// told where that part is on screen and in the picture, and what is marked to erase shows
// over the picture.

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Erase/VXEraseModeController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Settings/VXEraseSettings.h"
#include "Window.h"

void VXPreviewViewController::openEraseMode()
{
    closeEraseMode();
    auto model = mainModel();
    if (!model)
        return;
    m_eraseModeController = std::make_shared<VXEraseModeController>(model);
    m_eraseModeController->setContainer(m_imageViewsContainer);
    m_eraseModeController->startObserving();
    updateEraseRegion();
    m_eraseModeController->validatePolygonView();
}

void VXPreviewViewController::closeEraseMode()
{
    if (!m_eraseModeController)
        return;
    m_eraseModeController->hide();
    m_eraseModeController = nullptr;
}

void VXPreviewViewController::updateEraseRegion()
{
    auto state = appState();
    auto settings = state ? state->eraseSettings() : nullptr;
    if (!m_eraseModeController || !settings || !m_imageView || !m_imageViewsContainer)
        return;
    const ui::Rect visible = m_imageView->frameForImageVisiblePart();
    settings->setPolygonRect(m_imageView->convertRectToView(visible, m_imageViewsContainer.get()));
    settings->setVisibleRegion(m_imageView->croppedImageRegion());
    m_eraseModeController->updatePolygonFrame();
    // The lasso cursor follows the overlay's new frame.
    if (auto window = m_imageView->window())
        window->invalidateCursorRectsForView(m_imageView);
}

// The tool works on its own copy of the picture, whose edited layer's mask is the marked
// area. The copy shows that mask over its renders (tinted, as Show Mask does), so brush
// strokes and lassos show under the pointer as they are made; the document's own processor
// is never changed here, and the copy goes when the tool closes.
void VXPreviewViewController::showEraseMarksOf(const ProcessorRef& processor)
{
    auto state = appState();
    auto model = mainModel();
    if (!processor || !state || state->toMode() != kVXModeErase || !model || processor == model->imageProcessor())
        return;
    processor->setShowMask(true);
}
