#include "Document/WindowController.h"

#include "Document/Document.h"

namespace ui {

WindowController::WindowController(WindowPtr window)
{
    setWindow(window);
}

WindowController::~WindowController() = default;

void WindowController::setWindow(const WindowPtr& window)
{
    m_window = window;
    // The delegate is set by whoever adds the controller (it needs shared_from_this).
}

void WindowController::synchronizeWindowTitleWithDocumentName()
{
    if (auto doc = document(); doc && m_window)
        m_window->setTitle(doc->displayName());
}

void WindowController::showWindow()
{
    if (m_window)
        m_window->makeKeyAndOrderFront();
}

void WindowController::close()
{
    if (m_window && !m_closing) {
        m_closing = true;
        auto window = m_window;
        window->close();
    }
}

bool WindowController::windowShouldClose(Window&)
{
    auto doc = document();
    if (!doc || doc->windowControllers().size() > 1 || !doc->isDocumentEdited())
        return true;
    // Ask about unsaved changes; the window closes (with the document) once allowed.
    std::weak_ptr<Document> weakDoc = doc;
    doc->canCloseDocumentWithCompletion([weakDoc](bool shouldClose) {
        if (auto d = weakDoc.lock(); d && shouldClose)
            d->close();
    });
    return false;
}

void WindowController::windowWillClose(Window&)
{
    auto keep = self<WindowController>();
    m_closing = true;
    if (auto doc = document()) {
        doc->removeWindowController(keep);
        if (doc->windowControllers().empty() && !doc->isClosed())
            doc->close();
    }
}

} // namespace ui
