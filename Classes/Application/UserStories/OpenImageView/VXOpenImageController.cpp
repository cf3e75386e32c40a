#include "Application/UserStories/OpenImageView/VXOpenImageController.h"

#include "Application.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Bundle.h"
#include "Color.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Controls/ImageView.h"
#include "Document/DocumentController.h"
#include "FileManager.h"
#include "Image.h"
#include "Log.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXLocalizedTextField.h"
#include "VXSLocalization.h"

namespace {

std::function<void()>& batchProcessingHandler()
{
    static std::function<void()> handler;
    return handler;
}

std::string formatVersion(const std::string& format, const std::string& shortVersion, const std::string& build)
{
    // The format has two %@ places: the short version, then the build.
    std::string out;
    const std::string* values[] = { &shortVersion, &build };
    int next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format.compare(i, 2, "%@") == 0 && next < 2) {
            out += *values[next++];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

std::shared_ptr<VXLocalizedTextField> makeLabel(ui::Rect frame)
{
    auto label = std::make_shared<VXLocalizedTextField>(frame);
    label->setEditable(false);
    label->setBezeled(false);
    label->setDrawsBackground(false);
    label->setTextColor(gfx::Color(0.55, 0.57, 0.62, 1.0));
    label->setAlignment(gfx::TextAlignment::Center);
    return label;
}

} // namespace

void VXOpenImageController::setBatchProcessingHandler(std::function<void()> handler)
{
    batchProcessingHandler() = std::move(handler);
}

VXOpenImageController::VXOpenImageController() = default;

VXOpenImageController::~VXOpenImageController()
{
    if (m_dragView)
        m_dragView->setDelegate(nullptr);
}

void VXOpenImageController::loadView()
{
    const double width = 760, height = 520;
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, width, height });
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1.0));

    // A centred block that keeps its size while the canvas grows.
    auto block = std::make_shared<ui::View>(ui::Rect { (width - 420) / 2, (height - 400) / 2, 420, 400 });
    block->setAutoresizingMask(ui::AutoresizingMask::MinXMargin | ui::AutoresizingMask::MaxXMargin
                               | ui::AutoresizingMask::MinYMargin | ui::AutoresizingMask::MaxYMargin);
    root->addSubview(block);

    m_dragView = std::make_shared<VXOpenDragView>(ui::Rect { 0, 190, 420, 210 });
    block->addSubview(m_dragView);
    auto art = std::make_shared<ui::ImageView>(ui::Rect { 162, 80, 96, 96 });
    art->setImage(gfx::Image::named("welcome_open_image", { 96, 96 }, 2.0));
    m_dragView->addSubview(art);
    auto hint = makeLabel({ 20, 200, 380, 22 });
    hint->setLocalizedStringValue("Drop an image here");
    block->addSubview(hint);

    auto self = std::static_pointer_cast<VXOpenImageController>(shared_from_this());
    m_openButton = std::make_shared<VXButton>(ui::Rect { 110, 146, 200, 30 },
                                              VXSLocalization::localizedStringForKey("Open Image..."));
    m_openButton->setTarget(self, &VXOpenImageController::loadDocument);
    block->addSubview(m_openButton);
    m_loadSampleImagesButton = std::make_shared<VXButton>(ui::Rect { 110, 110, 200, 30 },
                                                          VXSLocalization::localizedStringForKey("Open Sample Image"));
    m_loadSampleImagesButton->setTarget(self, &VXOpenImageController::loadSampleImages);
    block->addSubview(m_loadSampleImagesButton);
    m_batchProcessingButton = std::make_shared<VXButton>(ui::Rect { 110, 70, 200, 30 },
                                                         VXSLocalization::localizedStringForKey("Batch Processing..."));
    m_batchProcessingButton->setTarget(self, &VXOpenImageController::showBatchProcessing);
    block->addSubview(m_batchProcessingButton);

    m_versionLabel = makeLabel({ 0, 26, 420, 18 });
    block->addSubview(m_versionLabel);
    m_copyrightLabel = makeLabel({ 0, 4, 420, 18 });
    block->addSubview(m_copyrightLabel);
    setView(root);
}

void VXOpenImageController::viewDidLoad()
{
    const auto& bundle = base::Bundle::main();
    m_copyrightLabel->setLocalizedStringValue(bundle.objectForInfoDictionaryKey("NSHumanReadableCopyright").asString());
    std::string format = VXSLocalization::localizedStringForKey("version %@ (%@)");
    m_versionLabel->setStringValue(formatVersion(format,
                                                 bundle.objectForInfoDictionaryKey("CFBundleShortVersionString").asString(),
                                                 bundle.objectForInfoDictionaryKey("CFBundleVersion").asString()));
    m_dragView->setDelegate(this);
    m_dragView->awakeFromNib();
}

void VXOpenImageController::sendGAEventWithLabel(const std::string& label)
{
    if (!label.empty())
        QWCommon::sendLoadImageGAEventWithAction(std::string("Welcome Screen Selected"), label);
}

void VXOpenImageController::openFiles(const std::vector<std::string>& paths)
{
    auto app = ui::Application::shared();
    auto delegate = app ? app->delegate() : nullptr;
    if (delegate)
        delegate->applicationOpenFiles(*app, paths);
}

void VXOpenImageController::loadDocument(ui::Control& sender)
{
    sendGAEventWithLabel("Open Image...");
    if (auto controller = ui::DocumentController::shared())
        controller->openDocument(sender.shared_from_this());
}

void VXOpenImageController::loadSampleImages(ui::Control&)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && state->currentMode() == kVXModeTransit)
        return;
    sendGAEventWithLabel("Open Sample Image");
    const std::string folder = QWCommon::sampleImageFolderPath();
    std::vector<std::string> paths;
    for (const auto& name : base::FileManager::contentsOfDirectory(folder))
        paths.push_back(folder + "/" + name);
    openFiles(paths);
}

void VXOpenImageController::showBatchProcessing(ui::Control&)
{
    sendGAEventWithLabel("Batch Processing...");
    if (batchProcessingHandler())
        batchProcessingHandler()();
}

void VXOpenImageController::openDragViewDidReceiveURLs(VXOpenDragView&, const std::vector<std::string>& paths)
{
    openFiles(paths);
}
