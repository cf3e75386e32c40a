#pragma once

#include "Object.h"
#include "Window.h"
#include "WindowDelegate.h"

#include <memory>

namespace ui {

class Document;

// Owns one window of a document and speaks for it: the window's title follows the
// document's name, and closing the window asks the document first (unsaved changes) and
// closes the document with its last window.
class WindowController : public base::Object, public WindowDelegate {
public:
    explicit WindowController(WindowPtr window = nullptr);
    ~WindowController() override;

    WindowPtr window() const { return m_window; }
    void setWindow(const WindowPtr& window);

    std::shared_ptr<Document> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<Document>& document) { m_document = document; }

    virtual void synchronizeWindowTitleWithDocumentName();
    void showWindow();
    // Closes the window without asking.
    void close();

    // WindowDelegate
    bool windowShouldClose(Window& window) override;
    void windowWillClose(Window& window) override;

private:
    WindowPtr m_window;
    std::weak_ptr<Document> m_document;
    bool m_closing = false;
};

using WindowControllerPtr = std::shared_ptr<WindowController>;

} // namespace ui
