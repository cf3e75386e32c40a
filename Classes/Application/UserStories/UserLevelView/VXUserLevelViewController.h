#pragma once

#include "Application.h"
#include "Common/VXViewController.h"
#include "Value.h"

#include <memory>
#include <string>

class VXAbstractBackgroundView;
class VXAppStateProtocol;
class VXCATextLabel;

namespace base {
class Notification;
}

// Told when the chooser has done its work; the main view then lets it go.
class VXUserLevelViewControllerProtocol {
public:
    virtual ~VXUserLevelViewControllerProtocol() = default;
    virtual void finishedAdjustingUIForUserLevel() = 0;
};

// The first-run question: three tiles (Basic, Medium, Pro) over the preview area. A choice
// records in settings.plist of the shared container that the question was answered, gives
// the window's app state the level so the panels are laid out for it, and then starts the
// document the window holds or opens the sample images. Opening a file while the question
// shows answers it with Pro (a saved edit keeps its panels). Main thread only.
class VXUserLevelViewController : public VXViewController {
public:
    enum Level : unsigned { Basic = 1, Medium = 2, Pro = 3 };
    static constexpr const char* kOnboardingAlreadyShownKey = "onboardingAlreadyShown";
    // The designed size of the screen; smaller windows scale it down about its centre.
    static constexpr double kDesignedWidth = 900;
    static constexpr double kDesignedHeight = 460;

    VXUserLevelViewController();
    ~VXUserLevelViewController() override;

    // --- settings.plist in the shared container
    static std::string settingsPlistPath();
    // An empty dictionary when the file is missing or unreadable.
    static base::Value savedSettings();
    // Writes the whole dictionary atomically; false when it could not be written.
    static bool setSavedSettings(const base::Value& settings);
    // True only once a level was chosen (or the question was answered by opening a file).
    static bool onboardingAlreadyShown();
    // A window that opens with a file while the question is due (files named at launch):
    // the file answers it, as opening a file while it shows does: recorded, and all panels
    // for a picture (a saved edit keeps its panels).
    static void answerWithOpenedFile(const std::shared_ptr<VXMainModelProtocol>& model);

    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;

    // The choice (1 Basic, 2 Medium, 3 Pro); once per chooser.
    void setSelectedUserLevel(unsigned level);
    // kVXOnboardingAutoCompleteNotification: a file was given to the document meanwhile.
    void autoComplete(const base::Notification& notification);

    std::shared_ptr<VXUserLevelViewControllerProtocol> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<VXUserLevelViewControllerProtocol>& delegate) { m_delegate = delegate; }

    bool documentFormat() const { return m_documentFormat; }
    // Scales the screen to fit its container (never above 1).
    void rescale();
    double scale() const { return m_scale; }

    std::shared_ptr<VXAbstractBackgroundView> backgroundView() const { return m_backgroundView; }
    // The tile of a level (1 to 3), its caption and its picture.
    ui::ViewPtr tileView(unsigned level) const;
    std::shared_ptr<VXCATextLabel> captionButton(unsigned level) const;
    ui::ViewPtr hoveredView() const { return m_hoveredView.lock(); }
    // The tile under a point of the window, or 0.
    unsigned levelAtWindowPoint(ui::Point point) const;
    // setHover:onView: — animates the tile (and its caption) into or out of the hover look.
    void setHover(bool hover, const ui::ViewPtr& tile);

private:
    ui::EventPtr handleEvent(const ui::EventPtr& event);
    void removeMonitors();
    std::shared_ptr<VXAppStateProtocol> appState() const;

    std::weak_ptr<VXUserLevelViewControllerProtocol> m_delegate;
    bool m_documentFormat = false;
    bool m_chosen = false;
    double m_scale = 1;
    ui::Application::MonitorToken m_localEventMonitor;
    std::shared_ptr<VXAbstractBackgroundView> m_backgroundView;
    ui::ViewPtr m_tiles[3];
    std::shared_ptr<VXCATextLabel> m_captions[3];
    ui::ViewPtr m_images[3];
    std::weak_ptr<ui::View> m_hoveredView;
};
