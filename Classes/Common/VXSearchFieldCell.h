#pragma once

#include "Color.h"
#include "Object.h"

#include <string>

// The look of the kit's search field: a search button on black with the image
// "search_icon", no cancel button, the content centred.
class VXSearchFieldCell : public base::Object {
public:
    // Applies the kit's look (the base look has a clear search button and a cancel button).
    void awakeFromNib();

    gfx::Color searchButtonBackgroundColor() const { return m_searchButtonBackground; }
    const std::string& searchButtonImageName() const { return m_searchButtonImageName; }
    bool hasCancelButton() const { return m_hasCancelButton; }
    bool isCenteredLook() const { return true; }

private:
    gfx::Color m_searchButtonBackground = gfx::Color::clear();
    std::string m_searchButtonImageName;
    bool m_hasCancelButton = true;
};
