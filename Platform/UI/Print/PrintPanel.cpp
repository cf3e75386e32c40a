#include "Print/PrintPanel.h"

#include "Controls/PopUpButton.h"
#include "Controls/TextField.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ModalSession.h"
#include "Print/PrintSystem.h"

#include <algorithm>
#include "Modal/SavePanel.h"
#include "View.h"

namespace ui {

const std::string PrintPhotoJobStyleHint = "Photo";
const std::string PrintPanel::kSaveAsPDFDestination = "Save as PDF";

std::string PrintPanel::suggestedPDFName() const
{
    std::string name = m_documentName;
    if (auto slash = name.find_last_of('/'); slash != std::string::npos)
        name = name.substr(slash + 1);
    if (auto dot = name.find_last_of('.'); dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return (name.empty() ? std::string("Untitled") : name) + ".pdf";
}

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
    std::vector<std::string> offered = PrintSystem::destinationNames();
    offered.push_back(kSaveAsPDFDestination);
    return offered;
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
    const std::vector<std::string> offered = destinations();
    std::optional<Choice> choice = responderSlot() ? responderSlot()(*this, info) : askUser(info, offered);
    if (!choice)
        return ModalResponse::Cancel;
    const bool toFile = choice->destination == kSaveAsPDFDestination;
    if (toFile ? choice->path.empty()
               : std::find(offered.begin(), offered.end(), choice->destination) == offered.end()) {
        VXLogWarning("print destination '", choice->destination, "' is not available");
        return ModalResponse::Cancel;
    }
    if (choice->paper && !info.setPaperName(*choice->paper))
        VXLogWarning("unknown paper '", *choice->paper, "'; keeping ", info.paperName());
    if (choice->orientation)
        info.setOrientation(*choice->orientation);
    info.setDestinationPath(toFile ? choice->path : std::string());
    info.setPrinterName(toFile ? std::string() : choice->destination);
    return ModalResponse::OK;
}

ViewPtr PrintPanel::paperAndOrientationControls(const PrintInfo& info, std::shared_ptr<PopUpButton>& paper,
                                                std::shared_ptr<PopUpButton>& orientation, double top)
{
    auto accessory = std::make_shared<View>(Rect(0, 0, 420, top + 60));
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
    return accessory;
}

std::optional<PrintPanel::Choice> PrintPanel::askUser(const PrintInfo& info, const std::vector<std::string>& offered)
{
    std::shared_ptr<PopUpButton> paper, orientation;
    Choice choice;
    const bool printers = offered.size() > 1;
    if (printers) {
        // First where the job goes; a file then asks for its name.
        auto accessory = paperAndOrientationControls(info, paper, orientation, 30);
        accessory->addSubview(TextField::label("Printer:", Rect(10, 62, 100, 20)));
        auto destination = std::make_shared<PopUpButton>(Rect(110, 60, 240, 24));
        destination->addItemsWithTitles(offered);
        destination->selectItemAtIndex(0);
        accessory->addSubview(destination);
        auto alert = std::make_shared<Alert>();
        alert->setMessageText("Print");
        alert->addButtonWithTitle("Print");
        alert->addButtonWithTitle("Cancel");
        alert->setAccessoryView(accessory);
        if (alert->runModal() != AlertFirstButtonReturn)
            return std::nullopt;
        choice.destination = destination->titleOfSelectedItem();
    }
    if (choice.destination == kSaveAsPDFDestination) {
        auto panel = SavePanel::savePanel();
        panel->setTitle("Print");
        panel->setPrompt(kSaveAsPDFDestination);
        panel->setAllowedContentTypes({ "pdf" });
        panel->setNameFieldStringValue(suggestedPDFName());
        if (!m_directory.empty())
            panel->setDirectory(m_directory);
        if (!printers)
            panel->setAccessoryView(paperAndOrientationControls(info, paper, orientation, 0));
        if (panel->runModal() != ModalResponse::OK || panel->url().empty())
            return std::nullopt;
        choice.path = panel->url();
    }
    if (paper)
        choice.paper = paper->titleOfSelectedItem();
    if (orientation)
        choice.orientation = orientation->indexOfSelectedItem() == 1 ? PaperOrientation::Landscape
                                                                     : PaperOrientation::Portrait;
    return choice;
}

} // namespace ui
