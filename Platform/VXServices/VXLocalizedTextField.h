#pragma once

#include "Controls/TextField.h"

#include <string>

// A label whose text is given as an English key and shown localized (VXSLocalization).
class VXLocalizedTextField : public ui::TextField {
public:
    // A non-editable, borderless label without background showing key localized.
    explicit VXLocalizedTextField(ui::Rect frame = {}, const std::string& key = {});

    // Shows the localized text of key.
    void setLocalizedStringValue(const std::string& key);
};
