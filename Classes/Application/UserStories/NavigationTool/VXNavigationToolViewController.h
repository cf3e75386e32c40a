#pragma once

#include "Application/UserStories/NavigationTool/VXNavigationToolProtocol.h"
#include "Common/VXViewController.h"
#include "Modal/Menu.h"

#include <functional>
#include <memory>
#include <vector>

class VXAbstractButton;
class VXAppStateProtocol;

namespace ui {
class Control;
}

// The tool strip: one button per editing mode (its tag is the mode's number) and a
// plug-ins button. A button starts a transit to its mode from an editing mode; after every
// transit the button of the current mode is the pushed one.
class VXNavigationToolViewController : public VXViewController, public virtual VXNavigationToolProtocol {
public:
    static constexpr double kButtonSize = 36;

    VXNavigationToolViewController();
    ~VXNavigationToolViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel) override;
    void loadView() override;
    void viewDidLoad() override;
    // Renders the buttons' images into the named image cache, so that the strip's view is
    // built without waiting for them. Safe on any thread.
    static void prepareImages();

    // --- Buttons
    std::shared_ptr<VXAbstractButton> handButton() const { return m_buttons[0]; }
    std::shared_ptr<VXAbstractButton> brushButton() const { return m_buttons[1]; }
    std::shared_ptr<VXAbstractButton> gradientButton() const { return m_buttons[2]; }
    std::shared_ptr<VXAbstractButton> radialButton() const { return m_buttons[3]; }
    std::shared_ptr<VXAbstractButton> cloneButton() const { return m_buttons[4]; }
    std::shared_ptr<VXAbstractButton> transformButton() const { return m_buttons[5]; }
    std::shared_ptr<VXAbstractButton> eraseButton() const { return m_buttons[6]; }
    std::shared_ptr<VXAbstractButton> denoiseButton() const { return m_buttons[7]; }
    std::shared_ptr<VXAbstractButton> cropButton() const { return m_buttons[8]; }
    std::shared_ptr<VXAbstractButton> pluginsButton() const { return m_pluginsButton; }
    // The plug-ins menu the button showed last.
    ui::MenuPtr pluginsMenu() const { return m_pluginsMenu; }
    const std::vector<std::shared_ptr<VXAbstractButton>>& modeButtons() const { return m_buttons; }

    // --- Actions
    void changeModeAction(ui::Control& sender);
    void pluginsButtonDidPress(ui::Control& sender);
    // Pushes exactly the button of the current mode.
    void validationButton();
    void configurePluginsButtonVisibility();

    // What the plug-ins button shows (the document's plug-ins menu, from the button; the
    // closure is called when the menu closes). Nothing until the application sets it.
    using PluginsMenuPresenter = std::function<void(VXNavigationToolViewController& strip, VXAbstractButton& button,
                                                    std::function<void()> didClose)>;
    static void setPluginsMenuPresenter(PluginsMenuPresenter presenter);

private:
    std::shared_ptr<VXAppStateProtocol> appState() const;
    void observeTransits();

    std::vector<std::shared_ptr<VXAbstractButton>> m_buttons;
    std::shared_ptr<VXAbstractButton> m_pluginsButton;
    // The plug-ins popover menu while it shows (rebuilt on every press).
    ui::MenuPtr m_pluginsMenu;
};
