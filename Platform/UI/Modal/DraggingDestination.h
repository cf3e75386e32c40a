#pragma once

#include "Pasteboard.h"
#include "View.h"
#include "Window.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// What a drag may do, as bits.
namespace DragOperation {
constexpr uint64_t None = 0;
constexpr uint64_t Copy = 1;
constexpr uint64_t Link = 2;
constexpr uint64_t Generic = 4;
constexpr uint64_t Private = 8;
constexpr uint64_t Move = 16;
constexpr uint64_t Delete = 32;
constexpr uint64_t Every = ~uint64_t(0);
} // namespace DragOperation

// What a destination learns about the drag over it.
class DraggingInfo {
public:
    DraggingInfo(PasteboardPtr pasteboard, Point locationInWindow, WindowPtr window, uint64_t sourceOperationMask,
                 int sequenceNumber);

    PasteboardPtr draggingPasteboard() const { return m_pasteboard; }
    // The pointer in the destination window's coordinates.
    Point draggingLocation() const { return m_location; }
    WindowPtr draggingDestinationWindow() const { return m_window.lock(); }
    uint64_t draggingSourceOperationMask() const { return m_sourceMask; }
    int draggingSequenceNumber() const { return m_sequence; }
    // The dragged files' absolute paths (the pasteboard's file URL items).
    std::vector<std::string> draggedFilePaths() const;

private:
    PasteboardPtr m_pasteboard;
    Point m_location;
    std::weak_ptr<Window> m_window;
    uint64_t m_sourceMask;
    int m_sequence;
};

// A view that takes drops derives from this as well and registers the types it wants
// with DragAndDrop::registerForDraggedTypes. All optional.
class DraggingDestination {
public:
    virtual ~DraggingDestination() = default;
    // The operation the drop would do here (None refuses it).
    virtual uint64_t draggingEntered(const DraggingInfo&) { return DragOperation::None; }
    // As the pointer moves; nothing keeps the answer draggingEntered gave.
    virtual std::optional<uint64_t> draggingUpdated(const DraggingInfo&) { return std::nullopt; }
    virtual void draggingExited(const DraggingInfo*) {}
    virtual bool prepareForDragOperation(const DraggingInfo&) { return true; }
    virtual bool performDragOperation(const DraggingInfo&) { return false; }
    virtual void concludeDragOperation(const DraggingInfo&) {}
};

// Delivers drags to registered views. The display backend calls draggingUpdated as a drag
// moves over a window, draggingExited when it leaves, and performDrop when it is released;
// dropFiles does the whole sequence for a drop of files (what the backend delivers when
// files are dropped on a window, and what tests call).
class DragAndDrop {
public:
    static void registerForDraggedTypes(const ViewPtr& view, const std::vector<std::string>& types);
    static void unregisterDraggedTypes(const ViewPtr& view);
    static std::vector<std::string> registeredDraggedTypes(const View& view);

    // Returns the operation the view under the pointer accepts (None when no view does).
    static uint64_t draggingUpdated(const WindowPtr& window, Point locationInWindow, const PasteboardPtr& pasteboard,
                                    uint64_t sourceOperationMask = DragOperation::Every);
    static void draggingExited(const WindowPtr& window);
    // Returns whether the destination took the drop. Ends the drag either way.
    static bool performDrop(const WindowPtr& window, Point locationInWindow, const PasteboardPtr& pasteboard,
                            uint64_t sourceOperationMask = DragOperation::Every);
    static bool dropFiles(const WindowPtr& window, Point locationInWindow, const std::vector<std::string>& paths);

    // The view the current drag is over, if one accepts it.
    static ViewPtr currentDestination();
};

} // namespace ui
