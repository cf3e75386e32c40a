#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace base {

// Ends an observation when destroyed (or on cancel()). Move-only; an empty token does
// nothing. Outliving the observed object is safe.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::function<void()> cancel)
        : cancel_(std::move(cancel))
    {
    }
    Observation(Observation&& other) noexcept
        : cancel_(std::exchange(other.cancel_, nullptr))
    {
    }
    Observation& operator=(Observation&& other) noexcept
    {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, nullptr);
        }
        return *this;
    }
    Observation(const Observation&) = delete;
    Observation& operator=(const Observation&) = delete;
    ~Observation() { cancel(); }

    void cancel()
    {
        if (auto f = std::exchange(cancel_, nullptr)) f();
    }
    bool isActive() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// A value whose changes can be observed. Observers are called with (old, new) only when
// set() changes the value (compared with ==), in the order they started observing.
// Use from one thread (the main thread).
template <typename T>
class Observable {
public:
    using Observer = std::function<void(const T& oldValue, const T& newValue)>;

    Observable() = default;
    explicit Observable(T value)
        : value_(std::move(value))
    {
    }
    Observable(const Observable&) = delete;
    Observable& operator=(const Observable&) = delete;

    const T& get() const { return value_; }

    void set(T value)
    {
        if (value == value_) return;
        T old = std::exchange(value_, std::move(value));
        const T current = value_; // an observer may set() again
        // Observers may end observations (their own or others') while being called: each
        // is looked up again before its call.
        std::vector<std::uint64_t> ids;
        for (const auto& entry : observers_->entries) ids.push_back(entry.first);
        auto observers = observers_;
        for (std::uint64_t id : ids) {
            auto found = observers->entries.find(id);
            if (found == observers->entries.end()) continue;
            Observer observer = found->second;
            observer(old, current);
        }
    }

    [[nodiscard]] Observation observe(Observer observer)
    {
        std::uint64_t id = observers_->nextId++;
        observers_->entries.emplace(id, std::move(observer));
        std::weak_ptr<Observers> weak = observers_;
        return Observation([weak, id] {
            if (auto observers = weak.lock()) observers->entries.erase(id);
        });
    }

private:
    struct Observers {
        std::map<std::uint64_t, Observer> entries;
        std::uint64_t nextId = 1;
    };

    T value_{};
    std::shared_ptr<Observers> observers_ = std::make_shared<Observers>();
};

} // namespace base
