#include "UserDefaults.h"

#include "Bundle.h"
#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"

#include <filesystem>
#include <memory>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace base {

namespace {

std::mutex& standardMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::string& standardPathOverride()
{
    static std::string path;
    return path;
}

UserDefaults*& standardInstance()
{
    static UserDefaults* instance = nullptr;
    return instance;
}

} // namespace

UserDefaults::UserDefaults(std::string path)
{
    setPath(std::move(path));
}

UserDefaults::~UserDefaults()
{
    std::lock_guard lock(m_mutex);
    if (!m_pending.empty()) writeLocked();
}

UserDefaults& UserDefaults::standard()
{
    std::lock_guard lock(standardMutex());
    auto*& instance = standardInstance();
    if (instance == nullptr) {
        std::string path = standardPathOverride().empty() ? defaultStandardPath() : standardPathOverride();
        // Never destroyed: objects finishing late during shutdown may still use it.
        instance = new UserDefaults(path);
    }
    return *instance;
}

void UserDefaults::setStandardPath(const std::string& path)
{
    std::lock_guard lock(standardMutex());
    standardPathOverride() = path;
    if (auto* instance = standardInstance()) instance->setPath(path.empty() ? defaultStandardPath() : path);
}

std::string UserDefaults::applicationIdentifier()
{
    std::string identifier = Bundle::main().bundleIdentifier();
    // The identifier names a folder, so it must be a plain file name.
    if (!FileManager::isSafeFileName(identifier)) return kDefaultApplicationIdentifier;
    return identifier;
}

std::string UserDefaults::defaultStandardPath()
{
    std::string identifier = applicationIdentifier();
    return (fs::path(FileManager::userConfigurationDirectory()) / identifier / (identifier + ".plist")).string();
}

void UserDefaults::setPath(std::string path)
{
    std::lock_guard lock(m_mutex);
    m_path = std::move(path);
    m_pending.clear();
    reloadLocked();
}

// MARK: - Registered defaults

void UserDefaults::registerDefaults(const Value& dictionary)
{
    std::lock_guard lock(m_mutex);
    for (const auto& [key, value] : dictionary.asDictionary()) m_registered.insert_or_assign(key, value);
}

bool UserDefaults::registerDefaultsFromFile(const std::string& path, std::string* error)
{
    auto value = PropertyList::fromFile(path, error);
    if (!value) return false;
    if (!value->isDictionary()) {
        if (error != nullptr) *error = path + ": not a dictionary";
        return false;
    }
    registerDefaults(*value);
    return true;
}

// MARK: - Getters

Value UserDefaults::objectForKey(const std::string& key) const
{
    std::lock_guard lock(m_mutex);
    if (auto it = m_stored.find(key); it != m_stored.end()) return it->second;
    if (auto it = m_registered.find(key); it != m_registered.end()) return it->second;
    return {};
}

bool UserDefaults::boolForKey(const std::string& key) const { return objectForKey(key).asBool(false); }

std::int64_t UserDefaults::integerForKey(const std::string& key) const { return objectForKey(key).asInt(0); }

double UserDefaults::doubleForKey(const std::string& key) const { return objectForKey(key).asDouble(0); }

std::string UserDefaults::stringForKey(const std::string& key) const { return objectForKey(key).asString(); }

Value::Dictionary UserDefaults::dictionaryForKey(const std::string& key) const
{
    return objectForKey(key).asDictionary();
}

Value::Array UserDefaults::arrayForKey(const std::string& key) const { return objectForKey(key).asArray(); }

Value UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(m_mutex);
    Value::Dictionary merged = m_registered;
    for (const auto& [key, value] : m_stored) merged.insert_or_assign(key, value);
    return merged;
}

// MARK: - Setters

bool UserDefaults::setObject(const Value& value, const std::string& key)
{
    if (value.isNull()) return removeObjectForKey(key);
    std::string error;
    if (!PropertyList::canStore(value, &error)) {
        VXLogWarning("refused default \"", key, "\": ", error);
        return false;
    }
    std::lock_guard lock(m_mutex);
    return changeLocked(key, value);
}

bool UserDefaults::setBool(bool value, const std::string& key) { return setObject(Value(value), key); }

bool UserDefaults::setInteger(std::int64_t value, const std::string& key) { return setObject(Value(value), key); }

bool UserDefaults::setDouble(double value, const std::string& key) { return setObject(Value(value), key); }

bool UserDefaults::setString(const std::string& value, const std::string& key) { return setObject(Value(value), key); }

bool UserDefaults::removeObjectForKey(const std::string& key)
{
    std::lock_guard lock(m_mutex);
    return changeLocked(key, std::nullopt);
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    if (stampOnDisk() != m_stamp) reloadLocked();
    if (m_pending.empty()) return true;
    return writeLocked();
}

// MARK: - Storage

UserDefaults::FileStamp UserDefaults::stampOnDisk() const
{
    FileStamp stamp;
    struct stat info {};
    if (::stat(m_path.c_str(), &info) != 0) return stamp;
    stamp.exists = true;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return stamp;
}

// Reads the file again and applies the changes not written yet on top of it.
void UserDefaults::reloadLocked()
{
    m_stamp = stampOnDisk();
    m_stored.clear();
    if (m_stamp.exists) {
        std::string error;
        auto value = PropertyList::fromFile(m_path, &error);
        if (!value)
            VXLogWarning("ignoring unreadable defaults: ", error);
        else if (!value->isDictionary())
            VXLogWarning("ignoring defaults that are not a dictionary: ", m_path);
        else
            m_stored = value->asDictionary();
    }
    for (const auto& [key, value] : m_pending) {
        if (value)
            m_stored.insert_or_assign(key, *value);
        else
            m_stored.erase(key);
    }
}

bool UserDefaults::changeLocked(const std::string& key, std::optional<Value> value)
{
    m_pending.insert_or_assign(key, std::move(value));
    if (stampOnDisk() != m_stamp) {
        reloadLocked();
    } else {
        const auto& change = m_pending[key];
        if (change)
            m_stored.insert_or_assign(key, *change);
        else
            m_stored.erase(key);
    }
    return writeLocked();
}

bool UserDefaults::writeLocked()
{
    std::string error;
    std::string folder = fs::path(m_path).parent_path().string();
    if (!folder.empty() && !FileManager::createDirectory(folder, true, &error)) {
        VXLogWarning("cannot save defaults: ", error);
        return false;
    }
    if (!PropertyList::writeFile(Value(m_stored), m_path, PropertyList::Format::Binary, &error)) {
        VXLogWarning("cannot save defaults: ", error);
        return false;
    }
    m_pending.clear();
    m_stamp = stampOnDisk();
    return true;
}

} // namespace base
