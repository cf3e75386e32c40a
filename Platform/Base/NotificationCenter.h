#pragma once

#include "Object.h"
#include "Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace base {

struct Notification {
    std::string name;
    ObjectPtr object;   // may be null
    Value userInfo;     // a dictionary, or null
};

class NotificationCenter;

// Ends its observation when destroyed or when remove() is called. Movable, not copyable.
class ObservationToken {
public:
    ObservationToken() = default;
    ObservationToken(ObservationToken&& other) noexcept;
    ObservationToken& operator=(ObservationToken&& other) noexcept;
    ObservationToken(const ObservationToken&) = delete;
    ObservationToken& operator=(const ObservationToken&) = delete;
    ~ObservationToken();

    void remove();
    bool isActive() const;

private:
    friend class NotificationCenter;
    struct Registry;
    ObservationToken(std::weak_ptr<Registry> registry, std::uint64_t id);

    std::weak_ptr<Registry> m_registry;
    std::uint64_t m_id = 0;
};

// Delivers notifications to observers, synchronously on the posting thread, in the order
// the observers were registered. An observer given an object hears only notifications about
// that object (the same pointer; the object is held weakly); without one it hears every
// notification of its name; an empty name means every name. Observers may be added and
// removed from any thread and from inside a handler; an observer removed during a delivery
// is not called afterwards. Posting from inside a handler delivers the nested notification
// completely before the outer delivery goes on.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    [[nodiscard]] ObservationToken addObserver(const std::string& name, const ObjectPtr& object, Handler handler);
    void removeObserver(ObservationToken& token);

    // Observations owned by a plain pointer (usually `this`), ended together by
    // removeObserver(owner) — or only those of one name and object — typically in the owner's
    // destructor.
    void addObserver(const void* owner, const std::string& name, const ObjectPtr& object, Handler handler);
    void removeObserver(const void* owner);
    void removeObserver(const void* owner, const std::string& name, const ObjectPtr& object = nullptr);

    void post(const Notification& notification);
    void post(const std::string& name, const ObjectPtr& object = nullptr, const Value& userInfo = {});
    void postNotificationName(const std::string& name, const ObjectPtr& object = nullptr, const Value& userInfo = {});

private:
    std::shared_ptr<ObservationToken::Registry> m_registry;
};

} // namespace base
