#include "X11Clipboard.h"

#include "X11ConnectionLoss.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace display {

namespace {

// What another program may hand us at most; more is refused (it would only exhaust memory).
constexpr size_t kMaxIncoming = size_t(256) << 20;

struct Property {
    Atom type = 0;
    int format = 0;
    std::vector<uint8_t> bytes; // format 32 items are longs, as Xlib gives them
};

// Reads (and deletes) a property of window whole.
std::optional<Property> takeProperty(Display* display, Window window, Atom property)
{
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, long(kMaxIncoming / 4), True, AnyPropertyType, &type, &format,
                           &count, &after, &data)
        != Success)
        return std::nullopt;
    if (after > 0) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Property result;
    result.type = type;
    result.format = format;
    size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (data && count)
        result.bytes.assign(data, data + count * unit);
    if (data)
        XFree(data);
    return result;
}

Bool isStampNotify(Display*, XEvent* event, XPointer arg)
{
    auto* wanted = reinterpret_cast<std::pair<Window, Atom>*>(arg);
    return event->type == PropertyNotify && event->xproperty.window == wanted->first && event->xproperty.atom == wanted->second;
}

} // namespace

struct X11Clipboard::Impl {
    X11Clipboard* owner = nullptr;
    Display* display = nullptr;
    Window window = 0;
    int wake[2] = { -1, -1 };
    size_t chunk = 65536;
    Atom CLIPBOARD, TARGETS, INCR, UTF8_STRING, TEXT, TIMESTAMP, MULTIPLE, PROPERTY, STAMP, TEXT_PLAIN, TEXT_PLAIN_UTF8;

    std::thread thread;
    mutable std::mutex mutex;
    std::condition_variable condition;
    std::deque<std::function<void()>> commands;
    bool stopping = false;
    std::atomic<bool> lost { false };

    // What we offer while we hold the clipboard.
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> contents;
    bool owned = false;
    Time ownedSince = CurrentTime;

    // The read under way (one at a time).
    struct Read {
        Atom target = 0;
        bool incremental = false;
        bool done = false;
        std::optional<Property> result;
    };
    std::shared_ptr<Read> reading;

    // Contents going to other programs in increments.
    struct Outgoing {
        Window requestor;
        Atom property;
        Atom type;
        std::shared_ptr<const std::vector<uint8_t>> data;
        size_t offset;
    };
    std::vector<Outgoing> outgoing;

    void post(std::function<void()> command)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            commands.push_back(std::move(command));
        }
        char byte = 1;
        (void)!::write(wake[1], &byte, 1);
    }

    void loop()
    {
        while (true) {
            std::deque<std::function<void()>> work;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (stopping)
                    return;
                work.swap(commands);
            }
            for (auto& command : work)
                command();
            while (!lost && XPending(display)) {
                XEvent event;
                XNextEvent(display, &event);
                handle(event);
            }
            // A lost connection has nothing more to read: only the commands wake the loop.
            pollfd fds[2] = { { lost ? -1 : ConnectionNumber(display), POLLIN, 0 }, { wake[0], POLLIN, 0 } };
            poll(fds, 2, -1);
            if (fds[1].revents & POLLIN) {
                char buffer[64];
                while (::read(wake[0], buffer, sizeof buffer) > 0) {
                }
            }
        }
    }

    std::shared_ptr<const std::vector<uint8_t>> contentFor(Atom target)
    {
        std::string name;
        if (target == UTF8_STRING || target == XA_STRING || target == TEXT || target == TEXT_PLAIN || target == TEXT_PLAIN_UTF8) {
            name = TextType;
        } else {
            char* atomName = XGetAtomName(display, target);
            if (!atomName)
                return nullptr;
            name = atomName;
            XFree(atomName);
        }
        std::lock_guard<std::mutex> lock(mutex);
        auto found = contents.find(name);
        return found == contents.end() ? nullptr : found->second;
    }

    void serve(const XSelectionRequestEvent& request)
    {
        XEvent reply {};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = request.display;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        reply.xselection.property = 0;
        Atom property = request.property ? request.property : request.target;
        bool holding;
        {
            std::lock_guard<std::mutex> lock(mutex);
            holding = owned;
        }
        if (holding && request.selection == CLIPBOARD) {
            if (request.target == TARGETS) {
                std::vector<Atom> atoms { TARGETS, TIMESTAMP };
                std::vector<std::string> names;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    for (auto& [type, data] : contents)
                        names.push_back(type);
                }
                for (auto& name : names) {
                    if (name == TextType) {
                        atoms.insert(atoms.end(), { UTF8_STRING, TEXT_PLAIN_UTF8, TEXT_PLAIN, XA_STRING, TEXT });
                    } else {
                        atoms.push_back(XInternAtom(display, name.c_str(), False));
                    }
                }
                XChangeProperty(display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(atoms.data()), int(atoms.size()));
                reply.xselection.property = property;
            } else if (request.target == TIMESTAMP) {
                long stamp = long(ownedSince);
                XChangeProperty(display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                                reinterpret_cast<unsigned char*>(&stamp), 1);
                reply.xselection.property = property;
            } else if (auto data = contentFor(request.target)) {
                if (data->size() > chunk) {
                    // In increments: announce the size, then a piece each time the
                    // requestor deletes the property, ending with an empty piece.
                    XSelectInput(display, request.requestor, PropertyChangeMask);
                    long size = long(data->size());
                    XChangeProperty(display, request.requestor, property, INCR, 32, PropModeReplace,
                                    reinterpret_cast<unsigned char*>(&size), 1);
                    outgoing.push_back({ request.requestor, property, request.target, data, 0 });
                } else {
                    XChangeProperty(display, request.requestor, property, request.target, 8, PropModeReplace,
                                    data->data(), int(data->size()));
                }
                reply.xselection.property = property;
            }
        }
        XSendEvent(display, request.requestor, False, 0, &reply);
        XFlush(display);
    }

    void sendNextPiece(const XPropertyEvent& event)
    {
        auto it = std::find_if(outgoing.begin(), outgoing.end(), [&](const Outgoing& o) {
            return o.requestor == event.window && o.property == event.atom;
        });
        if (it == outgoing.end())
            return;
        size_t remaining = it->data->size() - it->offset;
        size_t piece = std::min(remaining, chunk);
        XChangeProperty(display, it->requestor, it->property, it->type, 8, PropModeReplace,
                        it->data->data() + it->offset, int(piece));
        it->offset += piece;
        if (piece == 0) {
            XSelectInput(display, it->requestor, NoEventMask);
            outgoing.erase(it);
        }
        XFlush(display);
    }

    void finishRead(std::optional<Property> result)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reading)
            return;
        reading->result = std::move(result);
        reading->done = true;
        reading.reset();
        condition.notify_all();
    }

    void handle(XEvent& event)
    {
        switch (event.type) {
        case SelectionRequest:
            serve(event.xselectionrequest);
            break;
        case SelectionClear: {
            bool lost = false;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (event.xselectionclear.selection == CLIPBOARD && owned) {
                    owned = false;
                    contents.clear();
                    lost = true;
                }
            }
            if (lost && owner->onLost)
                owner->onLost();
            break;
        }
        case SelectionNotify: {
            std::shared_ptr<Read> current;
            {
                std::lock_guard<std::mutex> lock(mutex);
                current = reading;
            }
            if (!current || event.xselection.target != current->target)
                break;
            if (event.xselection.property == 0) {
                finishRead(std::nullopt);
                break;
            }
            auto property = takeProperty(display, window, PROPERTY);
            if (property && property->type == INCR) {
                current->incremental = true;
                current->result = Property {};
                break; // the pieces follow as property changes
            }
            finishRead(property);
            break;
        }
        case PropertyNotify:
            if (event.xproperty.window == window) {
                std::shared_ptr<Read> current;
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    current = reading;
                }
                if (!current || !current->incremental || event.xproperty.atom != PROPERTY
                    || event.xproperty.state != PropertyNewValue)
                    break;
                auto piece = takeProperty(display, window, PROPERTY);
                if (!piece) {
                    finishRead(std::nullopt);
                } else if (piece->bytes.empty()) {
                    Property whole = *current->result;
                    whole.type = piece->type;
                    whole.format = piece->format;
                    finishRead(whole);
                } else if (current->result->bytes.size() + piece->bytes.size() > kMaxIncoming) {
                    finishRead(std::nullopt);
                } else {
                    auto& bytes = current->result->bytes;
                    bytes.insert(bytes.end(), piece->bytes.begin(), piece->bytes.end());
                }
            } else if (event.xproperty.state == PropertyDelete) {
                sendNextPiece(event.xproperty);
            }
            break;
        default:
            break;
        }
    }

    // Asks the owner for target and waits up to timeout seconds for the answer.
    std::optional<Property> convert(Atom target, double timeout)
    {
        auto request = std::make_shared<Read>();
        request->target = target;
        post([this, request] {
            {
                std::lock_guard<std::mutex> lock(mutex);
                reading = request;
            }
            XDeleteProperty(display, window, PROPERTY);
            XConvertSelection(display, CLIPBOARD, request->target, PROPERTY, window, CurrentTime);
            XFlush(display);
        });
        std::unique_lock<std::mutex> lock(mutex);
        condition.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return request->done; });
        if (!request->done) {
            if (reading == request)
                reading.reset();
            return std::nullopt;
        }
        return request->result;
    }
};

X11Clipboard::X11Clipboard(std::unique_ptr<Impl> impl)
    : m_impl(std::move(impl))
{
    m_impl->owner = this;
}

std::unique_ptr<X11Clipboard> X11Clipboard::open()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->display = display;
    watchX11ConnectionLoss(display, &impl->lost);
    if (pipe2(impl->wake, O_NONBLOCK | O_CLOEXEC) != 0) {
        XCloseDisplay(display);
        return nullptr;
    }
    impl->window = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, impl->window, PropertyChangeMask);
    auto atom = [&](const char* name) { return XInternAtom(display, name, False); };
    impl->CLIPBOARD = atom("CLIPBOARD");
    impl->TARGETS = atom("TARGETS");
    impl->INCR = atom("INCR");
    impl->UTF8_STRING = atom("UTF8_STRING");
    impl->TEXT = atom("TEXT");
    impl->TIMESTAMP = atom("TIMESTAMP");
    impl->MULTIPLE = atom("MULTIPLE");
    impl->PROPERTY = atom("SOLVANE_CLIPBOARD");
    impl->STAMP = atom("SOLVANE_CLIPBOARD_TIME");
    impl->TEXT_PLAIN = atom("text/plain");
    impl->TEXT_PLAIN_UTF8 = atom(TextType);
    long maxRequest = XExtendedMaxRequestSize(display);
    if (maxRequest <= 0)
        maxRequest = XMaxRequestSize(display);
    impl->chunk = std::clamp<size_t>(size_t(maxRequest) * 4 - 1024, 4096, 262144);
    XFlush(display);
    std::unique_ptr<X11Clipboard> clipboard(new X11Clipboard(std::move(impl)));
    Impl* raw = clipboard->m_impl.get();
    raw->thread = std::thread([raw] { raw->loop(); });
    return clipboard;
}

X11Clipboard::~X11Clipboard()
{
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        m_impl->stopping = true;
    }
    char byte = 1;
    (void)!::write(m_impl->wake[1], &byte, 1);
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    // A lost connection is left alone: Xlib keeps it locked for the thread that found it
    // lost, and any call on it from here would wait for ever.
    if (!m_impl->lost) {
        XDestroyWindow(m_impl->display, m_impl->window);
        XCloseDisplay(m_impl->display);
    }
    close(m_impl->wake[0]);
    close(m_impl->wake[1]);
}

void X11Clipboard::offer(std::map<std::string, std::vector<uint8_t>> contents)
{
    if (contents.empty())
        return;
    std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> shared;
    for (auto& [type, data] : contents)
        shared[type] = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    Impl* impl = m_impl.get();
    {
        // Owned from now on for readers in this process; the server hears of it next.
        std::lock_guard<std::mutex> lock(impl->mutex);
        impl->contents = shared;
        impl->owned = true;
    }
    impl->post([impl] {
        // Ownership needs a real server time: a property change brings one.
        XChangeProperty(impl->display, impl->window, impl->STAMP, XA_STRING, 8, PropModeAppend, nullptr, 0);
        std::pair<Window, Atom> wanted { impl->window, impl->STAMP };
        XEvent event;
        XIfEvent(impl->display, &event, isStampNotify, reinterpret_cast<XPointer>(&wanted));
        impl->ownedSince = event.xproperty.time;
        XSetSelectionOwner(impl->display, impl->CLIPBOARD, impl->window, impl->ownedSince);
        if (XGetSelectionOwner(impl->display, impl->CLIPBOARD) != impl->window) {
            std::lock_guard<std::mutex> lock(impl->mutex);
            impl->owned = false;
            impl->contents.clear();
        }
        XFlush(impl->display);
    });
}

bool X11Clipboard::ownsClipboard() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->owned;
}

std::vector<std::string> X11Clipboard::types(double timeout)
{
    std::vector<std::string> result;
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (m_impl->owned) {
            for (auto& [type, data] : m_impl->contents)
                result.push_back(type);
            return result;
        }
    }
    auto property = m_impl->convert(m_impl->TARGETS, timeout);
    if (!property || property->format != 32)
        return result;
    size_t count = property->bytes.size() / sizeof(long);
    const long* atoms = reinterpret_cast<const long*>(property->bytes.data());
    std::vector<Atom> list(atoms, atoms + count);
    // Atom names come from the server: ask on the clipboard's thread.
    std::vector<std::string> names;
    bool done = false;
    Impl* impl = m_impl.get();
    impl->post([&, impl] {
        std::vector<std::string> found;
        for (Atom a : list) {
            if (a == impl->UTF8_STRING || a == XA_STRING || a == impl->TEXT_PLAIN_UTF8 || a == impl->TEXT_PLAIN) {
                found.push_back(TextType);
                continue;
            }
            if (a == impl->TARGETS || a == impl->TIMESTAMP || a == impl->MULTIPLE || a == impl->TEXT)
                continue;
            if (char* name = XGetAtomName(impl->display, a)) {
                found.push_back(name);
                XFree(name);
            }
        }
        std::lock_guard<std::mutex> lock(impl->mutex);
        names = std::move(found);
        done = true;
        impl->condition.notify_all();
    });
    std::unique_lock<std::mutex> lock(impl->mutex);
    impl->condition.wait(lock, [&] { return done; });
    for (auto& name : names) {
        if (std::find(result.begin(), result.end(), name) == result.end())
            result.push_back(name);
    }
    return result;
}

std::optional<std::vector<uint8_t>> X11Clipboard::read(const std::string& type, double timeout)
{
    {
        std::lock_guard<std::mutex> lock(m_impl->mutex);
        if (m_impl->owned) {
            auto found = m_impl->contents.find(type);
            if (found == m_impl->contents.end())
                return std::nullopt;
            return *found->second;
        }
    }
    std::vector<Atom> targets;
    if (type == TextType)
        targets = { m_impl->UTF8_STRING, m_impl->TEXT_PLAIN_UTF8, XA_STRING };
    else
        targets = { XInternAtom(m_impl->display, type.c_str(), False) };
    for (Atom target : targets) {
        auto property = m_impl->convert(target, timeout);
        if (!property || property->format != 8)
            continue;
        if (target == XA_STRING) {
            // Latin-1 to UTF-8.
            std::vector<uint8_t> utf8;
            for (uint8_t c : property->bytes) {
                if (c < 0x80) {
                    utf8.push_back(c);
                } else {
                    utf8.push_back(uint8_t(0xC0 | (c >> 6)));
                    utf8.push_back(uint8_t(0x80 | (c & 0x3F)));
                }
            }
            return utf8;
        }
        return property->bytes;
    }
    return std::nullopt;
}

uint64_t X11Clipboard::ownerStamp(double timeout)
{
    if (ownsClipboard())
        return 0;
    Window holder = 0;
    bool done = false;
    Impl* impl = m_impl.get();
    impl->post([&, impl] {
        Window found = XGetSelectionOwner(impl->display, impl->CLIPBOARD);
        std::lock_guard<std::mutex> lock(impl->mutex);
        holder = found;
        done = true;
        impl->condition.notify_all();
    });
    {
        std::unique_lock<std::mutex> lock(impl->mutex);
        impl->condition.wait(lock, [&] { return done; });
    }
    if (!holder)
        return 0;
    auto property = impl->convert(impl->TIMESTAMP, timeout);
    if (!property || property->format != 32 || property->bytes.size() < sizeof(long))
        return 0;
    long time = 0;
    std::memcpy(&time, property->bytes.data(), sizeof(long));
    return (uint64_t(holder) << 32) ^ uint64_t(uint32_t(time));
}

} // namespace display
