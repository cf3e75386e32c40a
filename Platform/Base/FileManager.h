#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace base {

// File-system helpers. Nothing here throws: failures answer false, an empty string or an
// empty optional, and describe themselves in `error` when the caller passes one.
class FileManager {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The user's folders, by the XDG rules: $XDG_CONFIG_HOME or ~/.config,
    // $XDG_DATA_HOME or ~/.local/share, $XDG_CACHE_HOME or ~/.cache, $TMPDIR or /tmp.
    static std::string userConfigurationDirectory();
    static std::string applicationSupportDirectory();
    static std::string cachesDirectory();
    static std::string temporaryDirectory();
    // <data home>/containers/<identifier>, created on demand. The identifier must be a single
    // file name (no separators, not "." or ".."); empty result on failure.
    static std::string sharedContainerDirectory(const std::string& identifier, std::string* error = nullptr);

    // True for a non-empty name usable as one path component: no '/', no NUL, not "." or "..".
    static bool isSafeFileName(std::string_view name);

    // The path made absolute against the current folder and written plainly: no "."
    // components, no doubled or trailing '/'. ".." stays, as do symbolic links: dropping
    // "dir/.." by its letters would name another file where dir is a link. An empty path
    // stays empty.
    static std::string standardizedPath(const std::string& path);
    // The path the file system resolves it to: absolute, with "." and ".." and symbolic
    // links resolved, so every spelling of one file gives one path. When nothing is at the
    // path (a name about to be written, a package between the moves of a save), its folder
    // is resolved and the name kept; when the folder is not there either, the standardized
    // path. An empty path stays empty.
    static std::string resolvedPath(const std::string& path);

    static bool createDirectory(const std::string& path, bool withIntermediates, std::string* error = nullptr);

    // Writes a temporary file in the same folder, flushes it to disk and renames it over
    // `path`. On failure the old file stays as it was and the temporary file is removed.
    static bool writeAtomically(const std::string& path, const void* bytes, std::size_t size,
                                std::string* error = nullptr);
    static bool writeAtomically(const std::string& path, const Bytes& bytes, std::string* error = nullptr);
    static bool writeAtomically(const std::string& path, std::string_view text, std::string* error = nullptr);
    // Reads a regular file whole. Anything else (a folder, a FIFO, a device such as /dev/zero)
    // is refused without blocking, as is a file larger than maximumSize bytes. Running out of
    // memory for the bytes is an error, not an exception.
    static std::optional<Bytes> readFile(const std::string& path, std::string* error = nullptr);
    static std::optional<Bytes> readFile(const std::string& path, std::uint64_t maximumSize, std::string* error = nullptr);
    // The first `count` bytes of a regular file (all of it when it is shorter), refused
    // like readFile refuses.
    static std::optional<Bytes> readFileHead(const std::string& path, std::size_t count, std::string* error = nullptr);

    // Copy (recursively for folders) to a destination that must not exist yet.
    static bool copyItem(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Rename, or copy and remove across file systems; the destination must not exist yet.
    static bool moveItem(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Removes a file or a whole folder; a missing path is an error.
    static bool removeItem(const std::string& path, std::string* error = nullptr);

    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);

    // Paths relative to `path`, sorted. Hidden entries (leading '.') and, when recursive,
    // everything inside hidden folders are left out unless asked for. Symbolic links to
    // folders are listed but not followed.
    static std::vector<std::string> contentsOfDirectory(const std::string& path, bool includeHidden = false,
                                                        bool recursive = false, std::string* error = nullptr);

    static std::optional<std::uint64_t> fileSize(const std::string& path);
    static std::optional<std::chrono::system_clock::time_point> modificationDate(const std::string& path);

    // A new private folder (mode 0700) in the temporary folder, named <prefix>XXXXXX.
    static std::string makeTemporaryDirectory(const std::string& prefix = "solvane-", std::string* error = nullptr);
};

// A file written in pieces that takes the place of `path` only once it is whole: the
// pieces go to a temporary file in the same folder (written back to disk as they come),
// and commit() flushes it and renames it over `path`. Dropped without commit(), or after
// any failure, the temporary file is removed and whatever was at `path` stays as it was.
class AtomicFile {
public:
    // Null, with error, when the temporary file cannot be made.
    static std::unique_ptr<AtomicFile> create(const std::string& path, std::string* error = nullptr);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False once a piece could not be written; commit() then says why.
    bool write(const void* bytes, std::size_t size);
    bool commit(std::string* error = nullptr);

private:
    AtomicFile(std::string path, std::string folder, std::string temporary, int fd);
    void discard();

    std::string m_path;
    std::string m_folder;
    std::string m_temporary;
    int m_fd = -1;
    int m_writeError = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_flushedUpTo = 0;
};

} // namespace base
