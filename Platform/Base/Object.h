#pragma once

#include <memory>

namespace base {

// Root of every class that travels in a notification, a menu item's represented object,
// a Value, or a weak reference. Objects are held by std::shared_ptr; weak references are
// std::weak_ptr.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;
    virtual ~Object() = default;

    // The shared pointer that owns this object, cast to the caller's type.
    template <typename T = Object>
    std::shared_ptr<T> self()
    {
        return std::dynamic_pointer_cast<T>(shared_from_this());
    }

    template <typename T = Object>
    std::weak_ptr<T> weakSelf()
    {
        return self<T>();
    }
};

using ObjectPtr = std::shared_ptr<Object>;
using WeakObjectPtr = std::weak_ptr<Object>;

} // namespace base
