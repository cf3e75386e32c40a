#pragma once

#include "Value.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace base {

// Settings: stored values over registered defaults. Stored values live in a binary property
// list, by default <configuration folder>/<application identifier>/<application identifier>.plist.
// Every change is written at once (atomically), after picking up what another instance or
// process wrote to the same file in the meantime. synchronize() retries a failed write and
// reads changes made by others.
class UserDefaults {
public:
    static constexpr const char* kDefaultApplicationIdentifier = "com.veltrix.solvaneQE";

    // Reads the file at `path` if it exists; it is created on the first change.
    explicit UserDefaults(std::string path);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    static UserDefaults& standard();
    // Points standard() at another file (tests do this). Stored values are read again from
    // the new file; registered defaults are kept.
    static void setStandardPath(const std::string& path);
    // The main bundle's identifier, or kDefaultApplicationIdentifier when it has none.
    static std::string applicationIdentifier();
    static std::string defaultStandardPath();

    const std::string& path() const { return m_path; }

    // Registered values answer for keys that have no stored value; they are never written.
    void registerDefaults(const Value& dictionary);
    bool registerDefaultsFromFile(const std::string& path, std::string* error = nullptr);

    // Null when neither stored nor registered.
    Value objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::string stringForKey(const std::string& key) const;
    Value::Dictionary dictionaryForKey(const std::string& key) const;
    Value::Array arrayForKey(const std::string& key) const;
    // Registered values overlaid with stored ones.
    Value dictionaryRepresentation() const;

    // A null value removes the key. Values that cannot go into a property list (objects,
    // nulls inside containers) are refused: false and nothing changes. False as well when
    // the value was kept but could not be written yet.
    bool setObject(const Value& value, const std::string& key);
    bool setBool(bool value, const std::string& key);
    bool setInteger(std::int64_t value, const std::string& key);
    bool setDouble(double value, const std::string& key);
    bool setString(const std::string& value, const std::string& key);
    bool removeObjectForKey(const std::string& key);

    // Writes unwritten changes and reads changes others made to the file. False when a
    // write failed.
    bool synchronize();

private:
    struct FileStamp {
        std::uint64_t device = 0, inode = 0, size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool exists = false;
        bool operator==(const FileStamp&) const = default;
    };

    FileStamp stampOnDisk() const;
    void reloadLocked();
    bool changeLocked(const std::string& key, std::optional<Value> value);
    bool writeLocked();
    void setPath(std::string path);

    mutable std::mutex m_mutex;
    std::string m_path;
    Value::Dictionary m_registered;
    Value::Dictionary m_stored;
    // Changes not written yet: a value, or nullopt for a removal.
    std::map<std::string, std::optional<Value>> m_pending;
    FileStamp m_stamp;
};

} // namespace base
