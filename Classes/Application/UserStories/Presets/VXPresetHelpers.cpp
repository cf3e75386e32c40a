#include "VXPresetHelpers.h"

#include "Common/QWCommon.h"
#include "Common/VXPresetCreationWindow.h"

#include "Application.h"
#include "FileManager.h"
#include "Image.h"
#include "Log.h"
#include "VXAbstractButton.h"
#include "VXImageLayerProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXLayerManager.h"
#include "VXPresetModelProtocol.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"
#include "VXSNotification.h"
#include "Window.h"

#include <cctype>

const std::string VXLayerPresetDidSet = "VXLayerPresetDidSet";
const std::string kVXLayerPresetDidSetPresetKey = "preset";

void VXPresetHelpers::installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                     const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (!processor)
        return;
    installLayersCreatedWithPreset(preset, processor->activeLayer(), processor);
}

void VXPresetHelpers::installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                                     const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                     const std::shared_ptr<VXImageProcessorProtocol>& processor)
{
    if (!preset || !layer)
        return;
    std::string why;
    if (!VXLayerManager::checkCachedResources(preset, &why)) {
        VXLogError("the preset \"", preset->name(), "\" is refused: ", why);
        return;
    }
    const auto filters = VXLayerManager::createLayersWithPreset(preset, processor);
    // The layer's filters are replaced as a whole, marked with the preset, in one change.
    layer->replaceLayersWithPresetLayers(filters, preset->uuid());
    base::Value info = base::Value::Dictionary();
    info.set(kVXLayerPresetDidSetPresetKey, base::Value(preset));
    VXSNotification::mainThredPostNotificationName(VXLayerPresetDidSet, layer, info);
}

std::shared_ptr<VXPresetCreationWindow> VXPresetHelpers::create(const base::ObjectPtr& sender,
                                                                const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                                const std::shared_ptr<VXImageProcessorProtocol>&)
{
    std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
    return showPresetCreationWindowFromView(sender, [weakLayer](const std::string& name) {
        QWCommon::sendEditImageGAEventEditPanelWithAction("Preset Created", std::nullopt);
        auto layer = weakLayer.lock();
        if (!layer)
            return true; // the layer is gone: nothing left to save, let the sheet close
        return !createPresetNamed(name, layer).empty();
    });
}

std::shared_ptr<VXPresetCreationWindow> VXPresetHelpers::showPresetCreationWindowFromView(const base::ObjectPtr& sender,
                                                                                          NameCompletion completion)
{
    // Only the services component's own button class counts as a sender.
    std::shared_ptr<VXAbstractButton> button;
    if (sender && typeid(*sender) == typeid(VXAbstractButton))
        button = std::static_pointer_cast<VXAbstractButton>(sender);
    ui::WindowPtr window = button ? button->window() : nullptr;
    if (!window)
        window = ui::Application::shared()->mainWindow();
    if (!window)
        return nullptr;
    std::weak_ptr<VXAbstractButton> weakButton = button;
    return VXPresetCreationWindow::executeForWindow(window, 1, VXSLocalization::localizedStringForKey("New preset name:"),
        VXSLocalization::localizedStringForKey("Untitled"), VXSLocalization::localizedStringForKey("Create New Preset"),
        [weakButton, completion = std::move(completion)](const std::string& name, std::string& refusal) {
            if (auto b = weakButton.lock())
                b->setPushed(false);
            // A preset is stored as a file named after it.
            refusal = VXPresetCreationWindow::refusalForFileName(name);
            if (!refusal.empty())
                return false;
            return completion ? completion(name) : true;
        });
}

std::string VXPresetHelpers::createPresetNamed(const std::string& name, const std::shared_ptr<VXImageLayerProtocol>& layer,
                                               std::string* error)
{
    if (!layer)
        return {};
    base::Value preset = layer->serialize();
    if (!preset.isDictionary())
        return {};
    preset.set(kVXPresetIdentifierKey, name + ".slvp");
    std::string why;
    std::string uuid = VXPresetService::createPresetWithDic(preset, &why);
    if (uuid.empty()) {
        VXLogWarning("the preset \"", name, "\" was not created: ", why);
        if (error)
            *error = why;
        return {};
    }
    layer->setPresetUUID(uuid);
    return uuid;
}

std::string VXPresetHelpers::imageNameForGroupIdentifier(const std::string& identifier, const std::string& format)
{
    std::string stem;
    for (char c : identifier)
        stem += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return VXSLocalization::stringWithFormat(format, { stem });
}

void VXPresetHelpers::setImagesForGroup(const std::shared_ptr<VXPresetGroupModelProtocol>& group,
                                        const std::shared_ptr<VXAbstractButton>& button, const std::string& defaultFormat,
                                        const std::string& customFormat)
{
    if (!group || !button)
        return;
    const std::string name = imageNameForGroupIdentifier(group->identifier(), defaultFormat);
    // A pack's own icons are the ordinary case, not a fault: look for the file before asking
    // for the image, which logs a missing one.
    auto namedIfPresent = [](const std::string& n) {
        return base::FileManager::isSafeFileName(n)
                && base::FileManager::fileExists(gfx::Image::namedImageSearchPath() + "/" + n + ".svg")
            ? gfx::Image::named(n)
            : gfx::Image();
    };
    gfx::Image normal = namedIfPresent(name);
    gfx::Image pushed;
    if (!normal.isEmpty()) {
        pushed = namedIfPresent(name + "_on");
    } else if (!group->path().empty() && base::FileManager::isSafeFileName(customFormat)) {
        // A pack's own icons, kept in its folder.
        const std::string stem = group->path() + "/" + customFormat;
        normal = gfx::Image::readPNG(stem + "@2x.png");
        pushed = gfx::Image::readPNG(stem + "_on@2x.png");
    }
    button->setImage(normal);
    button->setPushedImage(pushed);
}
