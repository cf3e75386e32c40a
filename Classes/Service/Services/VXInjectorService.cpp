#include "Service/Services/VXInjectorService.h"

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/Main/VXMainViewController.h"
#include "Application/UserStories/Main/VXOptionSegmentProtocol.h"
#include "Application/UserStories/Main/VXPlaceholderPanel.h"
#include "Application/UserStories/Main/VXPresetProtocol.h"
#include "Application/UserStories/Main/VXTopbarProtocol.h"
#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"
#include "Application/UserStories/Crop/VXCropModeViewController.h"
#include "Application/UserStories/Presets/VXPresetViewController.h"
#include "Application/UserStories/OpenImageView/VXOpenImageController.h"
#include "Application/UserStories/OptionBar/VXCloneModeProtocol.h"
#include "Application/UserStories/Clone/VXCloneModeViewController.h"
#include "Application/UserStories/OptionBar/VXCropModeProtocol.h"
#include "Application/UserStories/Denoise/VXDenoiseModeViewController.h"
#include "Application/UserStories/Gradient/VXGradientModeController.h"
#include "Application/UserStories/OptionBar/VXDenoiseModeProtocol.h"
#include "Application/UserStories/BrushControl/VXDrawingModeController.h"
#include "Application/UserStories/OptionBar/VXDrawingModeProtocol.h"
#include "Application/UserStories/OptionBar/VXEraseModeProtocol.h"
#include "Application/UserStories/Erase/VXEraseModeOptionSegment.h"
#include "Application/UserStories/OptionBar/VXGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXOptionSegmentViewController.h"
#include "Application/UserStories/OptionBar/VXRadialGradientModeProtocol.h"
#include "Application/UserStories/OptionBar/VXTransformModeProtocol.h"
#include "Application/UserStories/Transform/VXTransformModeViewController.h"
#include "Application/UserStories/Toolbar/Filters/VXAdjustListViewController.h"
#include "Application/UserStories/Toolbar/Header/VXAdjustHeaderViewController.h"
#include "Application/UserStories/Toolbar/Header/VXWorkspaceSelectionController.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerListViewController.h"
#include "Application/UserStories/Toolbar/Layers/VXLayersListHeaderController.h"
#include "Application/UserStories/Toolbar/SidePanel/VXToolbarViewController.h"
#include "Application/UserStories/Topbar/VXTopbarViewController.h"
#include "Common/VXContentProtocol.h"
#include "Service/Services/VXAppStateService.h"
#include "VXHistoryManager.h"
#include "Application/UserStories/Preview/Controllers/ImageInfo/VXImageInfoViewController.h"
#include "Application/UserStories/Preview/Controllers/VXPreviewViewController/VXPreviewViewController.h"
#include "VXImageProcessorProtocol.h"
#include "VXImageProtocol.h"

#include <map>
#include <string>

namespace {

// The engine's factory knows its interfaces by name.
const std::map<std::type_index, std::string>& engineProtocolNames()
{
    static const std::map<std::type_index, std::string> names {
        { typeid(VXImageProcessorProtocol), "VXImageProcessorProtocol" },
        { typeid(VXImageProtocol), "VXImageProtocol" },
        { typeid(VXHistoryManager), "VXHistoryManager" },
    };
    return names;
}

} // namespace

// Each panel is listed here once its class exists. Panels built from an interface of
// their class's name pass that name to VXViewController from their own constructor, so
// every entry is a plain construction.
const VXInjectorService::Table& VXInjectorService::table()
{
    static const Table groups {
        // Window-level panels: main view, top bar, option bar, side panel, canvas, presets
        // strip, tool strip, image info, welcome screen.
        { entry<VXMainProtocol, VXMainViewController>(),
          entry<VXTopbarProtocol, VXTopbarViewController>(),
          entry<VXOptionSegmentProtocol, VXOptionSegmentViewController>(),
          entry<VXToolbarProtocol, VXToolbarViewController>(),
          entry<VXPreviewProtocol, VXPreviewViewController>(),
          entry<VXPresetProtocol, VXPresetViewController>(),
          entry<VXNavigationToolProtocol, VXNavigationToolViewController>(),
          entry<VXImageInfoProtocol, VXImageInfoViewController>(),
          entry<VXOpenImageControllerProtocol, VXOpenImageController>() },
        // Side-panel parts: filter list header, histogram, layers list, filter list, layers
        // list header, workspace menu.
        { entry<VXHistogramProtocol, VXHistogramViewController>(), entry<VXLayerListProtocol, VXLayerListViewController>(),
          entry<VXAdjustListProtocol, VXAdjustListViewController>(),
          entry<VXLayersListHeaderProtocol, VXLayersListHeaderController>(),
          entry<VXToolbarHeaderProtocol, VXAdjustHeaderViewController>(),
          entry<VXWorkspaceSelectionProtocol, VXWorkspaceSelectionController>() },
        // Services.
        { entry<VXAppStateProtocol, VXAppStateService>() },
        // Model: the document.
        { entry<VXMainModelProtocol, VXDocument>() },
        // Tool panels, one per tool mode, shown in the option bar.
        { entry<VXDrawingModeProtocol, VXDrawingModeController>(),
          entry<VXCloneModeProtocol, VXCloneModeViewController>(),
          entry<VXTransformModeProtocol, VXTransformModeViewController>(),
          entry<VXEraseModeProtocol, VXEraseModeOptionSegment>(),
          entry<VXDenoiseModeProtocol, VXDenoiseModeViewController>(),
          entry<VXCropModeProtocol, VXCropModeViewController>(),
          entry<VXGradientModeProtocol, VXGradientModeController>(),
          entry<VXRadialGradientModeProtocol, VXRadialGradientModeController>() },
    };
    return groups;
}

base::ObjectPtr VXInjectorService::makeInstanceByProtocol(std::type_index protocol, const Table& table)
{
    for (const auto& group : table) {
        for (const auto& item : group) {
            if (item.protocol != protocol || !item.make)
                continue;
            if (auto instance = item.make())
                return instance;
            break; // this group could not make one: the next group is asked
        }
    }
    auto name = engineProtocolNames().find(protocol);
    if (name == engineProtocolNames().end())
        return nullptr;
    return VXCoreInjectorService::makeInstanceByProtocol(name->second);
}

base::ObjectPtr VXInjectorService::makeInstanceByProtocol(std::type_index protocol,
                                                          const std::shared_ptr<VXMainModelProtocol>& mainModel,
                                                          const Table& table)
{
    auto instance = makeInstanceByProtocol(protocol, table);
    if (auto content = std::dynamic_pointer_cast<VXContentProtocol>(instance))
        content->setMainModel(mainModel);
    return instance;
}
