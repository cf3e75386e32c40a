#include "VXTextureEffectViewController.h"

#include "VXToggleButton.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/EffectControls/VXContinuousParamViewController.h"
#include "Common/QWCommon.h"

#include "Controls/ProgressIndicator.h"
#include "FileManager.h"
#include "GraphicsContext.h"
#include "ImageIO/ImageSource.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "UserDefaults.h"
#include "VXCoreNotifications.h"
#include "VXHistoryManager.h"
#include "VXImageUtils.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include "FlippedView.h"

namespace {

const char* const kInterfaceName = "VXTextureEffectViewController";

std::shared_ptr<VXToggleButton> makeToggle(ui::Rect frame, const std::string& title)
{
    auto button = std::make_shared<VXToggleButton>(frame, VXSLocalization::localizedStringForKey(title));
    button->setBordered(false);
    button->setFramed(true);
    return button;
}

void registerInterface()
{
    if (ui::InterfaceBuilder::hasBuilder(kInterfaceName))
        return;
    ui::InterfaceBuilder::registerBuilder(kInterfaceName, [](base::Object& owner) -> base::ObjectPtr {
        const double w = 272;
        auto root = std::make_shared<ui::FlippedView>(ui::Rect(0, 0, w, 188));
        // The panel's content, inset from the row by the selection constraints.
        auto content = std::make_shared<ui::FlippedView>(ui::Rect(1, 0, w - 2, 188));
        root->addSubview(content);
        content->setTranslatesAutoresizingMaskIntoConstraints(false);
        auto leading = ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Leading, ui::LayoutRelation::Equal,
                                                                root, ui::LayoutAttribute::Leading, 1, 1);
        auto trailing = ui::LayoutConstraint::constraintWithItem(root, ui::LayoutAttribute::Trailing, ui::LayoutRelation::Equal,
                                                                 content, ui::LayoutAttribute::Trailing, 1, 1);
        auto top = ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Top, ui::LayoutRelation::Equal, root,
                                                            ui::LayoutAttribute::Top, 1, 0);
        auto bottom = ui::LayoutConstraint::constraintWithItem(content, ui::LayoutAttribute::Bottom, ui::LayoutRelation::Equal,
                                                               root, ui::LayoutAttribute::Bottom, 1, 0);
        root->addConstraints({ leading, trailing, top, bottom });

        const double cw = w - 2;
        auto thumbnail = std::make_shared<VXTextureThumbnailView>(ui::Rect(10, 8, 96, 96));
        thumbnail->setBackgroundColor(gfx::Color(0.11, 0.11, 0.12, 1));
        // The thumbnail itself is the choose button.
        auto choose = makeToggle(ui::Rect(10, 8, 96, 96), "Load Texture");
        choose->setFramed(false);
        auto spinner = std::make_shared<ui::ProgressIndicator>(ui::Rect(47, 45, 22, 22), ui::ProgressStyle::Spinning);
        spinner->setHidden(true);
        auto keep = makeToggle(ui::Rect(116, 10, cw - 126, 24), "Keep Aspect Ratio");
        auto flipH = makeToggle(ui::Rect(116, 44, cw - 126, 24), "Flip Horizontal");
        auto flipV = makeToggle(ui::Rect(116, 78, cw - 126, 24), "Flip Vertical");
        auto amount = std::make_shared<VXParamSliderView>(ui::Rect(0, 118, cw, 25));
        auto zoom = std::make_shared<VXParamSliderView>(ui::Rect(0, 148, cw, 25));
        for (auto& view : std::vector<ui::ViewPtr> { thumbnail, choose, spinner, keep, flipH, flipV, amount, zoom })
            content->addSubview(view);
        if (auto* panel = dynamic_cast<VXTextureEffectViewController*>(&owner)) {
            auto self = std::static_pointer_cast<VXTextureEffectViewController>(panel->shared_from_this());
            panel->selectionLeadingConstraint = leading;
            panel->selectionTrailingConstraint = trailing;
            panel->textureView = thumbnail;
            panel->chooseTextureButton = choose;
            panel->progress = spinner;
            panel->keepAspectRatioButton = keep;
            panel->flipHButton = flipH;
            panel->flipVButton = flipV;
            panel->amountSlider = amount;
            panel->zoomSlider = zoom;
            choose->setTarget(self, &VXTextureEffectViewController::onChooseTexture);
            keep->setTarget(self, &VXTextureEffectViewController::keepAspectRatioPressed);
            flipH->setTarget(self, &VXTextureEffectViewController::flipHPressed);
            flipV->setTarget(self, &VXTextureEffectViewController::flipVPressed);
        }
        return root;
    });
}

bool isPushed(const std::weak_ptr<VXButton>& button)
{
    auto b = button.lock();
    return b && b->isPushed();
}

} // namespace

// --- Thumbnail view

void VXTextureThumbnailView::setImage(const gfx::Image& image)
{
    m_image = image;
    setNeedsDisplay(true);
}

void VXTextureThumbnailView::draw(const ui::Rect& dirtyRect, gfx::GraphicsContext& context)
{
    VXAbstractBackgroundView::draw(dirtyRect, context);
    if (m_image.isEmpty())
        return;
    const ui::Rect b = bounds();
    const double iw = m_image.pixelWidth(), ih = m_image.pixelHeight();
    const double scale = std::min(b.width() / iw, b.height() / ih);
    const double w = iw * scale, h = ih * scale;
    context.drawImage(m_image, ui::Rect(b.x() + (b.width() - w) / 2, b.y() + (b.height() - h) / 2, w, h));
}

// --- Panel

VXTextureEffectViewController::VXTextureEffectViewController()
    : VXCustomEffectViewController(kInterfaceName)
{
    registerInterface();
}

VXTextureEffectViewController::~VXTextureEffectViewController()
{
    if (m_updateTextureOperation)
        m_updateTextureOperation->cancelled = true;
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXEffectParameterProtocol> VXTextureEffectViewController::parameter(const std::string& identifier) const
{
    auto found = m_parametersDictionary.find(identifier);
    return found == m_parametersDictionary.end() ? nullptr : found->second;
}

std::string VXTextureEffectViewController::loadTextureTitle() const
{
    return VXSLocalization::localizedStringForKey("Load Texture");
}

void VXTextureEffectViewController::setEffect(const std::shared_ptr<VXImageEffectProtocol>& newEffect)
{
    bool changed = newEffect != effect();
    VXCustomEffectViewController::setEffect(newEffect);
    if (changed && m_loaded)
        configureView();
}

void VXTextureEffectViewController::viewDidLoad()
{
    VXCustomEffectViewController::viewDidLoad();
    m_loaded = true;
    configureView();
    updateTextureImage();
}

void VXTextureEffectViewController::configureView()
{
    m_parametersDictionary.clear();
    if (auto e = effect())
        for (const auto& p : e->parameters())
            if (p)
                m_parametersDictionary[p->identifier()] = p;
    configureSlider(amountSlider.lock(), parameter("Amount"));
    configureSlider(zoomSlider.lock(), parameter("Zoom"));
    updateUI();
}

void VXTextureEffectViewController::configureSlider(const std::shared_ptr<VXParamSliderView>& slider,
                                                    const std::shared_ptr<VXEffectParameterProtocol>& p)
{
    if (!slider || !p)
        return;
    configureSliderRange(slider, p);
    slider->setSliderDidChangeValueBlock([p](double value) {
        if (std::isfinite(value))
            p->setValue(value);
    });
}

void VXTextureEffectViewController::updateUI()
{
    if (auto s = amountSlider.lock(); s && parameter("Amount"))
        s->setValue(parameter("Amount")->value());
    if (auto s = zoomSlider.lock(); s && parameter("Zoom"))
        s->setValue(parameter("Zoom")->value());
    auto push = [this](const std::weak_ptr<VXButton>& button, const std::string& identifier) {
        auto b = button.lock();
        auto p = parameter(identifier);
        if (b && p)
            b->setPushed(std::isfinite(p->value()) && long(std::trunc(p->value())) != 0);
    };
    push(keepAspectRatioButton, "KeepAspectRatio");
    push(flipHButton, "FlipH");
    push(flipVButton, "FlipV");
}

void VXTextureEffectViewController::setToggleValue(const std::string& identifier, ui::Control& sender)
{
    auto p = parameter(identifier);
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (p && button)
        p->setValue(button->isPushed() ? 10.0 : 0.0);
}

void VXTextureEffectViewController::keepAspectRatioPressed(ui::Control& sender) { setToggleValue("KeepAspectRatio", sender); }
void VXTextureEffectViewController::flipHPressed(ui::Control& sender) { setToggleValue("FlipH", sender); }
void VXTextureEffectViewController::flipVPressed(ui::Control& sender) { setToggleValue("FlipV", sender); }

void VXTextureEffectViewController::effectParameterDidChange(const base::Notification& notification)
{
    VXCustomEffectViewController::effectParameterDidChange(notification);
    updateUI();
    auto changed = notification.userInfo[kVXChangedParameterUserInfoKey].asObject<VXEffectParameterProtocol>();
    if (!changed)
        return;
    const std::string& id = changed->identifier();
    if (id == "Texture" || id == "KeepAspectRatio" || id == "FlipH" || id == "FlipV")
        updateTextureImage();
}

void VXTextureEffectViewController::effectDidResetParams(const base::Notification&)
{
    if (auto s = amountSlider.lock())
        s->setHideValueWhenDefault(true);
    if (auto s = zoomSlider.lock())
        s->setHideValueWhenDefault(true);
    updateUI();
    updateTextureImage();
}

// --- Choosing a texture

void VXTextureEffectViewController::onChooseTexture(ui::Control&)
{
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);
    const std::string stored = base::UserDefaults::standard().stringForKey(kTextureDirURLKey);
    if (!stored.empty()) {
        std::error_code error;
        std::filesystem::path start = stored;
        if (!std::filesystem::is_directory(start, error))
            start = start.parent_path();
        panel->setDirectory(start.string());
    }
    panel->setAllowedContentTypes(VXMainModelProtocol::allowedExtensionsForDocumentType(std::string("ImageType")));
    std::weak_ptr<VXTextureEffectViewController> weakSelf =
        std::static_pointer_cast<VXTextureEffectViewController>(shared_from_this());
    auto window = isViewLoaded() ? view()->window() : nullptr;
    auto done = [weakSelf, panel](int response) {
        auto self = weakSelf.lock();
        if (!self)
            return;
        std::string path = response == ui::ModalResponse::OK && !panel->urls().empty() ? panel->urls().front() : std::string();
        self->textureChosen(response, path);
    };
    if (window)
        panel->beginSheetModalForWindow(window, done);
    else
        done(panel->runModal());
}

void VXTextureEffectViewController::textureChosen(int response, const std::string& path)
{
    auto unpush = [this] {
        if (auto b = chooseTextureButton.lock())
            b->setPushed(false);
    };
    if (response != ui::ModalResponse::OK || path.empty()) {
        unpush();
        return;
    }
    auto model = mainModel();
    auto history = model ? model->historyManager() : nullptr;
    std::string cached = history ? history->cachedPathForTextureWithPath(path) : std::string();
    if (cached.empty() || !base::FileManager::fileExists(cached))
        cached = history ? history->updateCacheTextureWithPath(path) : std::string();
    if (cached.empty()) {
        VXLogWarning("texture ", path, " could not be copied into the texture cache; not used");
        unpush();
        return;
    }
    gfx::Size size = VXImageUtils::sizeForImageWithPath(path);
    if (!(size.width >= kMinimumTextureSide && size.height >= kMinimumTextureSide)) {
        std::weak_ptr<ui::Window> window = isViewLoaded() ? view()->window() : nullptr;
        base::DispatchQueue::main()->async([window] {
            auto alert = std::make_shared<ui::Alert>();
            alert->setMessageText(QWCommon::messageTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
            alert->setInformativeText(QWCommon::informativeTextForAlertType(QWCommon::kVXAlertTypeImageTooSmall));
            alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK", "Title for OK button"));
            alert->runModal();
        });
        unpush();
        return;
    }
    if (auto p = parameter("Texture"))
        p->setOptionalData(base::Value(path), kVXParameterOptionalDataTexture);
    if (!base::UserDefaults::standard().setObject(base::Value(path), kTextureDirURLKey))
        VXLogWarning("cannot remember the texture folder ", path);
    unpush();
}

// --- Thumbnail

void VXTextureEffectViewController::updateTextureImage()
{
    auto p = parameter("Texture");
    auto view = textureView.lock();
    if (!p || p->optionalDataType() != kVXParameterOptionalDataTexture || !p->optionalData().isString()
        || p->optionalData().asString().empty()) {
        if (view)
            view->setImage({});
        if (auto b = chooseTextureButton.lock(); b && m_progressRequestsCount == 0)
            b->setTitle(loadTextureTitle());
        return;
    }
    if (!view)
        return;
    const ui::Size frame = view->frame().size;
    if (frame.width <= 0 || frame.height <= 0)
        return;
    showProgress();
    std::string path = p->optionalData().asString();
    auto model = mainModel();
    if (auto history = model ? model->historyManager() : nullptr) {
        std::string cached = history->updateCacheTextureWithPath(path);
        if (!cached.empty())
            path = cached;
    }
    if (m_updateTextureOperation)
        m_updateTextureOperation->cancelled = true;
    auto operation = std::make_shared<Operation>();
    m_updateTextureOperation = operation;
    if (!m_updateTextureQueue)
        m_updateTextureQueue = base::DispatchQueue::createSerial("VXTextureEffectViewController.thumbnails");
    // The flips are read when the request is made, on the main thread.
    const bool flipH = isPushed(flipHButton), flipV = isPushed(flipVButton);
    const double side = std::max(frame.width, frame.height) * 2; // sharp on a two-pixel screen
    std::weak_ptr<VXTextureEffectViewController> weakSelf =
        std::static_pointer_cast<VXTextureEffectViewController>(shared_from_this());
    auto cache = m_cache;
    m_updateTextureQueue->async([operation, cache, path, flipH, flipV, side, weakSelf] {
        auto finish = [weakSelf](std::optional<gfx::Image> image, std::string madeFrom) {
            base::DispatchQueue::main()->async([weakSelf, image = std::move(image), madeFrom] {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                if (image) {
                    // Shown only while it is still the texture the parameter names.
                    auto p = self->parameter("Texture");
                    std::string current = p && p->optionalData().isString() ? p->optionalData().asString() : std::string();
                    auto model = self->mainModel();
                    auto history = model ? model->historyManager() : nullptr;
                    std::string cachedCurrent = history ? history->cachedPathForTextureWithPath(current) : std::string();
                    if (cachedCurrent.empty())
                        cachedCurrent = current;
                    if (cachedCurrent == madeFrom)
                        if (auto view = self->textureView.lock())
                            view->setImage(*image);
                }
                self->hideProgress();
            });
        };
        if (operation->cancelled) {
            finish(std::nullopt, {});
            return;
        }
        if (cache->lastPath != path || cache->preview.isEmpty()) {
            cache->reads++;
            gfx::Image preview;
            auto data = VXImageUtils::thumbnailJPEGFromImageAtPath(path, gfx::Size(side, side));
            if (!data.empty())
                preview = gfx::ImageSource::createWithData(std::move(data))->createImage();
            cache->preview = preview;
            cache->lastPath = path;
        }
        gfx::Image shown;
        if (!cache->preview.isEmpty()) {
            shown = cache->preview;
            if (flipH)
                shown = shown.flippedHorizontally();
            if (flipV)
                shown = shown.flippedVertically();
        }
        finish(shown, path);
    });
}

void VXTextureEffectViewController::showProgress()
{
    if (m_progressRequestsCount == 0) {
        if (auto b = chooseTextureButton.lock())
            b->setTitle("");
        if (auto spinner = progress.lock()) {
            spinner->setHidden(false);
            spinner->startAnimation();
        }
    }
    ++m_progressRequestsCount;
}

void VXTextureEffectViewController::hideProgress()
{
    if (m_progressRequestsCount < 1)
        return;
    if (--m_progressRequestsCount > 0)
        return;
    auto view = textureView.lock();
    if (auto b = chooseTextureButton.lock())
        b->setTitle(view && !view->image().isEmpty() ? std::string() : loadTextureTitle());
    if (auto spinner = progress.lock()) {
        spinner->stopAnimation();
        spinner->setHidden(true);
    }
}
