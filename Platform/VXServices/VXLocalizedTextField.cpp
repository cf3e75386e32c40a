#include "VXLocalizedTextField.h"

#include "VXSLocalization.h"

VXLocalizedTextField::VXLocalizedTextField(ui::Rect frame, const std::string& key)
    : ui::TextField(frame)
{
    setEditable(false);
    setSelectable(false);
    setBezeled(false);
    setDrawsBackground(false);
    if (!key.empty())
        setLocalizedStringValue(key);
}

void VXLocalizedTextField::setLocalizedStringValue(const std::string& key)
{
    setStringValue(VXSLocalization::localizedStringForKey(key));
}
