// The canvas chrome: the image information panel over the canvas and the background
// colour behind the picture.

#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Preview/BackgroundColors/VXBackgroundColorSelectionMenu.h"
#include "Application/UserStories/Preview/Controllers/ImageInfo/VXImageInfoProtocol.h"
#include "Application/UserStories/Preview/Views/VXImageView.h"
#include "Common/VXContainer.h"
#include "Layer.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXInjectorService.h"
#include "VXCoreNotifications.h"

void VXPreviewViewController::setUpImageInfoPanel()
{
    if (!m_imageInfoController) {
        m_imageInfoController = VXInjectorService::makeInstanceByProtocol<VXImageInfoProtocol>(mainModel());
        if (m_imageInfoController)
            m_imageInfoContainer->addContentWithFitToSize(m_imageInfoController->contentView());
    }
    applySavedBackgroundColor();
    if (!m_chromeObservations.empty())
        return;
    // The panel follows the picture (configured, renamed, cropped, turned) of this document
    // only.
    auto& center = base::NotificationCenter::defaultCenter();
    auto refresh = [this](const base::Notification&) { updateImageInfo(); };
    if (auto state = appState())
        m_chromeObservations.push_back(center.addObserver(kVXPreviewConfigureOriginalImageNotification, state, refresh));
    if (auto document = documentObject())
        m_chromeObservations.push_back(center.addObserver(kVXMainModelOriginalImageNameDidChange, document, refresh));
    // The document's processor may come after the canvas: its announcements are told apart
    // by sender.
    for (const auto* name : { &kVXImageProcessorCropDescriptionDidChange, &kVXImageProcessorImageOrientationDidChange })
        m_chromeObservations.push_back(center.addObserver(*name, nullptr, [this](const base::Notification& n) {
            auto model = mainModel();
            auto processor = model ? model->imageProcessor() : nullptr;
            if (processor && n.object == std::dynamic_pointer_cast<base::Object>(processor))
                updateImageInfo();
        }));
}

void VXPreviewViewController::updateImageInfo()
{
    if (m_imageInfoController)
        m_imageInfoController->updateImageInfo();
}

void VXPreviewViewController::applySavedBackgroundColor()
{
    const int64_t index = VXBackgroundColors::savedSelectedColorIndex();
    if (auto state = appState())
        state->setSelectedBackgroundColorIdx(index);
    setCanvasBackgroundColor(VXBackgroundColors::itemAtIndex(index));
}

void VXPreviewViewController::setCanvasBackgroundColor(const std::shared_ptr<VXColorSelectionMenuItem>& item)
{
    // An entry without a colour leaves the canvases as they are.
    if (!item || !item->color())
        return;
    for (const auto& canvas : { m_imageView, m_compareImageView }) {
        if (!canvas)
            continue;
        canvas->setWantsLayer(true);
        canvas->layer()->setBackgroundColor(*item->color());
    }
}

void VXPreviewViewController::colorSelectionMenuDidSelectItem(VXColorSelectionMenuRepresentable&,
                                                              const std::shared_ptr<VXColorSelectionMenuItem>& item,
                                                              int64_t index)
{
    if (auto state = appState())
        state->setSelectedBackgroundColorIdx(index);
    setCanvasBackgroundColor(item);
}

void VXPreviewViewController::showBackgroundColorMenu(VXImageView& view, const ui::Event& event)
{
    auto self = std::dynamic_pointer_cast<VXPreviewViewController>(shared_from_this());
    m_backgroundMenu = VXBackgroundColorSelectionMenu::menuWithType(0, self);
    if (!m_backgroundMenu)
        return;
    auto state = appState();
    m_backgroundMenu->selectItemWithIndex(state ? state->selectedBackgroundColorIdx() : VXColorSelectionMenuRepresentable::kNotFound);
    auto sender = std::dynamic_pointer_cast<ui::View>(view.shared_from_this());
    auto shown = std::dynamic_pointer_cast<ui::Event>(std::const_pointer_cast<base::Object>(event.weak_from_this().lock()));
    if (!shown)
        shown = ui::Event::mouse(ui::EventType::RightMouseDown, event.locationInWindow(), view.window());
    m_backgroundMenu->show(sender, shown);
}
