#pragma once

#include "NotificationCenter.h"

#include <string>
#include <vector>

// Records the names (and objects) of the given notifications in the order they are posted.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const std::vector<std::string>& names)
    {
        for (const auto& name : names) {
            base::NotificationCenter::defaultCenter().addObserver(this, name, nullptr, [this](const base::Notification& n) {
                m_names.push_back(n.name);
                m_objects.push_back(n.object);
            });
        }
    }
    ~NotificationRecorder() { base::NotificationCenter::defaultCenter().removeObserver(this); }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const std::vector<std::string>& names() const { return m_names; }
    const std::vector<base::ObjectPtr>& objects() const { return m_objects; }
    void clear()
    {
        m_names.clear();
        m_objects.clear();
    }

private:
    std::vector<std::string> m_names;
    std::vector<base::ObjectPtr> m_objects;
};
