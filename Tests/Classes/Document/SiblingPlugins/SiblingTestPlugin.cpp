// A sibling filter plug-in for the tests, built once per behaviour (SIBLING_BEHAVIOUR):
//   invert       inverts every plane through advanceState and keeps a count in the data word
//   hang         never returns from the start selector
//   cancel       the user cancels in the parameters dialog
//   crash        dies in the continue selector
//   bad_rect     works in 32-bit coordinates and leaves a filter rectangle outside the picture
//   bad_planes   leaves a record with more planes than the host has
//   title        writes the host's title bytes as the first row of the red plane
//   hang_child   starts a child process that writes its pid to the file named by
//                SIBLING_TEST_CHILD_PID_FILE and waits for ever, then hangs as hang does

#include "VXFilterRecord.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

enum Behaviour { Invert, Hang, Cancel, Crash, BadRect, BadPlanes, Title, HangChild };

constexpr Behaviour kBehaviour = Behaviour(SIBLING_BEHAVIOUR);

void invertPlanes(VXFilterRecord& record)
{
    const int width = record.filterRect.right - record.filterRect.left;
    const int height = record.filterRect.bottom - record.filterRect.top;
    for (int16_t plane = 0; plane < record.planes; ++plane) {
        record.inLoPlane = record.inHiPlane = record.outLoPlane = record.outHiPlane = plane;
        if (record.advanceState() != kVXNoError || !record.outData)
            return;
        auto* bytes = static_cast<uint8_t*>(record.outData);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bytes[y * record.outRowBytes + x] = uint8_t(255 - bytes[y * record.outRowBytes + x]);
    }
}

void writeTitle(VXFilterRecord& record)
{
    VXHandle title = nullptr;
    if (record.propertyProcs->getProperty(0, VXMakeFourCC("titl"), 0, nullptr, &title) != kVXNoError)
        return;
    const int32_t size = record.handleProcs->getSize(title);
    const char* bytes = record.handleProcs->lockHandle(title, 0);
    record.inLoPlane = 0;
    if (record.advanceState() == kVXNoError && record.outData && bytes) {
        auto* row = static_cast<uint8_t*>(record.outData);
        for (int32_t i = 0; i < size && i < record.outRowBytes; ++i)
            row[i] = uint8_t(bytes[i]);
    }
    record.handleProcs->unlockHandle(title);
    record.handleProcs->disposeHandle(title);
}

// A process of the plug-in's own that outlives nothing on its own: it waits until killed.
void startWaitingChild()
{
    const char* pidFile = std::getenv("SIBLING_TEST_CHILD_PID_FILE");
    if (!pidFile)
        return;
    const std::string partial = std::string(pidFile) + ".partial";
    const pid_t child = ::fork();
    if (child != 0)
        return;
    // Only async-signal-safe calls from here on: the host may have other threads.
    char digits[16];
    int count = 0;
    for (long pid = long(::getpid()); pid > 0 && count < 16; pid /= 10)
        digits[count++] = char('0' + pid % 10);
    char text[20];
    int length = 0;
    while (count > 0)
        text[length++] = digits[--count];
    text[length++] = '\n';
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
        if (::write(fd, text, size_t(length)) == length)
            ::rename(partial.c_str(), pidFile);
        ::close(fd);
    }
    for (;;)
        ::pause();
}

} // namespace

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* data, intptr_t* word,
                                                                   int16_t* result)
{
    auto& record = *static_cast<VXFilterRecord*>(data);
    *result = kVXNoError;
    switch (selector) {
    case kVXSelectorParameters:
        if (kBehaviour == Cancel)
            *result = kVXUserCanceled;
        break;
    case kVXSelectorStart:
        if (kBehaviour == HangChild)
            startWaitingChild();
        if (kBehaviour == Hang || kBehaviour == HangChild)
            for (;;)
                ::pause();
        if (kBehaviour == BadRect) {
            record.bigDocumentData->plugInWantsBigDocument = 1;
            record.bigDocumentData->filterRect32.right += 10;
        }
        if (kBehaviour == BadPlanes)
            record.planes = 4;
        break;
    case kVXSelectorContinue:
        if (kBehaviour == Crash)
            std::abort();
        if (kBehaviour == Invert) {
            invertPlanes(record);
            *word += 1;
        }
        if (kBehaviour == Title)
            writeTitle(record);
        break;
    default:
        break;
    }
}
