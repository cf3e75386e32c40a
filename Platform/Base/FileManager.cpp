#include "FileManager.h"
#include "QuitSignals.h"

#include <algorithm>
#include <new>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <fcntl.h>
#include <pwd.h>
#include <random>
#include <sys/random.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace base {

namespace {

void setError(std::string* error, const std::string& message)
{
    if (error != nullptr) *error = message;
}

void setErrno(std::string* error, const std::string& what, const std::string& path, int code)
{
    setError(error, what + " " + path + ": " + std::strerror(code));
}

void setErrorCode(std::string* error, const std::string& what, const std::string& path, const std::error_code& code)
{
    setError(error, what + " " + path + ": " + code.message());
}

std::string homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
    struct passwd entry {};
    struct passwd* result = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &result) == 0 && result != nullptr && result->pw_dir != nullptr)
        return result->pw_dir;
    return "/";
}

// An absolute path from the environment, or the fallback below the home folder.
std::string xdgDirectory(const char* variable, const char* fallbackBelowHome)
{
    if (const char* value = std::getenv(variable); value != nullptr && value[0] == '/') return value;
    return (fs::path(homeDirectory()) / fallbackBelowHome).string();
}

std::string randomSuffix()
{
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8];
    if (getrandom(bytes, sizeof(bytes), 0) != static_cast<ssize_t>(sizeof(bytes))) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<unsigned char>(device());
    }
    std::string suffix;
    for (auto b : bytes) suffix += alphabet[b % 62];
    return suffix;
}

bool writeAll(int fd, const std::uint8_t* bytes, std::size_t size)
{
    while (size > 0) {
        ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

} // namespace

std::string FileManager::userConfigurationDirectory() { return xdgDirectory("XDG_CONFIG_HOME", ".config"); }

std::string FileManager::applicationSupportDirectory() { return xdgDirectory("XDG_DATA_HOME", ".local/share"); }

std::string FileManager::cachesDirectory() { return xdgDirectory("XDG_CACHE_HOME", ".cache"); }

std::string FileManager::temporaryDirectory()
{
    if (const char* value = std::getenv("TMPDIR"); value != nullptr && value[0] == '/') return value;
    return "/tmp";
}

bool FileManager::isSafeFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos
        && name.find('\0') == std::string_view::npos;
}

std::string FileManager::standardizedPath(const std::string& path)
{
    if (path.empty())
        return {};
    std::string whole = path;
    if (whole.front() != '/') {
        std::error_code code;
        const fs::path here = fs::current_path(code);
        if (code)
            return path;
        whole = here.string() + "/" + whole;
    }
    std::string out;
    for (size_t start = 0; start <= whole.size();) {
        size_t end = whole.find('/', start);
        if (end == std::string::npos)
            end = whole.size();
        const std::string_view part(whole.data() + start, end - start);
        if (!part.empty() && part != ".") {
            out += '/';
            out += part;
        }
        start = end + 1;
    }
    return out.empty() ? std::string("/") : out;
}

std::string FileManager::resolvedPath(const std::string& path)
{
    const std::string plain = standardizedPath(path);
    if (plain.empty()) return {};
    auto real = [](const std::string& p) -> std::optional<std::string> {
        char* resolved = ::realpath(p.c_str(), nullptr);
        if (resolved == nullptr) return std::nullopt;
        std::string out(resolved);
        std::free(resolved);
        return out;
    };
    if (auto whole = real(plain)) return *whole;
    const auto slash = plain.find_last_of('/');
    const std::string name = plain.substr(slash + 1);
    if (!isSafeFileName(name)) return plain;
    const auto folder = real(slash == 0 ? std::string("/") : plain.substr(0, slash));
    if (!folder) return plain;
    return *folder == "/" ? "/" + name : *folder + "/" + name;
}

std::string FileManager::sharedContainerDirectory(const std::string& identifier, std::string* error)
{
    if (!isSafeFileName(identifier)) {
        setError(error, "invalid container identifier \"" + identifier + "\"");
        return {};
    }
    std::string path = (fs::path(applicationSupportDirectory()) / "containers" / identifier).string();
    if (!createDirectory(path, true, error)) return {};
    return path;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates, std::string* error)
{
    std::error_code code;
    if (withIntermediates) {
        fs::create_directories(path, code);
        if (code) {
            setErrorCode(error, "cannot create folder", path, code);
            return false;
        }
        if (!fs::is_directory(path, code)) {
            setError(error, "cannot create folder " + path + ": a file is in the way");
            return false;
        }
        return true;
    }
    if (::mkdir(path.c_str(), 0777) != 0) {
        setErrno(error, "cannot create folder", path, errno);
        return false;
    }
    return true;
}

bool FileManager::writeAtomically(const std::string& path, const void* bytes, std::size_t size, std::string* error)
{
    auto file = AtomicFile::create(path, error);
    if (!file) return false;
    file->write(bytes, size); // a failure is told by commit()
    return file->commit(error);
}

std::unique_ptr<AtomicFile> AtomicFile::create(const std::string& path, std::string* error)
{
    fs::path target(path);
    if (target.filename().empty()) {
        setError(error, "cannot write " + path + ": not a file path");
        return nullptr;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    // A new hidden file next to the target; O_EXCL guards against reusing an existing name.
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = (folder / ("." + target.filename().string() + ".tmp-" + randomSuffix())).string();
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        setErrno(error, "cannot write", path, errno);
        return nullptr;
    }
    // Keep the permissions of the file being replaced.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) ::fchmod(fd, existing.st_mode & 07777);
    return std::unique_ptr<AtomicFile>(new AtomicFile(path, folder.string(), temporary, fd));
}

AtomicFile::AtomicFile(std::string path, std::string folder, std::string temporary, int fd)
    : m_path(std::move(path)), m_folder(std::move(folder)), m_temporary(std::move(temporary)), m_fd(fd)
{
}

AtomicFile::~AtomicFile()
{
    discard();
}

void AtomicFile::discard()
{
    if (m_fd < 0) return;
    ::close(m_fd);
    ::unlink(m_temporary.c_str());
    m_fd = -1;
}

bool AtomicFile::write(const void* bytes, std::size_t size)
{
    if (m_fd < 0 || m_writeError != 0) return false;
    if (!writeAll(m_fd, static_cast<const std::uint8_t*>(bytes), size)) {
        m_writeError = errno ? errno : EIO;
        return false;
    }
    m_written += size;
    QuitSignals::saveProgressed();
    // Large files start on their way to the disk while the rest is still being made, so
    // that the flush in commit() has little left to wait for.
    constexpr std::uint64_t kWriteBackStep = 4 << 20;
    if (m_written - m_flushedUpTo >= kWriteBackStep) {
        ::sync_file_range(m_fd, off64_t(m_flushedUpTo), off64_t(m_written - m_flushedUpTo), SYNC_FILE_RANGE_WRITE);
        m_flushedUpTo = m_written;
    }
    return true;
}

bool AtomicFile::commit(std::string* error)
{
    if (m_fd < 0) {
        setError(error, "cannot write " + m_path + ": the file was already given up");
        return false;
    }
    auto fail = [&](const char* what, int code) {
        discard();
        setErrno(error, what, m_path, code);
        return false;
    };
    if (m_writeError != 0) return fail("cannot write", m_writeError);
    if (::fsync(m_fd) != 0) return fail("cannot flush", errno);
    QuitSignals::saveProgressed();
    const int fd = m_fd;
    m_fd = -1;
    if (::close(fd) != 0) {
        int code = errno;
        ::unlink(m_temporary.c_str());
        setErrno(error, "cannot write", m_path, code);
        return false;
    }
    if (::rename(m_temporary.c_str(), m_path.c_str()) != 0) {
        int code = errno;
        ::unlink(m_temporary.c_str());
        setErrno(error, "cannot replace", m_path, code);
        return false;
    }
    // Make the rename itself durable; the data is already safe, so a failure here is not fatal.
    int folderFd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

bool FileManager::writeAtomically(const std::string& path, const Bytes& bytes, std::string* error)
{
    return writeAtomically(path, bytes.data(), bytes.size(), error);
}

bool FileManager::writeAtomically(const std::string& path, std::string_view text, std::string* error)
{
    return writeAtomically(path, text.data(), text.size(), error);
}

namespace {

// Asks for the whole 2 MiB pages inside [p, p + size) to be huge pages where the system
// allows it: a large file read into fresh memory then faults a few hundred times instead
// of a few thousand.
void adviseHugePages(void* p, std::size_t size)
{
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(p) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(p) + size) & ~(kHugePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Opens a regular file for reading, blocking once open; -1 (with error) for anything else.
// Non-blocking while it opens, so that opening a FIFO nobody writes to returns at once.
int openRegularFile(const std::string& path, struct stat& info, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        setErrno(error, "cannot read", path, errno);
        return -1;
    }
    if (::fstat(fd, &info) != 0) {
        int code = errno;
        ::close(fd);
        setErrno(error, "cannot read", path, code);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(fd);
        setErrno(error, "cannot read", path, EISDIR);
        return -1;
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        setError(error, "cannot read " + path + ": not a regular file");
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads into bytes until they are full or the file ends, and keeps what was read; false
// (with error) on a read error.
bool readIntoPlace(int fd, FileManager::Bytes& bytes, const std::string& path, std::string* error)
{
    std::size_t have = 0;
    while (have < bytes.size()) {
        ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0) {
            if (errno == EINTR) continue;
            setErrno(error, "cannot read", path, errno);
            return false;
        }
        if (got == 0) break;
        have += static_cast<std::size_t>(got);
    }
    bytes.resize(have);
    return true;
}

} // namespace

std::optional<FileManager::Bytes> FileManager::readFile(const std::string& path, std::string* error)
{
    return readFile(path, std::numeric_limits<std::uint64_t>::max(), error);
}

std::optional<FileManager::Bytes> FileManager::readFile(const std::string& path, std::uint64_t maximumSize,
                                                        std::string* error)
{
    struct stat info {};
    const int fd = openRegularFile(path, info, error);
    if (fd < 0)
        return std::nullopt;
    if (static_cast<std::uint64_t>(info.st_size) > maximumSize) {
        ::close(fd);
        setError(error, "cannot read " + path + ": larger than " + std::to_string(maximumSize) + " bytes");
        return std::nullopt;
    }
    Bytes bytes;
    // Memory for the bytes may run out (a large file under a memory limit): that is an
    // error for this file, never the end of the process.
    const auto expected = static_cast<std::size_t>(std::max<off_t>(info.st_size, 0));
    try {
        if (expected > 0) {
            bytes.reserve(expected);
            adviseHugePages(bytes.data(), bytes.capacity());
            bytes.resize(expected);
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        setError(error, "cannot read " + path + ": not enough memory for " + std::to_string(info.st_size) + " bytes");
        return std::nullopt;
    }
    // The size the file had is read straight into place; a file that turns out shorter
    // ends there.
    if (!readIntoPlace(fd, bytes, path, error)) {
        ::close(fd);
        return std::nullopt;
    }
    const std::size_t have = bytes.size();
    // One that grows while it is read goes on, held to the limit.
    std::uint8_t buffer[65536];
    while (have == expected) {
        ssize_t got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            setErrno(error, "cannot read", path, code);
            return std::nullopt;
        }
        if (got == 0) break;
        if (static_cast<std::uint64_t>(got) > maximumSize - bytes.size()) {
            ::close(fd);
            setError(error, "cannot read " + path + ": larger than " + std::to_string(maximumSize) + " bytes");
            return std::nullopt;
        }
        try {
            bytes.insert(bytes.end(), buffer, buffer + got);
        } catch (const std::bad_alloc&) {
            ::close(fd);
            setError(error, "cannot read " + path + ": not enough memory");
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

std::optional<FileManager::Bytes> FileManager::readFileHead(const std::string& path, std::size_t count,
                                                            std::string* error)
{
    struct stat info {};
    const int fd = openRegularFile(path, info, error);
    if (fd < 0)
        return std::nullopt;
    Bytes bytes;
    try {
        bytes.resize(count);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        setError(error, "cannot read " + path + ": not enough memory");
        return std::nullopt;
    }
    const bool read = readIntoPlace(fd, bytes, path, error);
    ::close(fd);
    if (!read)
        return std::nullopt;
    return bytes;
}

bool FileManager::copyItem(const std::string& from, const std::string& to, std::string* error)
{
    std::error_code code;
    if (fs::symlink_status(to, code).type() != fs::file_type::not_found) {
        setError(error, "cannot copy to " + to + ": it already exists");
        return false;
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, code);
    if (code) {
        setErrorCode(error, "cannot copy", from, code);
        return false;
    }
    return true;
}

bool FileManager::moveItem(const std::string& from, const std::string& to, std::string* error)
{
    std::error_code code;
    if (fs::symlink_status(to, code).type() != fs::file_type::not_found) {
        setError(error, "cannot move to " + to + ": it already exists");
        return false;
    }
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    if (errno != EXDEV) {
        setErrno(error, "cannot move", from, errno);
        return false;
    }
    if (!copyItem(from, to, error)) return false;
    return removeItem(from, error);
}

bool FileManager::removeItem(const std::string& path, std::string* error)
{
    std::error_code code;
    if (fs::symlink_status(path, code).type() == fs::file_type::not_found) {
        setErrno(error, "cannot remove", path, ENOENT);
        return false;
    }
    fs::remove_all(path, code);
    if (code) {
        setErrorCode(error, "cannot remove", path, code);
        return false;
    }
    return true;
}

bool FileManager::fileExists(const std::string& path)
{
    std::error_code code;
    return fs::exists(path, code);
}

bool FileManager::isDirectory(const std::string& path)
{
    std::error_code code;
    return fs::is_directory(path, code);
}

std::vector<std::string> FileManager::contentsOfDirectory(const std::string& path, bool includeHidden, bool recursive,
                                                          std::string* error)
{
    std::vector<std::string> entries;
    std::error_code code;
    fs::path root(path);
    auto isHidden = [](const fs::path& p) { return p.filename().string().starts_with('.'); };

    if (!recursive) {
        for (fs::directory_iterator it(root, code), end; !code && it != end; it.increment(code)) {
            if (!includeHidden && isHidden(it->path())) continue;
            entries.push_back(it->path().filename().string());
        }
    } else {
        fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, code), end;
        for (; !code && it != end; it.increment(code)) {
            if (!includeHidden && isHidden(it->path())) {
                it.disable_recursion_pending();
                continue;
            }
            entries.push_back(it->path().lexically_relative(root).string());
        }
    }
    if (code) {
        setErrorCode(error, "cannot list", path, code);
        return {};
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

std::optional<std::uint64_t> FileManager::fileSize(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

std::optional<std::chrono::system_clock::time_point> FileManager::modificationDate(const std::string& path)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    auto since = std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec);
    return std::chrono::system_clock::time_point(std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

std::string FileManager::makeTemporaryDirectory(const std::string& prefix, std::string* error)
{
    if (prefix.find('/') != std::string::npos) {
        setError(error, "invalid temporary folder prefix \"" + prefix + "\"");
        return {};
    }
    std::string pattern = (fs::path(temporaryDirectory()) / (prefix + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) {
        setErrno(error, "cannot create temporary folder in", temporaryDirectory(), errno);
        return {};
    }
    return buffer.data();
}

} // namespace base
