#pragma once

#include "Controls/TextView.h"
#include "VXLocalizedTextField.h"
#include "VXSAboutWindow.h"

#include <memory>
#include <string>
#include <vector>

// The About panel: the application's name and version, the credited names as one justified
// paragraph, and the copyright line. Loaded from the interface named "VXAboutWindow".
class VXAboutWindow : public VXSAboutWindow {
public:
    static constexpr const char* kInterfaceName = "VXAboutWindow";
    // Registers the interface (once; later calls do nothing).
    static void registerInterface();
    // The About panel, built from its interface and woken.
    static std::shared_ptr<VXAboutWindow> aboutWindow();

    void awakeFromNib() override;
    // A click outside (another window taking the keyboard) closes the panel, so the window
    // it dims is never left dimmed behind it.
    void resignKeyWindow() override;
    // Styles the names view and fills it; the copyright line becomes fully opaque.
    void configure();

    std::shared_ptr<ui::TextView> namesTextView() const { return m_namesTextView; }
    std::shared_ptr<VXLocalizedTextField> copyrightLable() const { return m_copyrightLable.lock(); }

    // The names in localized case-insensitive order, joined with ", ".
    static std::string namesText(std::vector<std::string> names);

private:
    static base::ObjectPtr buildInterface(base::Object& owner);

    std::shared_ptr<ui::TextView> m_namesTextView;
    std::weak_ptr<VXLocalizedTextField> m_copyrightLable;
};
