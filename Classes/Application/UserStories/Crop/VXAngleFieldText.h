#pragma once

#include <functional>
#include <string>

// The text of the angle fields of the crop and transform panels. The field's action comes
// when Return is pressed in it or it is left changed: a typed angle then applies, while
// Return on the angle as it is shown opens the angle's slider popover.
class VXAngleFieldText {
public:
    // Degrees read from typed text: a number, with or without a trailing "°", a leading "+"
    // or white space around it (a comma taken as the decimal point); false for anything else.
    static bool parseAngle(const std::string& text, double& degrees);

    // The field's action: text equal to `shown` calls showSlider; text that reads as an
    // angle calls apply with it; other text does neither (the caller shows the angle again).
    static void fieldAction(const std::string& text, const std::string& shown, const std::function<void(double)>& apply,
                            const std::function<void()>& showSlider);
};
