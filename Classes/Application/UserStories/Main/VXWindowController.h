#pragma once

#include "Document/WindowController.h"

#include <cstdint>
#include <memory>

class VXContainer;
class VXMainModelProtocol;
class VXMainProtocol;
class VXSuperPopoverController;
class VXTopbarProtocol;
class VXWindow;
class VXWindowParamsSyncer;

// Drives one document window: the window holds a top-bar container over the main view
// (both panels made by the factory), remembers its frame through the params syncer and
// lets pressure events through while a kit popover shows.
class VXWindowController : public ui::WindowController {
public:
    static constexpr double kTopbarHeight = 38;
    static constexpr double kDefaultWidth = 1200;
    static constexpr double kDefaultHeight = 780;

    // The window with its main view, not yet given a document.
    static std::shared_ptr<VXWindowController> create();
    // The window for the document: made, then given the document (the main view reloads).
    static std::shared_ptr<VXWindowController> create(const std::shared_ptr<ui::Document>& document);
    ~VXWindowController() override;

    // The document hookup: a new top bar for the document, the main view given the
    // document and reloaded, the window given the document. Only for documents that are
    // a VXMainModelProtocol.
    void setDocument(const std::shared_ptr<ui::Document>& document);
    // The window's title and the top bar's file name follow the document: its package once
    // it has one, else its photo.
    void synchronizeWindowTitleWithDocumentName() override;

    std::shared_ptr<VXMainModelProtocol> mainModel() const;
    std::shared_ptr<VXWindow> vxWindow() const;
    std::shared_ptr<VXContainer> topbarContainer() const { return m_topbarContainer; }
    std::shared_ptr<VXTopbarProtocol> topbarController() const { return m_topbarController; }
    std::shared_ptr<VXMainProtocol> contentViewController() const { return m_contentViewController; }
    std::shared_ptr<VXWindowParamsSyncer> syncer() const { return m_syncer; }

    // Observers of the kit popovers of every window: while one shows, pressure events are
    // intercepted; the one owned by this window is remembered so it can be closed.
    void popoverDidShow(const std::shared_ptr<VXSuperPopoverController>& popover = nullptr);
    void popoverDidClose(const std::shared_ptr<VXSuperPopoverController>& popover = nullptr);
    std::shared_ptr<VXSuperPopoverController> shownPopover() const { return m_shownPopover.lock(); }

    // --- Window-delegate answers
    // window:willPositionSheet:usingRect: — sheets come out one point lower.
    ui::Rect windowWillPositionSheet(ui::Window& window, const ui::WindowPtr& sheet, ui::Rect rect);
    // window:willUseFullScreenPresentationOptions:
    uint64_t windowWillUseFullScreenPresentationOptions(ui::Window& window, uint64_t proposedOptions);
    void windowDidEnterFullScreen(ui::Window& window) override;
    void windowDidExitFullScreen(ui::Window& window) override;
    void windowDidFailToEnterFullScreen(ui::Window& window);
    // Closes the kit popover of every window of the application. The platform announces
    // only the finished minimise, which runs it too.
    void windowWillMiniaturize(ui::Window& window);
    void windowDidMiniaturize(ui::Window& window) override;

    // Presentation options: full screen, auto-hidden toolbar, auto-hidden menu bar and hidden
    // dock for a window in image full screen; hidden dock and menu bar once it is there.
    static constexpr uint64_t kImageFullScreenPresentationOptions = 3078;
    static constexpr uint64_t kImageFullScreenApplicationOptions = 10;

private:
    VXWindowController() = default;
    void windowDidLoad();

    std::shared_ptr<VXContainer> m_topbarContainer;
    std::shared_ptr<VXTopbarProtocol> m_topbarController;
    std::shared_ptr<VXMainProtocol> m_contentViewController;
    std::shared_ptr<VXWindowParamsSyncer> m_syncer;
    std::weak_ptr<VXSuperPopoverController> m_shownPopover;
};
