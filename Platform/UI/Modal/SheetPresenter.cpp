#include "SheetPresenter.h"

#include "RunLoop.h"

#include "Application.h"

namespace ui {

namespace {

std::weak_ptr<base::Object>& guardToken()
{
    static std::weak_ptr<base::Object> token;
    return token;
}

} // namespace

void SheetPresenter::beginSheet(const WindowPtr& parent, const WindowPtr& sheet, std::function<void(int)> completion)
{
    if (!parent || !sheet)
        return;
    installKeyEquivalentGuard();
    parent->beginSheet(sheet, std::move(completion));
}

void SheetPresenter::endSheet(const WindowPtr& sheet, int returnCode)
{
    if (!sheet)
        return;
    if (auto parent = sheet->sheetParent())
        parent->endSheet(sheet, returnCode);
}

void SheetPresenter::endSheetOnNextTurn(const WindowPtr& sheet, std::function<std::optional<int>()> answer)
{
    std::weak_ptr<Window> weakSheet = sheet;
    base::RunLoop::main().post([weakSheet, answer = std::move(answer)] {
        auto s = weakSheet.lock();
        if (!s || !s->isSheet())
            return;
        if (auto code = answer())
            endSheet(s, *code);
    });
}

bool SheetPresenter::isKeyEquivalentGuardInstalled()
{
    return !guardToken().expired();
}

void SheetPresenter::installKeyEquivalentGuard()
{
    if (isKeyEquivalentGuardInstalled())
        return;
    EventMask mask = eventMaskFor(EventType::KeyDown) | eventMaskFor(EventType::KeyUp);
    auto token = Application::shared()->addLocalMonitorForEvents(mask, [](const EventPtr& e) -> EventPtr {
        auto window = e->window();
        auto sheet = window ? window->attachedSheet() : nullptr;
        if (!sheet)
            return e;
        uint64_t commandKeys = ModifierFlags::Command | ModifierFlags::Control;
        if (!(e->modifierFlags() & commandKeys))
            sheet->sendEvent(*e);
        return nullptr;
    });
    guardToken() = token;
}

} // namespace ui
