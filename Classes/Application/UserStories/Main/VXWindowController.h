#pragma once

#include "Document/WindowController.h"

#include <memory>

class VXContainer;
class VXMainModelProtocol;
class VXMainProtocol;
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

    std::shared_ptr<VXMainModelProtocol> mainModel() const;
    std::shared_ptr<VXWindow> vxWindow() const;
    std::shared_ptr<VXContainer> topbarContainer() const { return m_topbarContainer; }
    std::shared_ptr<VXTopbarProtocol> topbarController() const { return m_topbarController; }
    std::shared_ptr<VXMainProtocol> contentViewController() const { return m_contentViewController; }
    std::shared_ptr<VXWindowParamsSyncer> syncer() const { return m_syncer; }

    void popoverDidShow();
    void popoverDidClose();

private:
    VXWindowController() = default;
    void windowDidLoad();

    std::shared_ptr<VXContainer> m_topbarContainer;
    std::shared_ptr<VXTopbarProtocol> m_topbarController;
    std::shared_ptr<VXMainProtocol> m_contentViewController;
    std::shared_ptr<VXWindowParamsSyncer> m_syncer;
};
