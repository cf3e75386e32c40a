#pragma once

#include "Controls/ImageView.h"
#include "Document/WindowController.h"

#include <memory>

class VXDocument;

// The document's plain window until the full editing window exists: a dark window holding
// one image view that shows the engine's low-resolution render of the edit, renewed when
// the document loads and whenever the processor announces a change.
class VXDocumentImageWindowController : public ui::WindowController {
public:
    static std::shared_ptr<VXDocumentImageWindowController> create(const std::shared_ptr<VXDocument>& document);
    ~VXDocumentImageWindowController() override;

    std::shared_ptr<ui::ImageView> imageView() const { return m_imageView; }
    // Asks the processor for a new low-resolution render.
    void refreshImage();

private:
    VXDocumentImageWindowController() = default;
    std::shared_ptr<ui::ImageView> m_imageView;
    std::weak_ptr<VXDocument> m_owner;
    bool m_renderPending = false;
    bool m_renderAgain = false;
};
