#pragma once

#include "Object.h"
#include "Value.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {

class FileWrapper;
using FileWrapperPtr = std::shared_ptr<FileWrapper>;

// A file or a folder held in memory: what a document reads and writes as a whole.
//
// Reading copies the bytes (no memory mapping), so a wrapper stays valid when the files
// it came from change or disappear. Writing builds the new file or folder beside the target
// under a hidden name and swaps it into place in one step, so a failed or interrupted write
// leaves the old file or package whole. Where the file system cannot swap, the old one is
// moved aside first; a write cut off between those two moves leaves both hidden copies,
// which recoverInterruptedWrite puts back.
// Child names are plain file names; symbolic links and special files are not read.
class FileWrapper : public base::Object {
public:
    using Bytes = std::vector<std::uint8_t>;

    // Bounds for reading from disk or from a serialized representation.
    static constexpr int kMaximumDepth = 32;
    static constexpr size_t kMaximumEntries = 100000;

    static FileWrapperPtr directoryWithFileWrappers(std::map<std::string, FileWrapperPtr> children = {});
    static FileWrapperPtr regularFileWithContents(Bytes contents);
    // What reading from disk may cost, and what it leaves out. Paths are relative to the
    // folder read, with '/' between names ("Contents/Thumbnail").
    struct ReadingLimits {
        size_t maximumEntries = kMaximumEntries;                         // files and folders
        std::uint64_t maximumFileBytes = UINT64_MAX;                     // any one file
        std::uint64_t maximumTotalBytes = UINT64_MAX;                    // all files together
        std::map<std::string, std::uint64_t> maximumBytesForPath;        // tighter caps for named files
        std::vector<std::string> skippedPaths;                           // never read, not in the wrapper
    };

    // Reads a file or a whole folder; null (and error) when it cannot be read. A file or
    // folder over a limit is refused before its bytes are read, with an error naming it.
    static FileWrapperPtr readFromPath(const std::string& path, std::string* error = nullptr);
    static FileWrapperPtr readFromPath(const std::string& path, const ReadingLimits& limits, std::string* error = nullptr);

    bool isDirectory() const { return m_directory; }
    bool isRegularFile() const { return !m_directory; }

    const std::string& preferredFilename() const { return m_preferredFilename; }
    void setPreferredFilename(const std::string& name) { m_preferredFilename = name; }

    // --- Regular files
    const Bytes& regularFileContents() const { return m_contents; }

    // --- Folders (children by name, sorted)
    const std::map<std::string, FileWrapperPtr>& fileWrappers() const { return m_children; }
    FileWrapperPtr fileWrapperNamed(const std::string& name) const;
    // Adds a child under its preferred file name; a taken name gets a numbered one
    // ("2 - name"). Answers the name used, empty when the child has no usable name.
    std::string addFileWrapper(const FileWrapperPtr& child);
    std::string addRegularFileWithContents(Bytes contents, const std::string& preferredFilename);
    void removeFileWrapper(const FileWrapperPtr& child);
    bool removeFileWrapperNamed(const std::string& name);

    // Total bytes of the regular files inside.
    std::uint64_t contentSize() const;

    // Writes the wrapper at path, replacing what is there only once the new one is whole.
    // The write holds path's write lock, waiting up to kWriteLockWait seconds for another
    // writer (in this process or another) to finish; it removes only its own hidden copies.
    bool writeToPath(const std::string& path, std::string* error = nullptr) const;

    // An advisory lock on writing one path, shared by every process that writes or opens
    // it through FileWrapper: a hidden ".name.lock" file beside it, locked with flock (the
    // system lets go of it when the process ends) and removed when the last holder lets go.
    class WriteLock {
    public:
        ~WriteLock();
        WriteLock(const WriteLock&) = delete;
        WriteLock& operator=(const WriteLock&) = delete;

    private:
        friend class FileWrapper;
        WriteLock(std::string lockPath, int fd);
        std::string m_lockPath;
        int m_fd;
    };
    static constexpr double kWriteLockWait = 10;
    static constexpr double kWriteLockPollInterval = 0.05;
    // Takes path's write lock, waiting up to waitSeconds while another holds it. Null, with
    // error, when it is held all that time (heldByAnother is then set) or the lock file
    // cannot be made. Anything at the lock's name that is not a plain file (a symbolic link,
    // a folder, a device) is not a lock: it is removed, never followed, and a lock made.
    static std::unique_ptr<WriteLock> lockPath(const std::string& path, double waitSeconds, std::string* error = nullptr,
                                               bool* heldByAnother = nullptr);
    // The same write with path's lock already held by the caller (taken with lockPath).
    bool writeToPath(const std::string& path, const WriteLock& held, std::string* error = nullptr) const;

    // Takes path's write lock without holding up the main thread: at once when it is free;
    // while another window or program holds it, looking again every kWriteLockPollInterval
    // seconds on the main run loop, which goes on serving events and timers meanwhile.
    // show(cancel) tells the user that it waits and answers whether that is shown; cancel()
    // stops the wait, and done then gets no lock and no error. hide() ends what show showed.
    // A wait no one is shown ends with an error after kWriteLockWait seconds. done runs
    // once: with the lock, or with none and why (a lock that cannot be made at all, as in a
    // read-only folder, answers at once with its error and heldByAnother unset).
    struct LockWaitDisplay {
        std::function<bool(std::function<void()> cancel)> show;
        std::function<void()> hide;
    };
    using LockCompletion = std::function<void(std::unique_ptr<WriteLock> lock, const std::string& error)>;
    static void lockPathWhenFree(const std::string& path, LockWaitDisplay display, LockCompletion done);
    // Whether another window or program (or another lock of this one) holds path's lock now.
    // Makes nothing: a path without a lock file beside it is not locked.
    static bool isLockHeld(const std::string& path);
    // Runs read with path's lock, already taken by the caller, standing for the one reading
    // takes: prepareForReading within it puts right what an interrupted save left but does
    // not take the lock again (a second lock of this process would wait for the first).
    static void readHoldingLock(const WriteLock& held, const std::function<void()>& read);

    // Before a document at path is read: takes its write lock (so no write swaps it while it
    // is read), puts right a write that was cut off between its moves, and removes the hidden
    // copies interrupted writes left beside it. Hold the answer while reading; null when the
    // lock could not be had (nothing is then put right or removed). Within readHoldingLock
    // for the path, the caller's lock stands for it.
    static std::unique_ptr<WriteLock> prepareForReading(const std::string& path);

    // When nothing is at path but an interrupted write left its hidden copies beside it,
    // puts the most recent whole copy back at path. True when one was put back. Takes no
    // lock: prepareForReading is the form to use while others may write.
    static bool recoverInterruptedWrite(const std::string& path);
    // Whether nothing is at path but hidden copies an interrupted write left are beside it
    // (what recoverInterruptedWrite puts right). Takes no lock and changes nothing.
    static bool hasInterruptedWrite(const std::string& path);

    // What tells one state of a file or package on disk from another: every write through
    // writeToPath puts a new file or folder at the path, and a change made in place moves
    // its modification time or size. None when nothing is at the path.
    struct Version {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::int64_t modifiedNanoseconds = 0;
        std::int64_t size = 0;
        bool operator==(const Version&) const = default;
    };
    static std::optional<Version> versionOfPath(const std::string& path);

    // Test seams for the swap: refuse the one-step exchange as a file system without it
    // does, and stop a write between its two moves as a killed process would.
    // slowRemoval makes removing hidden copies crawl, entry by entry, as on a slow disk.
    struct WriteFaults {
        bool refuseExchange = false;
        bool stopBetweenMoves = false;
        bool slowRemoval = false;
    };
    static void setWriteFaultsForTesting(WriteFaults faults);

    // The wrapper as one blob (a binary property list), and back. A blob that is not one
    // (wrong shape, bad names, too deep) gives null.
    std::optional<Bytes> serializedRepresentation(std::string* error = nullptr) const;
    static FileWrapperPtr fromSerializedRepresentation(const Bytes& data, std::string* error = nullptr);

private:
    FileWrapper() = default;
    struct ReadingState;
    static FileWrapperPtr readPath(const std::string& path, const std::string& relative, int depth, ReadingState& state,
                                   std::string* error);
    bool writeInto(const std::string& path, std::string* error) const;
    base::Value toValue() const;
    static FileWrapperPtr fromValue(const base::Value& value, int depth, size_t& entries, std::string* error);

    bool m_directory = false;
    std::string m_preferredFilename;
    Bytes m_contents;
    std::map<std::string, FileWrapperPtr> m_children;
};

} // namespace ui
