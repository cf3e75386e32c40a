#include "VXExtensionContainerView.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Services/VXKeyEventService.h"
#include "Service/Services/VXUnicodeService.h"

bool VXExtensionContainerView::performKeyEquivalent(const ui::Event& event)
{
    auto model = mainModel();
    auto state = model ? model->appState() : nullptr;
    if (state && VXProgress::isProgressActive(state->currentWindow()))
        return true;
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    if (ui::View::performKeyEquivalent(event))
        return true;
    return VXKeyEventService::executeWithMainModel(model, values);
}

void VXExtensionContainerView::keyUp(const ui::Event& event)
{
    VXUnicodeValues values = VXUnicodeService::sharedInstance()->unicodeValuesForEvent(event);
    if (values.character == u'\\' && values.modifiers == 0) {
        // Heard only by the top bar of this document's window.
        if (auto model = mainModel())
            if (auto state = model->appState())
                base::NotificationCenter::defaultCenter().post(VXKeyBackslashKeyUpNotification, state);
        return;
    }
    ui::View::keyUp(event);
}
