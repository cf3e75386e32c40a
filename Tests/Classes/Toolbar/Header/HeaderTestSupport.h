#pragma once

#include "../SidePanel/SidePanelTestSupport.h"

#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Common/VXPresetCreationWindow.h"

#include "VXEffectParameterProtocol.h"
#include "VXImageEffectProtocol.h"
#include "VXSuperMenu.h"
#include "VXWorkspaceService.h"

#include <vector>

namespace headertest {

// A document that rasterizes by writing down the layer it was asked for.
class RasterizingDocument : public sidepaneltest::Document, public VXLayerDocumentCommandsProtocol {
public:
    void rasterizeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) override { rasterized.push_back(layer); }
    ui::MenuPtr editMaskMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>&, int) override { return nullptr; }

    std::vector<std::shared_ptr<VXImageLayerProtocol>> rasterized;
};

class HeaderTest : public sidepaneltest::SidePanelTest {
protected:
    void SetUp() override
    {
        SidePanelTest::SetUp();
        auto rasterizing = std::make_shared<RasterizingDocument>();
        rasterizing->processor = document->processor;
        rasterizing->state = document->state;
        document = rasterizing;
        ui::Alert::setTestResponder([this](const ui::Alert& alert) {
            alerts.push_back(alert.messageText());
            return answer;
        });
    }

    RasterizingDocument& rasterizing() { return static_cast<RasterizingDocument&>(*document); }

    // Filters of the catalogue put on the layer as the starting state (no history step).
    void fill(const std::shared_ptr<VXImageLayerProtocol>& layer, const std::vector<std::string>& identifiers)
    {
        history()->setDisableHistoryRegistration(true);
        for (const auto& identifier : identifiers)
            if (auto filter = VXIPEffectsProvider::sharedEffectsProvider()->makeAdjustmentLayerWithIdentifier(identifier, false))
                layer->addLayer(filter);
        history()->setDisableHistoryRegistration(false);
        history()->restoreHistory();
        base::RunLoop::main().runUntilIdle();
    }

    static std::vector<std::string> identifiersOf(const VXImageLayerProtocol& layer)
    {
        std::vector<std::string> ids;
        for (const auto& filter : layer.subLayers())
            ids.push_back(filter->identifier());
        return ids;
    }

    // The first parameter of the layer's first filter.
    static std::shared_ptr<VXEffectParameterProtocol> firstParameter(const VXImageLayerProtocol& layer)
    {
        if (layer.subLayers().empty() || layer.subLayers()[0]->effects().empty())
            return nullptr;
        auto effect = layer.subLayers()[0]->effects()[0];
        return effect->parameters().empty() ? nullptr : effect->parameters()[0];
    }

    static ui::MenuItemPtr itemWithAction(const ui::MenuPtr& menu, const std::string& action)
    {
        for (const auto& item : menu ? menu->items() : std::vector<ui::MenuItemPtr> {})
            if (item->action() == action)
                return item;
        return nullptr;
    }

    // Types the name into the shown sheet and presses its OK button.
    static void answerSheet(const std::shared_ptr<VXPresetCreationWindow>& sheet, const std::string& name)
    {
        ASSERT_TRUE(sheet && sheet->isShowing());
        sheet->nameTextField()->setStringValue(name);
        sheet->okButton()->performClick();
        base::RunLoop::main().runUntilIdle();
    }

    std::vector<std::string> alerts;
    // The index of the button the alerts are answered with.
    int answer = 0;
};

} // namespace headertest
