#include "NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace base {

namespace {

struct Observer {
    std::uint64_t id = 0;
    const void* owner = nullptr;
    std::string name;
    // The filter object: its address for identity, a weak reference to know it still lives
    // (a new object may later take the address of a dead one).
    const Object* objectIdentity = nullptr;
    WeakObjectPtr object;
    NotificationCenter::Handler handler;
    std::atomic<bool> removed{false};

    bool matches(const Notification& notification) const
    {
        if (!name.empty() && name != notification.name) return false;
        if (objectIdentity == nullptr) return true;
        return notification.object.get() == objectIdentity && !object.expired();
    }

    bool filtersOn(const std::string& otherName, const ObjectPtr& otherObject) const
    {
        return (otherName.empty() || otherName == name)
            && (otherObject == nullptr || otherObject.get() == objectIdentity);
    }
};

} // namespace

struct ObservationToken::Registry {
    std::mutex mutex;
    std::vector<std::shared_ptr<Observer>> observers; // in registration order
    std::uint64_t nextId = 1;

    std::uint64_t add(const void* owner, const std::string& name, const ObjectPtr& object,
                      NotificationCenter::Handler handler)
    {
        auto observer = std::make_shared<Observer>();
        observer->owner = owner;
        observer->name = name;
        observer->objectIdentity = object.get();
        observer->object = object;
        observer->handler = std::move(handler);
        std::lock_guard lock(mutex);
        observer->id = nextId++;
        observers.push_back(observer);
        return observer->id;
    }

    template <typename Predicate>
    void removeIf(Predicate predicate)
    {
        // The removed observers end after the lock is released: a handler may hold the last
        // reference to an object whose destructor removes observers of its own.
        std::vector<std::shared_ptr<Observer>> removed;
        std::lock_guard lock(mutex);
        auto end = std::stable_partition(observers.begin(), observers.end(),
                                         [&](const std::shared_ptr<Observer>& observer) { return !predicate(*observer); });
        for (auto it = end; it != observers.end(); ++it) {
            (*it)->removed = true;
            removed.push_back(std::move(*it));
        }
        observers.erase(end, observers.end());
    }

    bool contains(std::uint64_t id)
    {
        std::lock_guard lock(mutex);
        return std::any_of(observers.begin(), observers.end(), [&](const auto& observer) { return observer->id == id; });
    }
};

// MARK: - ObservationToken

ObservationToken::ObservationToken(std::weak_ptr<Registry> registry, std::uint64_t id)
    : m_registry(std::move(registry))
    , m_id(id)
{
}

ObservationToken::ObservationToken(ObservationToken&& other) noexcept
    : m_registry(std::move(other.m_registry))
    , m_id(other.m_id)
{
    other.m_id = 0;
}

ObservationToken& ObservationToken::operator=(ObservationToken&& other) noexcept
{
    if (this != &other) {
        remove();
        m_registry = std::move(other.m_registry);
        m_id = other.m_id;
        other.m_id = 0;
    }
    return *this;
}

ObservationToken::~ObservationToken() { remove(); }

void ObservationToken::remove()
{
    if (m_id == 0) return;
    if (auto registry = m_registry.lock()) {
        std::uint64_t id = m_id;
        registry->removeIf([id](const Observer& observer) { return observer.id == id; });
    }
    m_registry.reset();
    m_id = 0;
}

bool ObservationToken::isActive() const
{
    if (m_id == 0) return false;
    auto registry = m_registry.lock();
    return registry && registry->contains(m_id);
}

// MARK: - NotificationCenter

NotificationCenter::NotificationCenter()
    : m_registry(std::make_shared<ObservationToken::Registry>())
{
}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Never destroyed, so observers ending during shutdown find it intact.
    static auto* center = new NotificationCenter();
    return *center;
}

ObservationToken NotificationCenter::addObserver(const std::string& name, const ObjectPtr& object, Handler handler)
{
    if (!handler) return {};
    return ObservationToken(m_registry, m_registry->add(nullptr, name, object, std::move(handler)));
}

void NotificationCenter::removeObserver(ObservationToken& token) { token.remove(); }

void NotificationCenter::addObserver(const void* owner, const std::string& name, const ObjectPtr& object,
                                     Handler handler)
{
    if (owner == nullptr || !handler) return;
    m_registry->add(owner, name, object, std::move(handler));
}

void NotificationCenter::removeObserver(const void* owner)
{
    if (owner == nullptr) return;
    m_registry->removeIf([owner](const Observer& observer) { return observer.owner == owner; });
}

void NotificationCenter::removeObserver(const void* owner, const std::string& name, const ObjectPtr& object)
{
    if (owner == nullptr) return;
    m_registry->removeIf([&](const Observer& observer) {
        return observer.owner == owner && observer.filtersOn(name, object);
    });
}

void NotificationCenter::post(const Notification& notification)
{
    std::vector<std::shared_ptr<Observer>> receivers;
    {
        std::lock_guard lock(m_registry->mutex);
        for (const auto& observer : m_registry->observers)
            if (observer->matches(notification)) receivers.push_back(observer);
    }
    // Handlers run without the lock, so they may add, remove and post freely.
    for (const auto& observer : receivers) {
        if (observer->removed) continue;
        observer->handler(notification);
    }
}

void NotificationCenter::post(const std::string& name, const ObjectPtr& object, const Value& userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::postNotificationName(const std::string& name, const ObjectPtr& object, const Value& userInfo)
{
    post(Notification{name, object, userInfo});
}

} // namespace base
