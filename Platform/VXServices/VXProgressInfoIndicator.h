#pragma once

#include "View.h"

#include <memory>
#include <string>

namespace ui {
class ProgressIndicator;
class TextField;
}

// The services component's "work in progress" badge: a small rounded dark plate with a
// spinning indicator and a title, shown centred near the bottom of a view. One badge shows
// at a time; showing it elsewhere moves it.
class VXProgressInfoIndicator {
public:
    VXProgressInfoIndicator() = delete;

    static void showProgressForView(const ui::ViewPtr& view, const std::string& title);
    static void hideProgress();

    // The badge while it shows, else null; its parts for inspection.
    static ui::ViewPtr indicatorView();
    static std::shared_ptr<ui::ProgressIndicator> spinner();
    static std::shared_ptr<ui::TextField> titleField();
};
