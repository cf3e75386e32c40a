#include "Print/PrintInfo.h"

namespace ui {

const std::vector<PaperSize>& PrintInfo::availablePapers()
{
    static const std::vector<PaperSize> papers = {
        { "A4", Size(595, 842) },
        { "US Letter", Size(612, 792) },
        { "US Legal", Size(612, 1008) },
        { "A3", Size(842, 1191) },
        { "A5", Size(420, 595) },
    };
    return papers;
}

PrintInfo::PrintInfo() : m_paperName(availablePapers().front().name), m_uprightPaper(availablePapers().front().size) { }

bool PrintInfo::setPaperName(const std::string& name)
{
    for (const auto& paper : availablePapers())
        if (paper.name == name) {
            m_paperName = paper.name;
            m_uprightPaper = paper.size;
            return true;
        }
    return false;
}

Size PrintInfo::paperSize() const
{
    return m_orientation == PaperOrientation::Landscape ? Size(m_uprightPaper.height, m_uprightPaper.width)
                                                        : m_uprightPaper;
}

void PrintInfo::setPaperSize(Size uprightSize)
{
    m_uprightPaper = uprightSize;
    m_paperName.clear();
}

Rect PrintInfo::imageablePageBounds() const
{
    if (m_hasImageableBounds)
        return m_imageableBounds;
    Size paper = paperSize();
    const double e = kDefaultUnprintableEdge;
    return Rect(e, e, std::max(0.0, paper.width - 2 * e), std::max(0.0, paper.height - 2 * e));
}

std::shared_ptr<PrintInfo> PrintInfo::copy() const
{
    auto info = std::make_shared<PrintInfo>();
    info->m_paperName = m_paperName;
    info->m_uprightPaper = m_uprightPaper;
    info->m_orientation = m_orientation;
    info->m_imageableBounds = m_imageableBounds;
    info->m_hasImageableBounds = m_hasImageableBounds;
    info->m_left = m_left;
    info->m_right = m_right;
    info->m_top = m_top;
    info->m_bottom = m_bottom;
    info->m_hCentered = m_hCentered;
    info->m_vCentered = m_vCentered;
    info->m_hPagination = m_hPagination;
    info->m_vPagination = m_vPagination;
    info->m_destinationPath = m_destinationPath;
    return info;
}

} // namespace ui
