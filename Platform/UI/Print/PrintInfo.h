#pragma once

#include "Object.h"
#include "UIGeometry.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {

enum class PaperOrientation { Portrait = 0, Landscape = 1 };
// How a view larger than the printable area is spread over pages: Automatic tiles it over
// as many pages as it needs at its own size, Fit scales it down onto one page, Clip
// prints only what fits on the first page.
enum class PrintingPagination { Automatic = 0, Fit = 1, Clip = 2 };

// A paper the print panel offers: its name and size in points (1/72 inch).
struct PaperSize {
    std::string name;
    Size size;
};

// The settings of one print job: paper, its printable part, margins, centring and
// pagination. Sizes are in points; the paper size is given upright (portrait) and turned
// by the orientation.
class PrintInfo : public base::Object {
public:
    PrintInfo();
    // The papers offered ("A4", "US Letter", "US Legal", "A3", "A5").
    static const std::vector<PaperSize>& availablePapers();
    // The printer-independent edge that cannot be printed on ("Save as PDF" prints to the
    // edge; a printer states its own).
    static constexpr double kDefaultUnprintableEdge = 18;

    const std::string& paperName() const { return m_paperName; }
    // Chooses one of the available papers by name; false (nothing changes) for another name.
    bool setPaperName(const std::string& name);
    // The paper as laid out: its upright size turned by the orientation.
    Size paperSize() const;
    void setPaperSize(Size uprightSize);
    PaperOrientation orientation() const { return m_orientation; }
    void setOrientation(PaperOrientation orientation) { m_orientation = orientation; }

    // The part of the paper the destination can print on (y up from the paper's bottom
    // left); the whole paper less the default edge unless set.
    Rect imageablePageBounds() const;
    void setImageablePageBounds(Rect bounds) { m_imageableBounds = bounds; m_hasImageableBounds = true; }

    double leftMargin() const { return m_left; }
    void setLeftMargin(double m) { m_left = m; }
    double rightMargin() const { return m_right; }
    void setRightMargin(double m) { m_right = m; }
    double topMargin() const { return m_top; }
    void setTopMargin(double m) { m_top = m; }
    double bottomMargin() const { return m_bottom; }
    void setBottomMargin(double m) { m_bottom = m; }

    bool isHorizontallyCentered() const { return m_hCentered; }
    void setHorizontallyCentered(bool c) { m_hCentered = c; }
    bool isVerticallyCentered() const { return m_vCentered; }
    void setVerticallyCentered(bool c) { m_vCentered = c; }
    PrintingPagination horizontalPagination() const { return m_hPagination; }
    void setHorizontalPagination(PrintingPagination p) { m_hPagination = p; }
    PrintingPagination verticalPagination() const { return m_vPagination; }
    void setVerticalPagination(PrintingPagination p) { m_vPagination = p; }

    // Where the job goes: the PDF file of the "Save as PDF" destination.
    const std::string& destinationPath() const { return m_destinationPath; }
    void setDestinationPath(const std::string& path) { m_destinationPath = path; }
    // Or the printer (a destination of PrintSystem) the job is sent to; empty for a file.
    const std::string& printerName() const { return m_printerName; }
    void setPrinterName(const std::string& name) { m_printerName = name; }

    std::shared_ptr<PrintInfo> copy() const;

private:
    std::string m_paperName;
    Size m_uprightPaper;
    PaperOrientation m_orientation = PaperOrientation::Portrait;
    Rect m_imageableBounds;
    bool m_hasImageableBounds = false;
    double m_left = 72, m_right = 72, m_top = 90, m_bottom = 90;
    bool m_hCentered = true, m_vCentered = true;
    PrintingPagination m_hPagination = PrintingPagination::Automatic;
    PrintingPagination m_vPagination = PrintingPagination::Automatic;
    std::string m_destinationPath;
    std::string m_printerName;
};

} // namespace ui
