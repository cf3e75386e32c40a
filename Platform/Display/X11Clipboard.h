#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace display {

// The X11 clipboard (the CLIPBOARD selection) in MIME types, on a connection and a thread
// of its own, so other programs are answered while the main thread is busy. Text is
// "text/plain;charset=utf-8" (also offered and read as UTF8_STRING and STRING); images
// are "image/png". Large contents go in increments, as the protocol asks.
class X11Clipboard {
public:
    static constexpr const char* TextType = "text/plain;charset=utf-8";
    static constexpr const char* PNGType = "image/png";

    // Null when no X display can be opened.
    static std::unique_ptr<X11Clipboard> open();
    ~X11Clipboard();

    // Takes the clipboard with these contents (by MIME type). Empty contents do nothing.
    void offer(std::map<std::string, std::vector<uint8_t>> contents);
    // Whether this program holds the clipboard.
    bool ownsClipboard() const;
    // The MIME types the clipboard holds (UTF8_STRING and STRING read as TextType); empty
    // when nobody holds it or its owner does not answer within timeout seconds.
    std::vector<std::string> types(double timeout = 1.0);
    // The contents in type, if the owner gives them within timeout seconds.
    std::optional<std::vector<uint8_t>> read(const std::string& type, double timeout = 1.0);
    // A number that changes each time another program takes the clipboard (0 when nobody
    // holds it, or the owner does not tell).
    uint64_t ownerStamp(double timeout = 1.0);

    // Called on the clipboard's thread when another program takes the clipboard from us.
    std::function<void()> onLost;

private:
    struct Impl;
    explicit X11Clipboard(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace display
