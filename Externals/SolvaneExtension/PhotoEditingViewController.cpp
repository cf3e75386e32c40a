#include "PhotoEditingViewController.h"

#include "Application.h"
#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXMainProtocol.h"
#include "Application/UserStories/Main/VXTopbarProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Bundle.h"
#include "Common/QWCommon.h"
#include "Common/VXContainer.h"
#include "DispatchQueue.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXExportService.h"
#include "Service/Services/VXInjectorService.h"
#include "Service/Services/VXKeyEventService.h"
#include "VXExtensionContainerView.h"
#include "VXImageProcessorProtocol.h"
#include "VXSFileManager.h"
#include "VXSLocalization.h"
#include "VXServiceUtils.h"
#include "Window.h"

namespace {

std::string localized(const std::string& key)
{
    return VXSLocalization::localizedStringForKey(key);
}

// The application group both builds share: the services' container identifier and the
// bundle identifier without its extension suffix.
std::string sharedContainerIdentifier()
{
    std::string identifier = base::Bundle::main().bundleIdentifier();
    const std::string suffix = ".photoextension";
    for (auto at = identifier.find(suffix); at != std::string::npos; at = identifier.find(suffix))
        identifier.erase(at, suffix.size());
    return VXServiceUtils::containerIdentifier() + "." + identifier;
}

} // namespace

PhotoEditingViewController::PhotoEditingViewController()
{
    // The shared editor runs with the extension's differences (keys and the first mode).
    VXKeyEventService::setExtensionBuild(true);
}

PhotoEditingViewController::~PhotoEditingViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_denoiseTimer)
        base::RunLoop::main().cancel(m_denoiseTimer);
    dropContent();
}

std::shared_ptr<PhotoEditingViewController> PhotoEditingViewController::selfPtr()
{
    return std::static_pointer_cast<PhotoEditingViewController>(shared_from_this());
}

std::shared_ptr<PHAdjustmentData> PhotoEditingViewController::makeAdjustmentData()
{
    const std::string payload = kAdjustmentDataString;
    return std::make_shared<PHAdjustmentData>(base::Bundle::main().bundleIdentifier(), kAdjustmentFormatVersion,
                                              std::vector<uint8_t>(payload.begin(), payload.end()));
}

std::shared_ptr<VXExtensionContainerView> PhotoEditingViewController::containerView() const
{
    return std::dynamic_pointer_cast<VXExtensionContainerView>(const_cast<PhotoEditingViewController*>(this)->view());
}

// --- View

void PhotoEditingViewController::loadView()
{
    const double width = 1200, height = 780;
    auto root = std::make_shared<VXExtensionContainerView>(ui::Rect { 0, 0, width, height });
    auto top = std::make_shared<VXContainer>(ui::Rect { 0, height - kTopContainerHeight, width, kTopContainerHeight });
    top->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::MinYMargin);
    auto center = std::make_shared<VXContainer>(ui::Rect { 0, 0, width, height - kTopContainerHeight });
    center->setAutoresizingMask(ui::AutoresizingMask::WidthSizable | ui::AutoresizingMask::HeightSizable);
    root->addSubview(top);
    root->addSubview(center);
    m_topContainer = top;
    m_centerContainer = center;
    setView(root);
}

void PhotoEditingViewController::viewDidLoad()
{
    ui::ViewController::viewDidLoad();
    QWCommon::configureAnalytics();
    QWCommon::sendLoadImageGAEventWithAction("App Launched", "as Plugin - Photos");
    if (!VXSFileManager::configureWithContainerIdentifier(sharedContainerIdentifier()))
        VXLogWarning("the shared container directory could not be configured");
}

void PhotoEditingViewController::viewWillAppear()
{
    ui::ViewController::viewWillAppear();
    m_viewWillAppearDidHappen = true;
    if (m_input)
        presentContent();
}

// --- Host operations

void PhotoEditingViewController::startContentEditingWithInput(const std::shared_ptr<PHContentEditingInput>& input,
                                                              const gfx::Image&)
{
    m_input = input;
    if (m_viewWillAppearDidHappen)
        presentContent();
}

void PhotoEditingViewController::presentContent()
{
    std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
    base::RunLoop::main().post([weak] {
        if (auto me = weak.lock())
            me->presentContentNow();
    });
}

void PhotoEditingViewController::presentContentNow()
{
    if (!m_input)
        return;
    const std::string url = m_input->fullSizeImageURL();

    // 1. A photo under the minimum size is refused; a size that cannot be read passes.
    int width = 0, height = 0;
    if (auto source = gfx::ImageSource::createWithFile(url); source->status() == gfx::ImageSourceStatus::Complete) {
        width = source->properties().pixelWidth;
        height = source->properties().pixelHeight;
    }
    if ((width > 0 || height > 0) && (width < kMinimumImageSide || height < kMinimumImageSide)) {
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(QWCommon::messageTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
        alert->setInformativeText(QWCommon::informativeTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
        alert->addButtonWithTitle(localized("OK"));
        alert->runModal();
        if (auto app = ui::Application::shared())
            app->terminate();
        return;
    }

    // 2. to 5. The document, the first image load on leaving onboarding, the panels.
    ++m_presentCount;
    stopObservingTransit();
    dropContent();
    m_mainModel = VXInjectorService::makeInstanceByProtocol<VXMainModelProtocol>();
    if (!m_mainModel) {
        VXLogError("no document could be made for the photo");
        return;
    }
    if (auto state = m_mainModel->appState()) {
        m_observingTransit = true;
        std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
        base::NotificationCenter::defaultCenter().addObserver(this, kVXTransitPostEscapeNotification, state,
                                                              [weak](const base::Notification&) {
                                                                  if (auto me = weak.lock())
                                                                      me->appTransitPostEscape();
                                                              });
    }
    m_mainModel->setURL(url);
    configContainerWithModel(m_mainModel);
}

void PhotoEditingViewController::dropContent()
{
    // Panels first: their observations may hold the document, whose last release must not
    // happen while the notification centre drops them.
    for (auto* panel : { static_cast<VXContainerProtocol*>(m_topbarController.get()),
                         static_cast<VXContainerProtocol*>(m_mainController.get()) })
        if (panel)
            if (auto content = panel->contentView())
                content->removeFromSuperview();
    m_topbarController.reset();
    m_mainController.reset();
    m_contentLoaded = false;
    m_mainModel.reset();
}

void PhotoEditingViewController::configContainerWithModel(const std::shared_ptr<VXMainModelProtocol>& model)
{
    if (auto top = topContainer()) {
        m_topbarController = VXInjectorService::makeInstanceByProtocol<VXTopbarProtocol>(model);
        if (m_topbarController)
            top->addContentWithFitToSize(m_topbarController->contentView());
    }
    if (auto center = centerContainer()) {
        m_mainController = VXInjectorService::makeInstanceByProtocol<VXMainProtocol>(model);
        if (m_mainController)
            center->addContentWithFitToSize(m_mainController->contentView());
    }
    if (m_mainController)
        m_mainController->reload();
    if (auto root = containerView())
        root->setMainModel(model);
    if (auto window = view()->window())
        window->makeFirstResponder(std::dynamic_pointer_cast<ui::Responder>(m_mainController));
}

void PhotoEditingViewController::stopObservingTransit()
{
    if (!m_observingTransit)
        return;
    m_observingTransit = false;
    base::NotificationCenter::defaultCenter().removeObserver(this, kVXTransitPostEscapeNotification);
}

void PhotoEditingViewController::appTransitPostEscape()
{
    auto state = m_mainModel ? m_mainModel->appState() : nullptr;
    if (!state || state->isToMode(modeArray({ int32_t(kVXModeOnboarding) })))
        return;
    loadContent();
}

void PhotoEditingViewController::loadContent()
{
    // The image is loaded once, and the transit waits for it.
    stopObservingTransit();
    auto state = m_mainModel ? m_mainModel->appState() : nullptr;
    if (!state)
        return;
    state->transitRetain(VXTransitTag(__FILE__, __func__, __LINE__));
    std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
    base::RunLoop::main().post([weak] {
        auto me = weak.lock();
        if (!me || !me->m_mainModel)
            return;
        VXProgress::beginProgressForWindow(me->view()->window(), localized("Processing..."));
        if (me->m_input && QWCommon::isRawImage(me->m_input->fullSizeImageURL())) {
            me->m_denoiseTimer = base::RunLoop::main().scheduleAfter(kDenoiseProgressDelay, [weak] {
                if (auto c = weak.lock()) {
                    c->m_denoiseTimer = 0;
                    c->showDenoiseProgress();
                }
            });
        }
        me->m_mainModel->load([weak] {
            auto c = weak.lock();
            if (!c)
                return;
            if (c->m_denoiseTimer) {
                base::RunLoop::main().cancel(c->m_denoiseTimer);
                c->m_denoiseTimer = 0;
            }
            auto window = c->view()->window();
            VXProgress::endProgressForWindow(window);
            auto model = c->m_mainController ? c->m_mainController->mainModel() : c->m_mainModel;
            if (auto s = model ? model->appState() : nullptr) {
                s->setCurrentWindow(window);
                s->transitRelease(VXTransitTag(__FILE__, "loadContent", __LINE__));
            }
            c->m_contentLoaded = true;
            if (window)
                window->makeFirstResponder(std::dynamic_pointer_cast<ui::Responder>(c->m_mainController));
        });
    });
}

void PhotoEditingViewController::showDenoiseProgress()
{
    VXProgress::setTitle(localized("RAW Processing..."), view()->window());
}

// --- Finishing

void PhotoEditingViewController::finishContentEditingWithCompletionHandler(Completion completion)
{
    std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
    auto input = m_input;
    base::DispatchQueue::global()->async([weak, input, completion] {
        auto output = std::make_shared<PHContentEditingOutput>(input);
        output->setAdjustmentData(makeAdjustmentData());
        base::DispatchQueue::main()->async([weak, output, completion] {
            auto me = weak.lock();
            if (!me) {
                if (completion)
                    completion(nullptr);
                return;
            }
            me->renderOutput(output, completion);
        });
    });
}

void PhotoEditingViewController::renderOutput(const std::shared_ptr<PHContentEditingOutput>& output,
                                              Completion completion)
{
    auto document = std::dynamic_pointer_cast<VXDocument>(m_mainModel);
    auto processor = document ? document->imageProcessor() : nullptr;
    auto state = document ? document->appState() : nullptr;
    if (!processor || !state) {
        VXLogError("no photo is loaded; nothing can be rendered");
        finishWithImage({}, output, completion);
        return;
    }
    VXProgress::beginProgressForWindow(state->currentWindow(), localized("Processing..."));
    std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
    // Colour-space code 1 is sRGB. The engine's full-size render comes upright, turned by the
    // photo's orientation already, so it is written as it arrives.
    document->exportService()->generateImageForExportSilent(
        [weak, output, completion](const gfx::Image& image) {
            auto me = weak.lock();
            if (!me) {
                if (completion)
                    completion(nullptr);
                return;
            }
            me->finishWithImage(image, output, completion);
        },
        processor->imageSize(), 1, 16, true);
}

void PhotoEditingViewController::finishWithImage(const gfx::Image& image,
                                                 const std::shared_ptr<PHContentEditingOutput>& output,
                                                 const Completion& completion)
{
    // The host must never take adjustment data without the rendered file it describes:
    // without a written render the edit is reported as failed and the photo stays as it was.
    bool written = false;
    if (image.isEmpty()) {
        VXLogError("the edit could not be rendered for the host");
    } else if (output->renderedContentURL().empty()) {
        VXLogError("the host gave no place for the rendered photo");
    } else if (auto destination = gfx::ImageDestination::createWithFile(output->renderedContentURL(), gfx::ImageType::TIFF)) {
        gfx::ImageDestinationOptions options;
        options.bitsPerSample = 16;
        auto document = std::dynamic_pointer_cast<VXDocument>(m_mainModel);
        std::vector<uint8_t> profile = document ? document->exportService()->exportColorProfile() : std::vector<uint8_t>();
        options.iccProfile = profile.empty() ? VXExportService::profileForColorSpaceCode(1) : profile;
        destination->addImage(image, options);
        written = destination->finalize();
        if (!written)
            VXLogError("the rendered photo could not be written to ", output->renderedContentURL(), ": ",
                       destination->errorMessage());
    }

    std::weak_ptr<PhotoEditingViewController> weak = selfPtr();
    base::DispatchQueue::main()->async([weak] {
        auto me = weak.lock();
        auto state = me && me->m_mainModel ? me->m_mainModel->appState() : nullptr;
        if (state)
            VXProgress::endProgressForWindow(state->currentWindow());
    });
    if (completion)
        completion(written ? output : nullptr);
}
