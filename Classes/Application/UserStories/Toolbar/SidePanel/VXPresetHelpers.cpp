#include "VXPresetHelpers.h"

#include "Common/QWCommon.h"
#include "Common/VXPresetCreationWindow.h"

#include "Application.h"
#include "Log.h"
#include "VXAbstractButton.h"
#include "VXImageLayerProtocol.h"
#include "VXPresetService.h"
#include "VXSLocalization.h"
#include "Window.h"

std::shared_ptr<VXPresetCreationWindow> VXPresetHelpers::create(const base::ObjectPtr& sender,
                                                                const std::shared_ptr<VXImageLayerProtocol>& layer,
                                                                const std::shared_ptr<VXImageProcessorProtocol>&)
{
    ui::WindowPtr window;
    if (auto button = std::dynamic_pointer_cast<VXAbstractButton>(sender))
        window = button->window();
    if (!window)
        window = ui::Application::shared()->mainWindow();
    if (!window)
        return nullptr;
    std::weak_ptr<VXImageLayerProtocol> weakLayer = layer;
    return VXPresetCreationWindow::executeForWindow(window, VXSLocalization::localizedStringForKey("New preset name"),
        VXSLocalization::localizedStringForKey("Untitled"),
        VXSLocalization::localizedStringForKey("Create New Preset"), [weakLayer](const std::string& name) {
            QWCommon::sendEditImageGAEventEditPanelWithAction("Preset Created", std::nullopt);
            createPresetNamed(name, weakLayer.lock());
            return true;
        });
}

std::string VXPresetHelpers::createPresetNamed(const std::string& name, const std::shared_ptr<VXImageLayerProtocol>& layer)
{
    if (!layer)
        return {};
    base::Value preset = layer->serialize();
    if (!preset.isDictionary())
        return {};
    preset.mutableDictionary()[kVXPresetIdentifierKey] = name + ".slvp";
    std::string error;
    std::string uuid = VXPresetService::createPresetWithDic(preset, &error);
    if (uuid.empty()) {
        VXLogWarning("the preset \"", name, "\" was not created: ", error);
        return {};
    }
    layer->setPresetUUID(uuid);
    return uuid;
}
