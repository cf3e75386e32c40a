#include "Print/PrintPanel.h"

#include "Controls/PopUpButton.h"
#include "Controls/TextField.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "Modal/SavePanel.h"
#include "View.h"

namespace ui {

const std::string PrintPhotoJobStyleHint = "Photo";
const std::string PrintPanel::kSaveAsPDFDestination = "Save as PDF";

namespace {

PrintPanel::TestResponder& responderSlot()
{
    static PrintPanel::TestResponder responder;
    return responder;
}

} // namespace

std::shared_ptr<PrintPanel> PrintPanel::printPanel()
{
    return std::make_shared<PrintPanel>();
}

std::vector<std::string> PrintPanel::destinations()
{
    return { kSaveAsPDFDestination };
}

void PrintPanel::setTestResponder(TestResponder responder)
{
    responderSlot() = std::move(responder);
}

bool PrintPanel::hasTestResponder()
{
    return static_cast<bool>(responderSlot());
}

int PrintPanel::runModalWithPrintInfo(PrintInfo& info)
{
    std::optional<Choice> choice = responderSlot() ? responderSlot()(*this, info) : askUser(info);
    if (!choice)
        return ModalResponse::Cancel;
    if (choice->destination != kSaveAsPDFDestination || choice->path.empty()) {
        VXLogWarning("print destination '", choice->destination, "' is not available");
        return ModalResponse::Cancel;
    }
    if (choice->paper && !info.setPaperName(*choice->paper))
        VXLogWarning("unknown paper '", *choice->paper, "'; keeping ", info.paperName());
    if (choice->orientation)
        info.setOrientation(*choice->orientation);
    info.setDestinationPath(choice->path);
    return ModalResponse::OK;
}

std::optional<PrintPanel::Choice> PrintPanel::askUser(const PrintInfo& info)
{
    auto panel = SavePanel::savePanel();
    panel->setTitle("Print");
    panel->setPrompt(kSaveAsPDFDestination);
    panel->setAllowedContentTypes({ "pdf" });
    panel->setNameFieldStringValue("Untitled.pdf");

    auto accessory = std::make_shared<View>(Rect(0, 0, 420, 60));
    std::shared_ptr<PopUpButton> paper, orientation;
    if (m_options & PrintPanelOptions::ShowsPaperSize) {
        accessory->addSubview(TextField::label("Paper Size:", Rect(10, 32, 100, 20)));
        paper = std::make_shared<PopUpButton>(Rect(110, 30, 140, 24));
        int selected = 0, index = 0;
        for (const auto& p : PrintInfo::availablePapers()) {
            paper->addItemWithTitle(p.name);
            if (p.name == info.paperName())
                selected = index;
            ++index;
        }
        paper->selectItemAtIndex(selected);
        accessory->addSubview(paper);
    }
    if (m_options & PrintPanelOptions::ShowsOrientation) {
        accessory->addSubview(TextField::label("Orientation:", Rect(10, 4, 100, 20)));
        orientation = std::make_shared<PopUpButton>(Rect(110, 2, 140, 24));
        orientation->addItemsWithTitles({ "Portrait", "Landscape" });
        orientation->selectItemAtIndex(info.orientation() == PaperOrientation::Landscape ? 1 : 0);
        accessory->addSubview(orientation);
    }
    panel->setAccessoryView(accessory);
    if (panel->runModal() != ModalResponse::OK || panel->url().empty())
        return std::nullopt;
    Choice choice;
    choice.path = panel->url();
    if (paper)
        choice.paper = paper->titleOfSelectedItem();
    if (orientation)
        choice.orientation = orientation->indexOfSelectedItem() == 1 ? PaperOrientation::Landscape
                                                                     : PaperOrientation::Portrait;
    return choice;
}

} // namespace ui
