#pragma once

#include "Controls/TextField.h"

// A text field whose text keeps 20 points clear of both its sides when asked: the field
// can then take clicks across a wider stretch of its row than its text fills, and the text
// stays clear of what sits beside it. Drawing, editing and placing the caret use the same
// place.
class VXRightMarginTextFieldCell : public ui::TextField {
public:
    using ui::TextField::TextField;

    static constexpr double kMargin = 20;

    bool useRightMargin() const { return m_useRightMargin; }
    void setUseRightMargin(bool use);

protected:
    // The text's place: the plain field's, 20 points in from the left edge and as much
    // short of the right one when the margins are used.
    ui::Rect textRect() const override;

private:
    bool m_useRightMargin = false;
};
