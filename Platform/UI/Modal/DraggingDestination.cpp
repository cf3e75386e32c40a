#include "DraggingDestination.h"

#include <algorithm>
#include <map>

namespace ui {

namespace {

struct Registration {
    std::weak_ptr<View> view;
    std::vector<std::string> types;
};

std::map<const View*, Registration>& registrations()
{
    static std::map<const View*, Registration> map;
    return map;
}

struct DragState {
    std::weak_ptr<Window> window;
    std::weak_ptr<View> destination;
    uint64_t operation = DragOperation::None;
    PasteboardPtr pasteboard;
    int sequence = 0;
    bool active = false;
};

DragState& state()
{
    static DragState s;
    return s;
}

int nextSequence()
{
    static int sequence = 0;
    return ++sequence;
}

const Registration* registrationFor(const View* view)
{
    auto& map = registrations();
    auto it = map.find(view);
    if (it == map.end())
        return nullptr;
    if (it->second.view.expired()) {
        map.erase(it);
        return nullptr;
    }
    return &it->second;
}

// The deepest view under the point, or one of its ancestors, registered for a type the
// pasteboard holds.
ViewPtr destinationAt(const WindowPtr& window, Point location, const Pasteboard& pasteboard)
{
    auto content = window ? window->contentView() : nullptr;
    if (!content)
        return nullptr;
    auto types = pasteboard.types();
    for (ViewPtr v = content->hitTest(location); v; v = v->superview()) {
        auto* reg = registrationFor(v.get());
        if (!reg || !dynamic_cast<DraggingDestination*>(v.get()))
            continue;
        bool wanted = std::any_of(reg->types.begin(), reg->types.end(), [&](const std::string& t) {
            return std::find(types.begin(), types.end(), t) != types.end();
        });
        if (wanted)
            return v;
    }
    return nullptr;
}

void exitCurrent(const DraggingInfo* info)
{
    auto& s = state();
    if (auto old = s.destination.lock())
        dynamic_cast<DraggingDestination&>(*old).draggingExited(info);
    s.destination.reset();
    s.operation = DragOperation::None;
}

} // namespace

DraggingInfo::DraggingInfo(PasteboardPtr pasteboard, Point locationInWindow, WindowPtr window, uint64_t sourceOperationMask,
                           int sequenceNumber)
    : m_pasteboard(std::move(pasteboard))
    , m_location(locationInWindow)
    , m_window(window)
    , m_sourceMask(sourceOperationMask)
    , m_sequence(sequenceNumber)
{
}

std::vector<std::string> DraggingInfo::draggedFilePaths() const
{
    return m_pasteboard ? m_pasteboard->readFileURLs() : std::vector<std::string> {};
}

void DragAndDrop::registerForDraggedTypes(const ViewPtr& view, const std::vector<std::string>& types)
{
    if (!view)
        return;
    auto& reg = registrations()[view.get()];
    if (reg.view.lock() != view)
        reg = Registration { view, {} };
    for (auto& type : types) {
        if (std::find(reg.types.begin(), reg.types.end(), type) == reg.types.end())
            reg.types.push_back(type);
    }
}

void DragAndDrop::unregisterDraggedTypes(const ViewPtr& view)
{
    if (view)
        registrations().erase(view.get());
}

std::vector<std::string> DragAndDrop::registeredDraggedTypes(const View& view)
{
    auto* reg = registrationFor(&view);
    return reg ? reg->types : std::vector<std::string> {};
}

uint64_t DragAndDrop::draggingUpdated(const WindowPtr& window, Point location, const PasteboardPtr& pasteboard,
                                      uint64_t sourceMask)
{
    auto& s = state();
    if (!window || !pasteboard)
        return DragOperation::None;
    if (!s.active || s.pasteboard != pasteboard || s.window.lock() != window) {
        if (s.active) {
            DraggingInfo old(s.pasteboard, location, s.window.lock(), sourceMask, s.sequence);
            exitCurrent(&old);
        }
        s = DragState {};
        s.active = true;
        s.window = window;
        s.pasteboard = pasteboard;
        s.sequence = nextSequence();
    }
    DraggingInfo info(pasteboard, location, window, sourceMask, s.sequence);
    ViewPtr target = destinationAt(window, location, *pasteboard);
    if (target != s.destination.lock()) {
        exitCurrent(&info);
        if (target) {
            s.destination = target;
            s.operation = dynamic_cast<DraggingDestination&>(*target).draggingEntered(info) & sourceMask;
        }
        return s.operation;
    }
    if (target) {
        if (auto updated = dynamic_cast<DraggingDestination&>(*target).draggingUpdated(info))
            s.operation = *updated & sourceMask;
    }
    return s.operation;
}

void DragAndDrop::draggingExited(const WindowPtr& window)
{
    auto& s = state();
    if (!s.active || s.window.lock() != window)
        return;
    DraggingInfo info(s.pasteboard, {}, window, DragOperation::Every, s.sequence);
    exitCurrent(&info);
    s = DragState {};
}

bool DragAndDrop::performDrop(const WindowPtr& window, Point location, const PasteboardPtr& pasteboard, uint64_t sourceMask)
{
    draggingUpdated(window, location, pasteboard, sourceMask);
    auto& s = state();
    auto target = s.destination.lock();
    DraggingInfo info(pasteboard, location, window, sourceMask, s.sequence);
    bool accepted = false;
    if (target && s.operation != DragOperation::None) {
        auto& destination = dynamic_cast<DraggingDestination&>(*target);
        if (destination.prepareForDragOperation(info) && destination.performDragOperation(info)) {
            destination.concludeDragOperation(info);
            accepted = true;
        }
    } else {
        exitCurrent(&info);
    }
    s = DragState {};
    return accepted;
}

bool DragAndDrop::dropFiles(const WindowPtr& window, Point location, const std::vector<std::string>& paths)
{
    auto pasteboard = Pasteboard::withName(PasteboardNameDrag);
    if (!pasteboard->writeFileURLs(paths))
        return false;
    return performDrop(window, location, pasteboard, DragOperation::Copy | DragOperation::Link | DragOperation::Generic);
}

ViewPtr DragAndDrop::currentDestination()
{
    return state().destination.lock();
}

} // namespace ui
