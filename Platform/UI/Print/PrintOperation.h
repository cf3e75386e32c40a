#pragma once

#include "Object.h"
#include "Print/PrintInfo.h"
#include "Print/PrintPanel.h"
#include "View.h"

#include <memory>
#include <string>

namespace ui {

// Prints one view: lays it out on pages by the print settings, asks the print panel where
// it goes (unless told not to show it) and renders the pages through cairo into a PDF
// document: the destination's file, or, for a printer, a temporary file sent to it as one
// job. A file is written beside its target and renamed over it once whole, so a failed
// print leaves an existing file as it was.
//
// An image view prints its image itself, at full resolution; any other view prints what
// its draw() paints at twice its size.
class PrintOperation : public base::Object {
public:
    static std::shared_ptr<PrintOperation> printOperationWithView(const ViewPtr& view,
                                                                  const std::shared_ptr<PrintInfo>& printInfo);

    ViewPtr view() const { return m_view; }
    std::shared_ptr<PrintInfo> printInfo() const { return m_printInfo; }
    std::shared_ptr<PrintPanel> printPanel() const { return m_printPanel; }
    bool showsPrintPanel() const { return m_showsPrintPanel; }
    void setShowsPrintPanel(bool shows) { m_showsPrintPanel = shows; }

    // --- Layout (points, y up from the paper's bottom left)
    // The scale the view is printed at.
    double scale() const;
    // Pages across and down.
    int pageColumns() const;
    int pageRows() const;
    int pageCount() const { return pageColumns() * pageRows(); }
    // Where the whole (scaled) view lies on the first page; on later pages the view moves
    // by whole printable areas.
    Rect viewRectOnPage() const;

    // The job's name in the printer's queue.
    const std::string& jobTitle() const { return m_jobTitle; }
    // The title also names the PDF that "Save as PDF" suggests.
    void setJobTitle(const std::string& title)
    {
        m_jobTitle = title;
        m_printPanel->setDocumentName(title);
    }
    // The id of the job last sent to a printer; 0 for none.
    int jobID() const { return m_jobID; }

    // Runs the panel (when shown) and writes the pages to the file or sends them to the
    // printer; false with error when cancelled, when the file could not be written or when
    // the printer refused the job.
    bool runOperation(std::string* error = nullptr);
    // Writes the pages to a PDF file at path.
    bool writePDF(const std::string& path, std::string* error = nullptr) const;

private:
    PrintOperation(ViewPtr view, std::shared_ptr<PrintInfo> printInfo);
    Rect printableArea() const;
    bool sendToPrinter(std::string* error);

    ViewPtr m_view;
    std::shared_ptr<PrintInfo> m_printInfo;
    std::shared_ptr<PrintPanel> m_printPanel;
    bool m_showsPrintPanel = true;
    std::string m_jobTitle;
    int m_jobID = 0;
};

} // namespace ui
