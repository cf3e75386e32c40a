#include "QWCommon.h"

#include "VXStatistics.h"

namespace {

const char* const kEditImageScreen = "Edit Image Screen";
const char* const kEditPanel = "Edit Panel";

} // namespace

void QWCommon::configureAnalytics()
{
    VXStatistics::start();
    VXAnalytics::analyticsScope({ "Google" });
    VXAnalytics::logEvents(false);
}

void QWCommon::sendGAEventWithScreen(const std::optional<std::string>& screen,
                                     const std::optional<std::string>& category,
                                     const std::optional<std::string>& action,
                                     const std::optional<std::string>& label)
{
    base::Value::Dictionary info;
    info["screen"] = base::Value(screen.value_or(""));
    info["category"] = base::Value(category.value_or(""));
    info["action"] = base::Value(action.value_or(""));
    info["label"] = base::Value(label.value_or(""));
    info["value"] = base::Value(int64_t(0));
    VXAnalytics::trackEventWithUserInfo(base::Value(std::move(info)));
}

void QWCommon::sendLoadImageGAEventWithAction(const std::optional<std::string>& action,
                                              const std::optional<std::string>& label)
{
    sendGAEventWithScreen("Load Image Screen", "Global", action, label);
}

void QWCommon::sendOnboardingGAEventWithAction(const std::optional<std::string>& action,
                                               const std::optional<std::string>& label)
{
    sendGAEventWithScreen("Onboarding Screen", "Global", action, label);
}

void QWCommon::sendEditImageGAEventWithCategory(const std::optional<std::string>& category,
                                                const std::optional<std::string>& action,
                                                const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, category, action, label);
}

void QWCommon::sendEditImageGAEventExportWithLabel(const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, "Global", "Export/Share", label);
}

void QWCommon::sendEditImageGAEventBatchProcessed(bool processed)
{
    sendGAEventWithScreen(kEditImageScreen, "Upper Toolbar", "Batch Processing",
                          processed ? "Processed" : "Canceled");
}

void QWCommon::sendEditImageGAEventToolsForMode(int mode, bool applied)
{
    auto toolName = toolNameForGAEventWhenMode(mode);
    if (!toolName)
        return;
    sendGAEventWithScreen(kEditImageScreen, "Tools Panel", toolName, applied ? "Apply" : "Cancel");
}

void QWCommon::sendEditImageGAEventEditPanelWithAction(const std::optional<std::string>& action,
                                                       const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, action, label);
}

void QWCommon::sendEditImageGAEventEditPanelForResetFilters()
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Reset Filters", std::nullopt);
}

void QWCommon::sendEditImageGAEventEditPanelForRemoveFilter(const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Filter Removed", label);
}

void QWCommon::sendEditImageGAEventEditPanelForFilterBlendSelected(const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Filter Blend Selected", label);
}

void QWCommon::sendEditImageGAEventEditPanelForLayerBlendSelected(const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Layer Blend Selected", label);
}

void QWCommon::sendEditImageGAEventEditPanelForLayerAdded(const std::optional<std::string>& label)
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Layer Added", label);
}

void QWCommon::sendEditImageGAEventEditPanelForRemoveLayer()
{
    sendGAEventWithScreen(kEditImageScreen, kEditPanel, "Layer Removed", std::nullopt);
}

std::optional<std::string> QWCommon::toolNameForGAEventWhenMode(int mode)
{
    switch (mode) {
    case 1: return "Masking Brush";
    case 3: return "Clone&Stamp Tool";
    case 4: return "Transform Tool";
    case 5: return "Erase Tool";
    case 6: return "Denoise Tool";
    case 7: return "Crop Tool";
    case 9: return "Gradient Mask Tool";
    case 10: return "Radial Mask Tool";
    default: return std::nullopt;
    }
}
