#include "FileWrapper.h"

#include "FileManager.h"
#include "Log.h"
#include "PropertyList.h"
#include "QuitSignals.h"
#include "RunLoop.h"
#include "UUID.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace ui {

namespace {

void setError(std::string* error, std::string text)
{
    if (error)
        *error = std::move(text);
}

std::string parentOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastComponent(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string tooLarge(const std::string& path, std::uint64_t limit)
{
    return path + ": larger than " + std::to_string(limit) + " bytes";
}

// Reads a regular file of at most `limit` bytes into memory with plain reads (no mapping).
std::optional<FileWrapper::Bytes> readBytes(const std::string& path, std::uint64_t limit, std::string* error)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        setError(error, path + ": " + std::strerror(errno));
        return std::nullopt;
    }
    FileWrapper::Bytes out;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        setError(error, path + ": not a regular file");
        ::close(fd);
        return std::nullopt;
    }
    if (std::uint64_t(st.st_size) > limit) {
        setError(error, tooLarge(path, limit));
        ::close(fd);
        return std::nullopt;
    }
    try {
        if (st.st_size > 0)
            out.reserve(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
        setError(error, path + ": not enough memory to read it");
        ::close(fd);
        return std::nullopt;
    }
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, path + ": " + std::strerror(errno));
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        // A file that grows while it is read is still held to the limit.
        if (std::uint64_t(n) > limit - out.size()) {
            setError(error, tooLarge(path, limit));
            ::close(fd);
            return std::nullopt;
        }
        try {
            out.insert(out.end(), buffer, buffer + n);
        } catch (const std::bad_alloc&) {
            setError(error, path + ": not enough memory to read it");
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return out;
}

bool writeBytes(const std::string& path, const FileWrapper::Bytes& bytes, std::string* error)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setError(error, path + ": " + std::strerror(errno));
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
        base::QuitSignals::saveProgressed();
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    // A disk that takes seconds for each flush still shows the save moving on.
    base::QuitSignals::saveProgressed();
    return true;
}

FileWrapper::WriteFaults& writeFaults()
{
    static FileWrapper::WriteFaults faults;
    return faults;
}

// Removes a folder's entries one at a time, giving the processor away between them.
void removeSlowly(const std::filesystem::path& path)
{
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::symlink_status(path, ec)))
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
            removeSlowly(it->path());
    for (int i = 0; i < 200; ++i)
        std::this_thread::yield();
    std::filesystem::remove(path, ec);
}

void removeQuietly(const std::string& path)
{
    if (writeFaults().slowRemoval) {
        removeSlowly(path);
        return;
    }
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// Swaps two existing entries of the file system in one step; false with errno set when the
// file system (or the kernel) cannot.
bool exchangePaths(const std::string& a, const std::string& b)
{
    if (writeFaults().refuseExchange) {
        errno = EINVAL;
        return false;
    }
#ifdef SYS_renameat2
    return ::syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
#else
    errno = ENOSYS;
    return false;
#endif
}

// The hidden names a write of "name" uses beside it: ".name.new-XXXXXXXX" (the copy being
// written) and ".name.old-XXXXXXXX" (the old one moved aside).
const char* const kNewMarker = ".new-";
const char* const kOldMarker = ".old-";

struct HiddenCopy {
    std::string path;
    std::string token;
    bool isNew;
    std::filesystem::file_time_type time;
};

std::vector<HiddenCopy> hiddenCopiesOf(const std::string& parent, const std::string& name)
{
    std::vector<HiddenCopy> out;
    const std::string prefix = "." + name;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(parent, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string entry = it->path().filename().string();
        if (entry.size() <= prefix.size() + 5 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        const std::string rest = entry.substr(prefix.size());
        const bool isNew = rest.compare(0, 5, kNewMarker) == 0;
        if (!isNew && rest.compare(0, 5, kOldMarker) != 0)
            continue;
        if (it->is_symlink(ec))
            continue;
        std::error_code timeError;
        auto time = std::filesystem::last_write_time(it->path(), timeError);
        out.push_back({ it->path().string(), rest.substr(5), isNew, time });
    }
    return out;
}

void syncFolder(const std::string& folder)
{
    int dirfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd >= 0) {
        ::fsync(dirfd);
        ::close(dirfd);
        base::QuitSignals::saveProgressed();
    }
}

} // namespace

FileWrapperPtr FileWrapper::directoryWithFileWrappers(std::map<std::string, FileWrapperPtr> children)
{
    auto wrapper = FileWrapperPtr(new FileWrapper());
    wrapper->m_directory = true;
    for (auto& [name, child] : children) {
        if (!child || !base::FileManager::isSafeFileName(name))
            continue;
        child->m_preferredFilename = name;
        wrapper->m_children[name] = child;
    }
    return wrapper;
}

FileWrapperPtr FileWrapper::regularFileWithContents(Bytes contents)
{
    auto wrapper = FileWrapperPtr(new FileWrapper());
    wrapper->m_contents = std::move(contents);
    return wrapper;
}

struct FileWrapper::ReadingState {
    const ReadingLimits& limits;
    size_t entries = 0;
    std::uint64_t totalBytes = 0;
};

FileWrapperPtr FileWrapper::readFromPath(const std::string& path, std::string* error)
{
    return readFromPath(path, ReadingLimits(), error);
}

FileWrapperPtr FileWrapper::readFromPath(const std::string& path, const ReadingLimits& limits, std::string* error)
{
    ReadingState state { limits };
    auto wrapper = readPath(path, {}, 0, state, error);
    if (wrapper)
        wrapper->m_preferredFilename = lastComponent(path);
    return wrapper;
}

FileWrapperPtr FileWrapper::readPath(const std::string& path, const std::string& relative, int depth,
                                     ReadingState& state, std::string* error)
{
    const ReadingLimits& limits = state.limits;
    if (depth > kMaximumDepth) {
        setError(error, path + ": folders nested deeper than " + std::to_string(kMaximumDepth));
        return nullptr;
    }
    if (++state.entries > std::min(limits.maximumEntries, kMaximumEntries)) {
        setError(error, "more than " + std::to_string(std::min(limits.maximumEntries, kMaximumEntries))
                     + " files and folders");
        return nullptr;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        setError(error, path + ": " + std::strerror(errno));
        return nullptr;
    }
    if (S_ISREG(st.st_mode)) {
        std::uint64_t limit = limits.maximumFileBytes;
        if (auto it = limits.maximumBytesForPath.find(relative); it != limits.maximumBytesForPath.end())
            limit = std::min(limit, it->second);
        const std::uint64_t left = limits.maximumTotalBytes - std::min(limits.maximumTotalBytes, state.totalBytes);
        if (std::uint64_t(st.st_size) > left && left < limit) {
            setError(error, "more than " + std::to_string(limits.maximumTotalBytes) + " bytes in all");
            return nullptr;
        }
        auto bytes = readBytes(path, std::min(limit, left), error);
        if (!bytes)
            return nullptr;
        state.totalBytes += bytes->size();
        return regularFileWithContents(std::move(*bytes));
    }
    if (!S_ISDIR(st.st_mode)) {
        setError(error, path + ": not a file or folder");
        return nullptr;
    }
    auto wrapper = directoryWithFileWrappers();
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (it->is_symlink(ec))
            continue; // links are not part of a package
        const std::string childRelative = relative.empty() ? name : relative + "/" + name;
        if (std::find(limits.skippedPaths.begin(), limits.skippedPaths.end(), childRelative) != limits.skippedPaths.end())
            continue;
        auto child = readPath(path + "/" + name, childRelative, depth + 1, state, error);
        if (!child)
            return nullptr;
        child->m_preferredFilename = name;
        wrapper->m_children[name] = child;
    }
    if (ec) {
        setError(error, path + ": " + ec.message());
        return nullptr;
    }
    return wrapper;
}

FileWrapperPtr FileWrapper::fileWrapperNamed(const std::string& name) const
{
    auto it = m_children.find(name);
    return it == m_children.end() ? nullptr : it->second;
}

std::string FileWrapper::addFileWrapper(const FileWrapperPtr& child)
{
    if (!m_directory || !child || !base::FileManager::isSafeFileName(child->m_preferredFilename))
        return {};
    std::string name = child->m_preferredFilename;
    for (int n = 2; m_children.count(name); ++n)
        name = std::to_string(n) + " - " + child->m_preferredFilename;
    child->m_preferredFilename = name;
    m_children[name] = child;
    return name;
}

std::string FileWrapper::addRegularFileWithContents(Bytes contents, const std::string& preferredFilename)
{
    auto child = regularFileWithContents(std::move(contents));
    child->m_preferredFilename = preferredFilename;
    return addFileWrapper(child);
}

void FileWrapper::removeFileWrapper(const FileWrapperPtr& child)
{
    for (auto it = m_children.begin(); it != m_children.end(); ++it)
        if (it->second == child) {
            m_children.erase(it);
            return;
        }
}

bool FileWrapper::removeFileWrapperNamed(const std::string& name)
{
    return m_children.erase(name) > 0;
}

std::uint64_t FileWrapper::contentSize() const
{
    if (!m_directory)
        return m_contents.size();
    std::uint64_t total = 0;
    for (const auto& [name, child] : m_children)
        total += child->contentSize();
    return total;
}

bool FileWrapper::writeInto(const std::string& path, std::string* error) const
{
    if (!m_directory)
        return writeBytes(path, m_contents, error);
    if (::mkdir(path.c_str(), 0755) != 0) {
        setError(error, path + ": " + std::strerror(errno));
        return false;
    }
    for (const auto& [name, child] : m_children) {
        if (!base::FileManager::isSafeFileName(name)) {
            setError(error, "unsafe name in package: " + name);
            return false;
        }
        if (!child->writeInto(path + "/" + name, error))
            return false;
    }
    return true;
}

bool FileWrapper::writeToPath(const std::string& path, std::string* error) const
{
    // One writer at a time: another's hidden copies are never touched while it works.
    auto lock = lockPath(path, kWriteLockWait, error);
    if (!lock)
        return false;
    return writeToPath(path, *lock, error);
}

bool FileWrapper::writeToPath(const std::string& path, const WriteLock& held, std::string* error) const
{
    const std::string parent = parentOf(path);
    const std::string name = lastComponent(path);
    if (!base::FileManager::isSafeFileName(name)) {
        setError(error, path + ": not a file name");
        return false;
    }
    if (held.m_lockPath != parent + "/." + name + ".lock") {
        setError(error, path + ": written without its lock");
        return false;
    }
    const std::string token = base::UUID::create().string().substr(0, 8);
    const std::string fresh = parent + "/." + name + kNewMarker + token;
    const std::string old = parent + "/." + name + kOldMarker + token;
    if (!writeInto(fresh, error)) {
        removeQuietly(fresh);
        return false;
    }
    syncFolder(fresh);
    struct stat st {};
    const bool hadOld = ::lstat(path.c_str(), &st) == 0;
    if (hadOld && exchangePaths(fresh, path)) {
        // The new one is in place; the old one now has the hidden name.
        removeQuietly(fresh);
    } else if (hadOld && (S_ISDIR(st.st_mode) || m_directory)) {
        // No exchange here, and a folder cannot be renamed over: move the old one aside
        // first and put it back when the new one cannot take its place. A write cut off
        // between the two moves is put right by recoverInterruptedWrite.
        if (::rename(path.c_str(), old.c_str()) != 0) {
            setError(error, path + ": " + std::strerror(errno));
            removeQuietly(fresh);
            return false;
        }
        if (writeFaults().stopBetweenMoves) {
            setError(error, path + ": interrupted");
            return false;
        }
        if (::rename(fresh.c_str(), path.c_str()) != 0) {
            setError(error, path + ": " + std::strerror(errno));
            ::rename(old.c_str(), path.c_str());
            removeQuietly(fresh);
            return false;
        }
        syncFolder(parent);
        removeQuietly(old);
    } else if (::rename(fresh.c_str(), path.c_str()) != 0) {
        setError(error, path + ": " + std::strerror(errno));
        removeQuietly(fresh);
        return false;
    }
    syncFolder(parent);
    return true;
}

FileWrapper::WriteLock::WriteLock(std::string lockPath, int fd)
    : m_lockPath(std::move(lockPath))
    , m_fd(fd)
{
}

FileWrapper::WriteLock::~WriteLock()
{
    if (m_fd < 0)
        return; // stood for a lock its caller holds (readHoldingLock)
    // Removed while still held: whoever opened this file meanwhile sees, once it has the
    // lock, that it is no longer the file at that name, and takes the lock again.
    ::unlink(m_lockPath.c_str());
    ::close(m_fd);
}

std::unique_ptr<FileWrapper::WriteLock> FileWrapper::lockPath(const std::string& path, double waitSeconds,
                                                               std::string* error, bool* heldByAnother)
{
    if (heldByAnother)
        *heldByAnother = false;
    const std::string name = lastComponent(path);
    if (!base::FileManager::isSafeFileName(name)) {
        setError(error, path + ": not a file name");
        return nullptr;
    }
    const std::string lockFile = parentOf(path) + "/." + name + ".lock";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, waitSeconds));
    // Something put in the lock's place again and again is given up on, not fought for ever.
    int replaced = 0;
    constexpr int kMaximumReplacements = 8;
    for (;;) {
        struct stat found {};
        if (::lstat(lockFile.c_str(), &found) == 0 && !S_ISREG(found.st_mode)) {
            // Not a lock of ours: a link is removed, not followed (the file it points to
            // stays as it is); an empty folder is removed; anything else is refused.
            const bool removed = S_ISDIR(found.st_mode) ? ::rmdir(lockFile.c_str()) == 0 : ::unlink(lockFile.c_str()) == 0;
            if ((!removed && errno != ENOENT) || ++replaced > kMaximumReplacements) {
                setError(error, path + ": the lock beside it cannot be made: something else is in its place ("
                                    + (removed ? std::string("it keeps coming back") : std::string(std::strerror(errno)))
                                    + ")");
                return nullptr;
            }
            VXLogWarning("removed ", lockFile, ", which was not a lock file");
            continue;
        }
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
        if (fd < 0) {
            const int why = errno;
            if ((why == ELOOP || why == EISDIR || why == ENXIO) && ++replaced <= kMaximumReplacements)
                continue; // something not a file took the name since it was looked at
            setError(error, path + ": the lock beside it cannot be made: " + std::strerror(why));
            return nullptr;
        }
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            if (++replaced > kMaximumReplacements) {
                setError(error, path + ": the lock beside it cannot be made: something else is in its place");
                return nullptr;
            }
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            struct stat held {}, named {};
            if (::fstat(fd, &held) == 0 && ::lstat(lockFile.c_str(), &named) == 0 && held.st_dev == named.st_dev
                && held.st_ino == named.st_ino)
                return std::unique_ptr<WriteLock>(new WriteLock(lockFile, fd));
            ::close(fd); // the holder before us removed it: take the new one
            continue;
        }
        const int why = errno;
        ::close(fd);
        if (why != EWOULDBLOCK && why != EINTR) {
            setError(error, path + ": the lock beside it cannot be taken: " + std::strerror(why));
            return nullptr;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            if (heldByAnother)
                *heldByAnother = true;
            setError(error, "\u201C" + name + "\u201D is being saved by another window or program. Try again once it "
                            "has finished.");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void FileWrapper::lockPathWhenFree(const std::string& path, LockWaitDisplay display, LockCompletion done)
{
    std::string error;
    bool busy = false;
    auto lock = lockPath(path, 0, &error, &busy);
    if (lock || !busy) {
        done(std::move(lock), error);
        return;
    }
    // Another window or program is writing the file: look again on the run loop, which goes
    // on serving events and timers meanwhile, until the lock is free or the user stops.
    struct Wait {
        bool ended = false;
        bool shown = false;
        int triesLeft = 0;
        base::RunLoop::TimerId timer = 0;
        std::function<void()> poll;
    };
    auto wait = std::make_shared<Wait>();
    wait->triesLeft = static_cast<int>(kWriteLockWait / kWriteLockPollInterval);
    auto hide = std::move(display.hide);
    auto end = [wait, hide, done](std::unique_ptr<WriteLock> lock, const std::string& why) {
        if (wait->ended)
            return;
        wait->ended = true;
        if (wait->timer)
            base::RunLoop::main().cancel(wait->timer);
        wait->poll = nullptr; // it holds the wait
        if (wait->shown && hide)
            hide();
        done(std::move(lock), why);
    };
    std::weak_ptr<Wait> weakWait = wait;
    wait->poll = [weakWait, path, end] {
        auto w = weakWait.lock();
        if (!w || w->ended)
            return;
        w->timer = 0;
        std::string why;
        bool held = false;
        auto lock = lockPath(path, 0, &why, &held);
        if (lock || !held || (!w->shown && --w->triesLeft <= 0)) {
            end(std::move(lock), why);
            return;
        }
        w->timer = base::RunLoop::main().scheduleAfter(kWriteLockPollInterval, w->poll);
    };
    wait->shown = display.show && display.show([weakWait, end] {
        // After the control that stopped the wait has finished with the click.
        base::RunLoop::main().post([weakWait, end] {
            if (auto w = weakWait.lock())
                end(nullptr, {});
        });
    });
    if (!wait->ended)
        wait->timer = base::RunLoop::main().scheduleAfter(kWriteLockPollInterval, wait->poll);
}

bool FileWrapper::isLockHeld(const std::string& path)
{
    const std::string name = lastComponent(path);
    if (!base::FileManager::isSafeFileName(name))
        return false;
    const std::string lockFile = parentOf(path) + "/." + name + ".lock";
    const int fd = ::open(lockFile.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat found {};
    const bool held = ::fstat(fd, &found) == 0 && S_ISREG(found.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0
        && errno == EWOULDBLOCK;
    ::close(fd); // and with it a lock it took
    return held;
}

namespace {

// The lock files whose locks the reads running on this thread hold already.
thread_local std::vector<std::string> heldForReading;

} // namespace

void FileWrapper::readHoldingLock(const WriteLock& held, const std::function<void()>& read)
{
    heldForReading.push_back(held.m_lockPath);
    struct Pop {
        ~Pop() { heldForReading.pop_back(); }
    } pop;
    read();
}

std::unique_ptr<FileWrapper::WriteLock> FileWrapper::prepareForReading(const std::string& path)
{
    const std::string lockFile = parentOf(path) + "/." + lastComponent(path) + ".lock";
    std::string error;
    auto lock = std::find(heldForReading.begin(), heldForReading.end(), lockFile) != heldForReading.end()
        ? std::unique_ptr<WriteLock>(new WriteLock(lockFile, -1))
        : lockPath(path, kWriteLockWait, &error);
    if (!lock) {
        VXLogInfo("reading ", path, " without its lock: ", error);
        return nullptr;
    }
    recoverInterruptedWrite(path);
    // With the lock held no write is under way: every hidden copy left is a leftover.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        for (const auto& copy : hiddenCopiesOf(parentOf(path), lastComponent(path))) {
            VXLogInfo("removing ", copy.path, ", left by an interrupted save");
            removeQuietly(copy.path);
        }
    return lock;
}

bool FileWrapper::recoverInterruptedWrite(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    const std::string parent = parentOf(path);
    const std::string name = lastComponent(path);
    if (!base::FileManager::isSafeFileName(name))
        return false;
    const auto copies = hiddenCopiesOf(parent, name);
    // A new copy whose old twin was moved aside was whole: the move aside comes only after
    // the new copy is written. Otherwise the old one moved aside is the last whole state.
    const HiddenCopy* chosen = nullptr;
    for (const auto& copy : copies) {
        if (!copy.isNew)
            continue;
        const bool twin = std::any_of(copies.begin(), copies.end(),
                                      [&](const HiddenCopy& c) { return !c.isNew && c.token == copy.token; });
        if (twin && (!chosen || copy.time > chosen->time))
            chosen = &copy;
    }
    if (!chosen)
        for (const auto& copy : copies)
            if (!copy.isNew && (!chosen || copy.time > chosen->time))
                chosen = &copy;
    if (!chosen)
        return false;
    if (::rename(chosen->path.c_str(), path.c_str()) != 0) {
        VXLogError("cannot put back ", chosen->path, " as ", path, ": ", std::strerror(errno));
        return false;
    }
    syncFolder(parent);
    VXLogWarning("an interrupted save of ", path, " was put right from its hidden copy");
    for (const auto& copy : copies)
        if (copy.path != chosen->path)
            removeQuietly(copy.path);
    return true;
}

bool FileWrapper::hasInterruptedWrite(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 || errno != ENOENT)
        return false;
    const std::string name = lastComponent(path);
    return base::FileManager::isSafeFileName(name) && !hiddenCopiesOf(parentOf(path), name).empty();
}

std::optional<FileWrapper::Version> FileWrapper::versionOfPath(const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    Version version;
    version.device = static_cast<std::uint64_t>(st.st_dev);
    version.inode = static_cast<std::uint64_t>(st.st_ino);
    version.modifiedNanoseconds = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    version.size = static_cast<std::int64_t>(st.st_size);
    return version;
}

void FileWrapper::setWriteFaultsForTesting(WriteFaults faults)
{
    writeFaults() = faults;
}

base::Value FileWrapper::toValue() const
{
    base::Value value = base::Value::Dictionary();
    if (!m_directory) {
        value.set("Contents", base::Value(base::Value::Data(m_contents)));
        return value;
    }
    base::Value children = base::Value::Dictionary();
    for (const auto& [name, child] : m_children)
        children.set(name, child->toValue());
    value.set("Children", std::move(children));
    return value;
}

std::optional<FileWrapper::Bytes> FileWrapper::serializedRepresentation(std::string* error) const
{
    base::Value root = base::Value::Dictionary();
    root.set("FileWrapper", toValue());
    return base::PropertyList::toData(root, base::PropertyList::Format::Binary, error);
}

FileWrapperPtr FileWrapper::fromValue(const base::Value& value, int depth, size_t& entries, std::string* error)
{
    if (depth > kMaximumDepth || ++entries > kMaximumEntries || !value.isDictionary()) {
        setError(error, "not a file wrapper");
        return nullptr;
    }
    if (value.contains("Contents")) {
        if (!value["Contents"].isData()) {
            setError(error, "not a file wrapper");
            return nullptr;
        }
        return regularFileWithContents(value["Contents"].asData());
    }
    const base::Value& children = value["Children"];
    if (!children.isDictionary()) {
        setError(error, "not a file wrapper");
        return nullptr;
    }
    auto wrapper = directoryWithFileWrappers();
    for (const auto& [name, childValue] : children.asDictionary()) {
        if (!base::FileManager::isSafeFileName(name)) {
            setError(error, "unsafe name in file wrapper: " + name);
            return nullptr;
        }
        auto child = fromValue(childValue, depth + 1, entries, error);
        if (!child)
            return nullptr;
        child->m_preferredFilename = name;
        wrapper->m_children[name] = child;
    }
    return wrapper;
}

FileWrapperPtr FileWrapper::fromSerializedRepresentation(const Bytes& data, std::string* error)
{
    auto root = base::PropertyList::fromData(data, error);
    if (!root || !root->isDictionary()) {
        setError(error, "not a file wrapper");
        return nullptr;
    }
    size_t entries = 0;
    return fromValue((*root)["FileWrapper"], 0, entries, error);
}

} // namespace ui
