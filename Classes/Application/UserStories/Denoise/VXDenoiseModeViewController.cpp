#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXTouchBarController.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Bundle.h"
#include "Common/QWCommon.h"
#include "Common/VXTemporaryPicture.h"
#include "Image.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "NotificationCenter.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXDenoiseSettings.h"
#include "UUID.h"
#include "VXAbstractButton.h"
#include "VXCoreNotifications.h"
#include "VXEffectParameterProtocol.h"
#include "VXExifInfo.h"
#include "VXHistoryManager.h"
#include "VXImageEffectProtocol.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"
#include "VXKavoProcessor.h"
#include "VXNCropDescription.h"
#include "VXQSuperMenu.h"
#include "VXSLocalization.h"
#include "VXSSliderView.h"
#include "VXSuperMenuItemSettings.h"
#include "VXSuperMenuSettings.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#define VX_TAG VXTransitTag(__FILE__, __func__, __LINE__)

const std::string kVXDenoisePresetChangedNotification = "kVXDenoisePresetChangedNotification";

namespace {

base::ObjectPtr asObject(const std::shared_ptr<VXMainModelProtocol>& model)
{
    return std::dynamic_pointer_cast<base::Object>(model);
}

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key, key); }

std::string replacePlaceholders(std::string format, std::initializer_list<std::string> arguments)
{
    size_t from = 0;
    for (const auto& argument : arguments) {
        const size_t at = format.find("%@", from);
        if (at == std::string::npos)
            break;
        format.replace(at, 2, argument);
        from = at + argument.size();
    }
    return format;
}

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

int64_t integerOf(const base::Value& info, const char* key)
{
    const base::Value& v = info[key];
    return v.isNumber() ? v.asInt() : 0;
}

// The rendered picture as a TIFF in a private temporary folder of its own.
using TemporaryPicture = VXTemporaryPicture;
TemporaryPicture writeTemporaryTIFF(const gfx::Image& image, const std::vector<uint8_t>& profile, std::string& error)
{
    return VXTemporaryPicture::writeTIFF(image, "solvane-denoise", base::UUID::create().string(), error, profile);
}

} // namespace

// --- Presets

VXDenoisePreset::VXDenoisePreset(const base::Value& info)
{
    if (!info.isDictionary())
        return;
    if (info["Name"].isString())
        name = info["Name"].asString();
    if (info["identifier"].isString())
        identifier = info["identifier"].asString();
    iSOMinValue = integerOf(info, "ISOMinValue");
    iSOMaxValue = integerOf(info, "ISOMaxValue");
    iSOAppleMinValue = integerOf(info, "ISOAppleMinValue");
    iSOAppleMaxValue = integerOf(info, "ISOAppleMaxValue");
    discreteValue = integerOf(info, "discreteValue");
    if (info["Effects"].isArray())
        effectsInfo = info["Effects"];
}

std::vector<std::shared_ptr<VXDenoisePreset>> VXDenoiseModeViewController::strengthPresetsFromFile(const std::string& path)
{
    std::vector<std::shared_ptr<VXDenoisePreset>> presets;
    if (path.empty())
        return presets;
    std::string error;
    auto list = base::PropertyList::fromFile(path, &error);
    if (!list || !list->isArray()) {
        VXLogWarning("denoise presets unreadable: ", error);
        return presets;
    }
    for (const auto& row : list->asArray())
        if (row.isDictionary())
            presets.push_back(std::make_shared<VXDenoisePreset>(row));
    return presets;
}

std::vector<std::shared_ptr<VXDenoisePreset>> VXDenoiseModeViewController::allStrengthPresets()
{
    return strengthPresetsFromFile(base::Bundle::main().pathForResource("BundleDenoisePresetInfo", "plist"));
}

// --- Panel

VXDenoiseModeViewController::VXDenoiseModeViewController() = default;

VXDenoiseModeViewController::~VXDenoiseModeViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<VXAppStateProtocol> VXDenoiseModeViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

const std::vector<std::shared_ptr<VXDenoisePreset>>& VXDenoiseModeViewController::strengthPresets()
{
    if (!m_presetsLoaded) {
        m_presets = allStrengthPresets();
        m_presetsLoaded = true;
    }
    return m_presets;
}

void VXDenoiseModeViewController::setStrengthPresets(std::vector<std::shared_ptr<VXDenoisePreset>> presets)
{
    m_presets = std::move(presets);
    m_presetsLoaded = true;
}

// The strip, left to right: the strength menu's button, the amount slider; Cancel (also
// Escape) and Apply at the right end.
void VXDenoiseModeViewController::loadView()
{
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 1000, 40 });
    root->setAutoresizingMask(ui::AutoresizingMask::WidthSizable);
    auto strength = std::make_shared<VXAbstractButton>(ui::Rect { 12, 8, 140, 24 });
    auto slider = std::make_shared<VXSSliderView>(ui::Rect { 170, 8, 300, 24 }, 0, 100, 100);
    slider->setTitle(localized("Amount"));
    auto cancel = std::make_shared<VXAbstractButton>(ui::Rect { 804, 8, 88, 24 }, localized("Cancel"));
    cancel->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    cancel->setKeyEquivalent("\x1b");
    auto done = std::make_shared<VXAbstractButton>(ui::Rect { 900, 8, 88, 24 }, localized("Apply"));
    done->setAutoresizingMask(ui::AutoresizingMask::MinXMargin);
    root->addSubview(strength);
    root->addSubview(slider);
    root->addSubview(cancel);
    root->addSubview(done);
    btnStrenthPresets = strength;
    sliderView = slider;
    btnCancel = cancel;
    btnDone = done;
    std::weak_ptr<VXDenoiseModeViewController> weak = self<VXDenoiseModeViewController>();
    strength->onAction = [weak](ui::Control& sender) {
        if (auto panel = weak.lock())
            panel->btnStrengthPressed(sender);
    };
    done->onAction = [weak](ui::Control& sender) {
        if (auto panel = weak.lock())
            panel->btnDonePressed(sender);
    };
    cancel->onAction = [weak](ui::Control& sender) {
        if (auto panel = weak.lock())
            panel->cancelButtonClick(sender);
    };
    slider->onAction = [weak](ui::Control& sender) {
        auto panel = weak.lock();
        auto view = dynamic_cast<VXSSliderView*>(&sender);
        if (panel && view)
            panel->sliderDidChangeValue(view->slider()->doubleValue());
    };
    setView(root);
}

void VXDenoiseModeViewController::viewDidLoad()
{
    VXViewController::viewDidLoad();
    registerObservers();
    if (auto button = btnStrenthPresets.lock())
        button->setTitle(m_selected ? m_selected->name : std::string());
    auto state = appState();
    if (state)
        state->setNeedAlert(true);
    // A preset chosen while the panel loads is the tool's starting point, not a step.
    auto model = mainModel();
    auto history = model ? model->historyManager() : nullptr;
    if (history)
        history->setDisableHistoryRegistration(true);
    tune();
    if (history) {
        // Undo of the first choice comes back to that preset.
        history->takeChangesIntoFirstStep();
        history->setDisableHistoryRegistration(false);
    }
    refresh();
}

void VXDenoiseModeViewController::registerObservers()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    auto model = mainModel();
    if (!state || !model)
        return;
    std::weak_ptr<VXDenoiseModeViewController> weak = self<VXDenoiseModeViewController>();
    center.addObserver(this, kVXTransitChangeCheckNotification, state, [weak](const base::Notification& n) {
        if (auto panel = weak.lock())
            panel->appTransitChangeCheck(n);
    });
    auto tuneLater = [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->tune();
    };
    center.addObserver(this, VXAdjustPanelDidChangeVisibilityNotification, asObject(model), tuneLater);
    center.addObserver(this, VXPresetsPanelDidChangeVisibilityNotification, asObject(model), tuneLater);
    center.addObserver(this, kVXAnimatingStatusDidChange, state, tuneLater);
    // The touch bar's strength scrubber and Apply do what the menu and the panel's Apply do.
    center.addObserver(this, kVXTouchBarDenoisePresetSelectedNotification, state, [weak](const base::Notification& n) {
        auto panel = weak.lock();
        const base::Value& index = n.userInfo["index"];
        if (!panel || !index.isNumber() || index.asInt() < 0)
            return;
        const auto& presets = panel->strengthPresets();
        if (uint64_t(index.asInt()) < presets.size())
            panel->applyStrengthPreset(presets[size_t(index.asInt())]);
    });
    center.addObserver(this, kVXTouchBarDenoiseApplyNotification, state, [weak](const base::Notification&) {
        auto panel = weak.lock();
        if (auto done = panel ? panel->btnDone.lock() : nullptr)
            panel->btnDonePressed(*done);
    });
    auto refreshLater = [weak](const base::Notification&) {
        if (auto panel = weak.lock())
            panel->refresh();
    };
    auto settings = state->denoiseSettings();
    if (settings && settings->denoiseLayer())
        center.addObserver(this, kVXImageLayerAmountDidChange, settings->denoiseLayer(), refreshLater);
    if (auto parameter = settings ? settings->denoiseEffectParameter() : nullptr)
        if (auto parent = parameter->parent())
            center.addObserver(this, VXEffectListDidChangeSublayersNotification, parent, refreshLater);
    if (auto history = model->historyManager())
        center.addObserver(this, VXHistoryCurrentLevelDidChangeNotification, history, refreshLater);
}

std::shared_ptr<VXDenoisePreset> VXDenoiseModeViewController::strengthPresetForCurrentISO()
{
    const auto& presets = strengthPresets();
    if (presets.empty())
        return nullptr;
    auto model = mainModel();
    auto processor = model ? model->imageProcessor() : nullptr;
    auto exif = processor ? processor->exifInfo() : nullptr;
    const double iso = exif ? exif->isoSpeed : 0;
    const bool apple = exif && lowercased(exif->cameraMake).rfind("apple", 0) == 0;
    for (const auto& preset : presets) {
        const int64_t lo = apple ? preset->iSOAppleMinValue : preset->iSOMinValue;
        const int64_t hi = apple ? preset->iSOAppleMaxValue : preset->iSOMaxValue;
        if (lo != hi && double(lo) <= iso && iso <= double(hi))
            return preset;
    }
    return presets.front();
}

void VXDenoiseModeViewController::tune()
{
    auto state = appState();
    if (!state || m_tuned || state->presetsVisible() || state->adjustersVisible() || state->animating() || !state->workingProcessor())
        return;
    m_tuned = true;
    state->compareWithType(0, true);
    applyStrengthPreset(strengthPresetForCurrentISO());
}

void VXDenoiseModeViewController::applyStrengthPreset(const std::shared_ptr<VXDenoisePreset>& preset)
{
    if (!preset || preset == m_selected)
        return;
    auto model = mainModel();
    auto history = model ? model->alternateHistoryManager() : nullptr;
    if (history)
        history->registerHistoryWithActionName(replacePlaceholders("%@: %@", { localized("Strength"), preset->name }));
    m_selected = preset;
    if (auto button = btnStrenthPresets.lock())
        button->setTitle(preset->name);
    auto state = appState();
    auto settings = state ? state->denoiseSettings() : nullptr;
    if (auto parameter = settings ? settings->denoiseEffectParameter() : nullptr) {
        // The preset's data and strength are one step: the data goes into the step the
        // strength makes.
        const bool wasDisabled = history && history->disableHistoryRegistration();
        if (history)
            history->setDisableHistoryRegistration(true);
        parameter->setOptionalData(preset->effectsInfo, kVXParameterOptionalDataDenoise);
        if (history)
            history->setDisableHistoryRegistration(wasDisabled);
        parameter->setValue(double(preset->discreteValue));
    }
    const auto& presets = strengthPresets();
    const size_t index = size_t(std::find(presets.begin(), presets.end(), preset) - presets.begin());
    base::NotificationCenter::defaultCenter().post(kVXDenoisePresetChangedNotification, state,
                                                   base::Value(base::Value::Dictionary { { "index", base::Value(int64_t(index)) } }));
}

void VXDenoiseModeViewController::sliderDidChangeValue(double value)
{
    auto model = mainModel();
    if (auto history = model ? model->alternateHistoryManager() : nullptr)
        // A drag of the knob is one step, showing the amount it ended at.
        history->registerHistoryContinuingRun(localized("Amount"), base::Value(std::to_string(int(value))));
    auto state = appState();
    auto settings = state ? state->denoiseSettings() : nullptr;
    if (auto layer = settings ? settings->denoiseLayer() : nullptr)
        layer->setAmount(std::clamp(value / 100.0, 0.0, 1.0));
}

void VXDenoiseModeViewController::refresh()
{
    auto state = appState();
    auto settings = state ? state->denoiseSettings() : nullptr;
    // After undo or redo the controls follow (and act on) the filter the working copy shows.
    auto working = state ? state->workingProcessor() : nullptr;
    if (settings && working && settings->followLayersOf(*working))
        registerObservers();
    auto parameter = settings ? settings->denoiseEffectParameter() : nullptr;
    if (parameter)
        for (const auto& preset : strengthPresets())
            if (double(preset->discreteValue) == parameter->value())
                m_selected = preset;
    if (auto button = btnStrenthPresets.lock())
        button->setTitle(m_selected ? m_selected->name : std::string());
    if (auto layer = settings ? settings->denoiseLayer() : nullptr)
        if (auto slider = sliderView.lock())
            slider->setObjectValue(base::Value(layer->amount() * 100.0));
}

// --- Strength menu

void VXDenoiseModeViewController::btnStrengthPressed(ui::Control& sender)
{
    auto menu = std::make_shared<VXQSuperMenu>();
    auto settings = QWCommon::popoverWithDarkStyleSettings();
    settings->popoverOffsetsFromPositionView = { 4, 4, 6, 4 };
    settings->contentEdgeInsets = { 1, 0, -2, 0 };
    auto items = VXSuperMenuItemSettings::defaultSettings();
    items->selectionColor = gfx::Color::clear();
    items->onStateColor = gfx::Color::white(1);
    items->offStateColor = gfx::Color::white(1);
    items->highlightStateColor = gfx::Color::white(1);
    settings->menuItemSettings = items;
    menu->setSettings(settings);
    std::weak_ptr<VXDenoiseModeViewController> weak = self<VXDenoiseModeViewController>();
    for (const auto& preset : strengthPresets()) {
        auto item = std::make_shared<VXDenoiseStrengthMenuItem>(localized(preset->name));
        // The row's pictures are named after the preset.
        const std::string image = lowercased(preset->name);
        item->setImage(gfx::Image::named(image));
        item->setHighlightStateImage(gfx::Image::named(image + "_hover"));
        item->setOnStateImage(gfx::Image::named(image + "_on"));
        item->onAction = [weak](ui::MenuItem& chosen) {
            if (auto panel = weak.lock())
                panel->denoiseTypeDidChange(chosen);
        };
        item->setRepresentedObject(preset);
        item->setState(preset == m_selected ? ui::ControlState::On : ui::ControlState::Off);
        menu->addItem(item);
    }
    std::weak_ptr<VXAbstractButton> button = btnStrenthPresets;
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });
    m_menu = menu;
    auto anchor = std::dynamic_pointer_cast<ui::View>(sender.shared_from_this());
    if (anchor)
        menu->show(anchor);
}

void VXDenoiseModeViewController::denoiseTypeDidChange(ui::MenuItem& item)
{
    applyStrengthPreset(std::dynamic_pointer_cast<VXDenoisePreset>(item.representedObject()));
}

// --- Apply, cancel, change check

void VXDenoiseModeViewController::btnDonePressed(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(true);
}

void VXDenoiseModeViewController::cancelButtonClick(ui::Control&)
{
    if (auto state = appState())
        state->onSubbarApplyOrCancel(false);
}

void VXDenoiseModeViewController::appTransitChangeCheck(const base::Notification& notification)
{
    auto state = appState();
    if (!state)
        return;
    state->transitRetain(VX_TAG);
    const bool applyChanges = notification.userInfo[kVXApplyMode].asBool();
    QWCommon::sendEditImageGAEventToolsForMode(kVXModeDenoise, applyChanges);
    closeWithApply(applyChanges);
}

void VXDenoiseModeViewController::closeWithApply(bool applyChanges)
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    if (applyChanges)
        return apply();
    auto state = appState();
    if (!state)
        return;
    auto window = state->currentWindow();
    if (window)
        VXProgress::beginProgressForWindow(window, localized("Terminating Denoise process..."));
    state->compareWithType(0, false);
    state->zoomWithType(3);
    state->transitRelease(VX_TAG);
    if (window)
        VXProgress::endProgressForWindow(window);
    state->setWorkingProcessor(nullptr);
}

void VXDenoiseModeViewController::apply()
{
    auto state = appState();
    auto model = mainModel();
    if (!state || !model)
        return;
    auto window = state->currentWindow();
    if (window)
        VXProgress::beginProgressForWindow(window, localized("Denoising..."));
    state->compareWithType(0, false);
    state->zoomWithType(3);
    auto toolHistory = model->alternateHistoryManager();
    model->setAlternateHistoryManager(nullptr);
    auto history = model->historyManager();
    // The new layer and its picture make one step; a failure takes it back.
    if (history) {
        history->startTemporaryHistoryMode();
        history->registerHistoryWithActionName(localized("Denoise: Apply"));
        history->setDisableHistoryRegistration(true);
    }
    std::weak_ptr<VXMainModelProtocol> weakModel = model;
    // A failed apply stays in the tool with its copy and its history (a fresh panel shows),
    // says why and adds nothing.
    auto finish = [weakModel, window, toolHistory](bool added, const std::string& failure) {
        auto model = weakModel.lock();
        auto state = model ? model->appState() : nullptr;
        if (auto history = model ? model->historyManager() : nullptr) {
            history->setDisableHistoryRegistration(false);
            if (added)
                history->applyTemporaryHistory();
            else
                history->cancelTemporaryHistory();
        }
        if (state && added) {
            state->setWorkingProcessor(nullptr);
        } else if (state && model) {
            model->setAlternateHistoryManager(toolHistory);
            state->transitCancel();
        }
        if (state)
            state->transitRelease(VX_TAG);
        if (window)
            VXProgress::endProgressForWindow(window);
        if (!added) {
            VXLogError("denoise: ", failure);
            auto alert = std::make_shared<ui::Alert>();
            alert->setMessageText(localized("The denoised picture could not be added."));
            alert->setInformativeText(failure);
            alert->addButtonWithTitle(localized("OK"));
            if (window)
                alert->beginSheetModalForWindow(window, [](int) {});
            else
                alert->runModal();
        }
    };
    // One turn of the main queue first, so the sheet is drawn before the render.
    base::RunLoop::main().post([weakModel, finish] {
        auto model = weakModel.lock();
        auto state = model ? model->appState() : nullptr;
        auto working = state ? state->workingProcessor() : nullptr;
        if (!working)
            return finish(false, "the working copy is gone");
        // The whole picture, upright and uncropped, so the layer made of it lies over the
        // picture exactly whatever the crop is (a canvas-sized texture is placed one to one).
        // Its values are in the picture's colour space, which the file says.
        const std::vector<uint8_t> profile = VXKavoProcessor::pixelColorProfileOf(*working);
        working->getFullResultWithCompletionHandler([weakModel, finish, profile](auto image, gfx::Rect, gfx::Size) {
            auto model = weakModel.lock();
            auto processor = model ? model->imageProcessor() : nullptr;
            gfx::Image pixels = image ? image->CGImage() : gfx::Image();
            if (!processor || pixels.isEmpty())
                return finish(false, "the picture could not be rendered");
            std::string error;
            const TemporaryPicture picture = writeTemporaryTIFF(pixels, profile, error);
            if (picture.file.empty())
                return finish(false, "the picture could not be written: " + error);
            const auto& layers = processor->layers();
            auto active = std::find(layers.begin(), layers.end(), processor->activeLayer());
            const size_t index = active != layers.end() ? size_t(active - layers.begin()) + 1 : layers.size();
            auto layer = processor->createLayerAtIndex(index);
            if (!layer) {
                picture.remove();
                return finish(false, "the engine made no layer");
            }
            std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
            layer->setTextureFromURL(picture.file, false, [weakModel, weakLayer, picture, finish](bool success, int) {
                picture.remove();
                auto model = weakModel.lock();
                auto processor = model ? model->imageProcessor() : nullptr;
                auto layer = weakLayer.lock();
                if (!success || !processor || !layer)
                    return finish(false, "the rendered picture could not be loaded");
                auto crop = processor->cropDescription();
                if (crop && !crop->isIdentity())
                    layer->setTextureScaleMode(1);
                layer->setName(localized("Denoise Layer"));
                processor->setActiveLayer(layer);
                finish(true, {});
            });
        }, false);
    });
}
