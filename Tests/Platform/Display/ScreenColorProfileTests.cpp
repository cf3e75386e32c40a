// The screen's profile as the desktop publishes it on the X root window: read whole when
// it is 8-bit data of a sane size, refused otherwise.

#include "ScreenColorProfile.h"
#include "XServerTestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <gtest/gtest.h>

namespace {

// Puts data on the root window's _ICC_PROFILE property in the given format (8 or 32).
void publish(Display* display, const std::vector<uint8_t>& data, int format = 8)
{
    const Atom property = XInternAtom(display, "_ICC_PROFILE", False);
    if (format == 8) {
        XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 8, PropModeReplace, data.data(),
                        int(data.size()));
    } else {
        std::vector<long> longs(data.size() / 4 + 1, 0x01020304);
        XChangeProperty(display, DefaultRootWindow(display), property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(longs.data()), int(longs.size()));
    }
    XSync(display, False);
}

TEST(ScreenColorProfile, IsReadFromTheRootWindowAndRefusedWhenNotSane)
{
    PrivateXServer server;
    if (server.display().empty())
        GTEST_SKIP() << "no virtual X server (Xvfb) could be started";

    // The desktop's connection stays open, as a desktop's does (the server forgets the
    // property, and resets, once its last client leaves: opened first, so the reads below
    // never meet a server in the middle of a reset).
    Display* desktop = XOpenDisplay(server.display().c_str());
    ASSERT_NE(desktop, nullptr);
    EXPECT_TRUE(display::screenColorProfile(server.display()).empty()) << "no property, no profile";

    std::vector<uint8_t> bytes(3000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7);
    publish(desktop, bytes);
    EXPECT_EQ(display::screenColorProfile(server.display()), bytes);

    publish(desktop, bytes, 32);
    EXPECT_TRUE(display::screenColorProfile(server.display()).empty()) << "not 8-bit data";

    publish(desktop, std::vector<uint8_t>(display::kMaxScreenProfileBytes + 16, 1));
    EXPECT_TRUE(display::screenColorProfile(server.display()).empty()) << "larger than the limit";

    XCloseDisplay(desktop);
    EXPECT_TRUE(display::screenColorProfile(":4711").empty()) << "no such display";
}

} // namespace
