#include "Common/VXTemporaryPicture.h"

#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageType.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

void VXTemporaryPicture::remove() const
{
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ec);
}

VXTemporaryPicture VXTemporaryPicture::writeTIFF(const gfx::Image& image, const std::string& prefix,
                                                 const std::string& fileName, std::string& error,
                                                 const std::vector<uint8_t>& iccProfile)
{
    VXTemporaryPicture out;
    if (image.isEmpty()) {
        error = "there is no picture";
        return {};
    }
    // The name is ours, never the user's: it must stay a plain name inside the folder.
    if (fileName.empty() || fileName.find('/') != std::string::npos || fileName == "." || fileName == "..") {
        error = "not a file name: " + fileName;
        return {};
    }
    auto encoder = gfx::ImageDestination::createWithData(gfx::ImageType::TIFF);
    if (!encoder) {
        error = "TIFF cannot be written";
        return {};
    }
    gfx::ImageDestinationOptions options;
    options.iccProfile = iccProfile;
    // At the render's depth: a deeper render cut to 8 bits would lose a 16-bit picture's
    // values in the layer made of the file.
    options.bitsPerSample = image.format() == gfx::PixelFormat::RGBA16 || image.format() == gfx::PixelFormat::RGBAFloat32
        ? 16
        : 8;
    encoder->addImage(image, options);
    if (!encoder->finalize()) {
        error = encoder->errorMessage();
        return {};
    }
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / (prefix + "-XXXXXX")).string();
    if (ec) {
        error = "no temporary folder: " + ec.message();
        return {};
    }
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) {
        error = std::string("no private folder: ") + std::strerror(errno);
        return {};
    }
    out.folder = pattern;
    out.file = out.folder + "/" + fileName;
    const int fd = ::open(out.file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool ok = fd >= 0;
    if (!ok)
        error = std::strerror(errno);
    const auto& bytes = encoder->data();
    size_t written = 0;
    while (ok && written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "nothing was written";
            ok = false;
            break;
        }
        written += size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    if (!ok) {
        out.remove();
        return {};
    }
    return out;
}
