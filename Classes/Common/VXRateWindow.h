#pragma once

#include "VXTopBarLessWindow.h"

#include <memory>
#include <string>

namespace ui {
class ImageView;
class TextField;
}

// The rating prompt: thanks the user and offers to write a review or send feedback. It is
// a complete window, but the hooks through which the rest of the application reaches it
// (after an export, after images were prepared for sharing) do nothing: nothing opens it
// on its own. Main thread only.
class VXRateWindow : public VXTopBarLessWindow {
public:
    static constexpr const char* kInterfaceName = "VXRateWindow";
    // User-defaults keys of the two web pages (registered from the defaults file).
    static constexpr const char* kReviewPageURLKey = "VXReviewPageURL";
    static constexpr const char* kFeedbackPageURLKey = "VXFeedbackPageURL";

    VXRateWindow();

    // The hook after an export or a share preparation: does nothing.
    static void runWindowIfNeeded();
    // Builds the window from its interface, runs it as the application's modal window and
    // answers whether the user went to the review or the feedback page.
    static bool runWindow();
    static void registerInterface();

    void awakeFromNib();
    void cancel();
    void review();
    void feedback();

    std::shared_ptr<ui::TextField> thanksForUsingTextField() const { return m_thanksForUsingTextField; }
    std::shared_ptr<ui::ImageView> imageView() const { return m_imageView.lock(); }

private:
    static base::ObjectPtr buildInterface(base::Object& owner);
    void openPage(const char* key);

    std::shared_ptr<ui::TextField> m_thanksForUsingTextField;
    std::weak_ptr<ui::ImageView> m_imageView;
};
