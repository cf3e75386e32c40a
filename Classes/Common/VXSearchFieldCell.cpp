#include "VXSearchFieldCell.h"

void VXSearchFieldCell::awakeFromNib()
{
    m_searchButtonBackground = gfx::Color::black();
    m_searchButtonImageName = "search_icon";
    m_hasCancelButton = false;
}
