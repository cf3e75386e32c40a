#pragma once

#include "VXQSuperMenuItem.h"

#include <functional>
#include <memory>
#include <string>

// A row of the crop ratio menu: its title and, for the fixed ratios, a small picture of the
// ratio (the image of the name, "_on" while chosen, "_over" under the pointer). A row without
// a picture is drawn with its text indented to the pictures' text.
class VXCropRatioMenuItem : public VXQSuperMenuItem {
public:
    // initWithTitle:image:selector:target: — the action is a closure here.
    static std::shared_ptr<VXCropRatioMenuItem> create(const std::string& title, const std::string& imageName, int64_t tag,
                                                       std::function<void(ui::MenuItem&)> action);

    const std::string& imageName() const { return m_imageName; }
    // The text's leading distance: 26 without a picture.
    double textFieldLeading() const { return m_textFieldLeading; }
    void viewWillAppear();
    // Drawn by the menu as a plain row with its images.
    std::string className() const override { return kClassName; }

private:
    std::string m_imageName;
    double m_textFieldLeading = 8;
};
