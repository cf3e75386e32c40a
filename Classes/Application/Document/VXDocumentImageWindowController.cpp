#include "Application/Document/VXDocumentImageWindowController.h"

#include "Application/Document/VXDocument.h"
#include "Color.h"
#include "NotificationCenter.h"
#include "VXCoreNotifications.h"
#include "VXImageProcessorProtocol.h"
#include "View.h"

namespace {
constexpr double kDefaultWidth = 1100;
constexpr double kDefaultHeight = 750;
} // namespace

std::shared_ptr<VXDocumentImageWindowController>
VXDocumentImageWindowController::create(const std::shared_ptr<VXDocument>& document)
{
    auto controller = std::shared_ptr<VXDocumentImageWindowController>(new VXDocumentImageWindowController());
    auto window = std::make_shared<ui::Window>(ui::Rect { 0, 0, kDefaultWidth, kDefaultHeight });
    window->setBackgroundColor(gfx::Color(0.12, 0.12, 0.12, 1.0));
    window->setMinSize({ 400, 300 });
    auto imageView = std::make_shared<ui::ImageView>(ui::Rect { 0, 0, kDefaultWidth, kDefaultHeight });
    imageView->setImageScaling(ui::ImageScaling::ProportionallyUpOrDown);
    imageView->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    window->setContentView(imageView);
    window->center();
    controller->setWindow(window);
    controller->m_imageView = imageView;
    controller->m_owner = document;

    std::weak_ptr<VXDocumentImageWindowController> weak = controller;
    auto refresh = [weak](const base::Notification&) {
        if (auto c = weak.lock())
            c->refreshImage();
    };
    auto& center = base::NotificationCenter::defaultCenter();
    center.addObserver(controller.get(), kVXDocumentDidLoad, document, refresh);
    center.addObserver(controller.get(), kVXImageProcessorStateDidChange, nullptr,
                       [weak](const base::Notification& n) {
                           auto c = weak.lock();
                           auto doc = c ? c->m_owner.lock() : nullptr;
                           if (doc && n.object && n.object == doc->imageProcessor())
                               c->refreshImage();
                       });
    return controller;
}

VXDocumentImageWindowController::~VXDocumentImageWindowController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXDocumentImageWindowController::refreshImage()
{
    auto doc = m_owner.lock();
    auto processor = doc ? doc->imageProcessor() : nullptr;
    if (!processor)
        return;
    if (m_renderPending) {
        m_renderAgain = true;
        return;
    }
    m_renderPending = true;
    std::weak_ptr<VXDocumentImageWindowController> weak = self<VXDocumentImageWindowController>();
    processor->processLowResWithCompletionHandler([weak](auto image, auto, auto, auto, auto) {
        auto c = weak.lock();
        if (!c)
            return;
        c->m_renderPending = false;
        if (image && c->m_imageView)
            c->m_imageView->setImage(image->CGImage());
        if (c->m_renderAgain) {
            c->m_renderAgain = false;
            c->refreshImage();
        }
    });
}
