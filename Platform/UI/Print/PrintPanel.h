#pragma once

#include "Object.h"
#include "Print/PrintInfo.h"
#include "Window.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class PopUpButton;

// The controls a print panel shows beyond the destination.
namespace PrintPanelOptions {
constexpr unsigned ShowsPaperSize = 1 << 2;
constexpr unsigned ShowsOrientation = 1 << 3;
} // namespace PrintPanelOptions

// The photo job style: the panel offers the choices that suit printing a picture.
extern const std::string PrintPhotoJobStyleHint;

// Asks where a print goes and on what paper: the destination, the paper size and the
// orientation. The destinations are the desktop's printers (PrintSystem) and "Save as
// PDF", which asks for a file.
//
// Who answers: the test responder when one is set (it sees the panel and the settings and
// returns the choice, none meaning Cancel); else the user: with printers, a "Print" alert
// with the destination, paper and orientation pop-ups, then for "Save as PDF" a save
// panel; without printers the save panel alone, with the paper and orientation pop-ups as
// its accessory. With neither, the answer is Cancel.
class PrintPanel : public base::Object {
public:
    static const std::string kSaveAsPDFDestination; // "Save as PDF"

    struct Choice {
        std::string destination = kSaveAsPDFDestination; // or a printer of destinations()
        std::string path;                  // the PDF file (Save as PDF)
        std::optional<std::string> paper;  // a name of PrintInfo::availablePapers()
        std::optional<PaperOrientation> orientation;
    };

    static std::shared_ptr<PrintPanel> printPanel();

    unsigned options() const { return m_options; }
    void setOptions(unsigned options) { m_options = options; }
    const std::string& jobStyleHint() const { return m_jobStyleHint; }
    // The name of what is printed: "Save as PDF" suggests it, without its extension, with
    // ".pdf" ("Untitled.pdf" without one).
    const std::string& documentName() const { return m_documentName; }
    void setDocumentName(const std::string& name) { m_documentName = name; }
    std::string suggestedPDFName() const;
    void setJobStyleHint(const std::string& hint) { m_jobStyleHint = hint; }
    // The folder "Save as PDF" starts in; empty: the save panel's own default.
    const std::string& directory() const { return m_directory; }
    void setDirectory(const std::string& directory) { m_directory = directory; }
    // The destinations offered: the printers (the default first), then "Save as PDF".
    static std::vector<std::string> destinations();

    // Runs the panel for the settings and writes the choice into them. Answers
    // ModalResponse::OK or Cancel.
    int runModalWithPrintInfo(PrintInfo& info);

    using TestResponder = std::function<std::optional<Choice>(const PrintPanel&, const PrintInfo&)>;
    static void setTestResponder(TestResponder responder);
    static bool hasTestResponder();

private:
    std::optional<Choice> askUser(const PrintInfo& info, const std::vector<std::string>& offered);
    ViewPtr paperAndOrientationControls(const PrintInfo& info, std::shared_ptr<PopUpButton>& paper,
                                        std::shared_ptr<PopUpButton>& orientation, double top);

    unsigned m_options = 0;
    std::string m_jobStyleHint;
    std::string m_documentName;
    std::string m_directory;
};

} // namespace ui
