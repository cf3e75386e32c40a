#pragma once

#include "Controls/Button.h"
#include "Controls/TextField.h"
#include "Window.h"

#include "VXAbstractBackgroundView.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

// The progress sheet: a small window with a title ("Loading..." unless the caller names the
// work). Built by the interface builder registered under the class's name.
class VXProgressWindow : public ui::Window {
public:
    explicit VXProgressWindow(ui::Rect contentRect = { 0, 0, 300, 84 });

    // The sheet built from the interface named "VXProgressWindow": clear background, not
    // opaque. Null when the interface gives no progress window.
    static std::shared_ptr<VXProgressWindow> progressWindow();
    static std::shared_ptr<VXProgressWindow> progressWindowWithTitle(const std::string& title);

    // The interfaces of this sheet and of the percent sheet (done once, on first use).
    static void registerInterfaces();

    // Called once the interface is built and the outlets are wired.
    virtual void awakeFromNib();

    // The localized title; empty means the default title.
    std::string progressTitle() const;
    // Localizes the title, keeps it and shows it (on the main thread; callable from any).
    void setProgressTitle(const std::string& title);
    void updateProgressTitle();
    // Gives the title as many lines as it needs at the sheet's width, growing the sheet
    // downwards from its top edge (main thread).
    void fitTitle();

    // Work the user may stop: a "Cancel" button on the sheet calls handler (on the main
    // thread, once). Nothing, or an empty handler, leaves the sheet without the button.
    void setCancelHandler(std::function<void()> handler);
    std::shared_ptr<ui::Button> cancelButton() const { return m_cancelButton; }

    bool showDisabledBackground() const { return m_showDisabledBackground; }
    void setShowDisabledBackground(bool show);

    // --- Outlets
    std::weak_ptr<ui::TextField> titleTextField;
    std::weak_ptr<VXAbstractBackgroundView> backgroundDisablingView;

protected:
    // The first object the named interface builds, when it is a progress window.
    static std::shared_ptr<VXProgressWindow> loadProgressWindow(const std::string& interfaceName);
    // Runs work on the main thread: at once when already there, otherwise queued.
    void runOnMainThread(std::function<void(VXProgressWindow&)> work);
    // Builds the common content (background, disabling view, title) into a new sheet.
    static void buildCommonContent(VXProgressWindow& sheet);

private:
    // Set from any thread, shown on the main thread.
    mutable std::mutex m_titleMutex;
    std::string m_progressTitle;
    bool m_showDisabledBackground = false;
    std::function<void()> m_cancelHandler;
    std::shared_ptr<ui::Button> m_cancelButton;
};
