#include "NewFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace base {

bool NewFile::write(const std::string& path, const std::vector<std::uint8_t>& bytes, unsigned mode, std::string* error)
{
    auto fail = [&](int code) {
        if (error != nullptr) *error = "cannot write " + path + ": " + std::strerror(code);
        return false;
    };
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode));
    if (fd < 0) return fail(errno);
    std::size_t done = 0;
    int code = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            code = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(written);
    }
    if (::close(fd) != 0 && code == 0) code = errno;
    if (code != 0) {
        ::unlink(path.c_str());
        return fail(code);
    }
    return true;
}

} // namespace base
