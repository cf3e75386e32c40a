// The host side of a sibling filter plug-in run: the filter record, the picture's planes and
// the callbacks the plug-in calls, and the host program's entry.

#include "VXPSPluginLauncher.h"

#include "VXFilterRecord.h"

#include "Bundle.h"
#include "FileManager.h"
#include "ImageIO/ImageDestination.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"

#include <cerrno>
#include <csignal>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <sys/prctl.h>
#include <limits>
#include <set>
#include <unistd.h>

namespace {

// A handle this host gives the plug-in: a block of bytes. (Handles are opaque to the
// plug-in; each host has its own.)
struct RunnerHandle {
    std::vector<char> bytes;
};

RunnerHandle* runnerHandle(VXHandle handle) { return reinterpret_cast<RunnerHandle*>(handle); }
VXHandle toHandle(RunnerHandle* handle) { return reinterpret_cast<VXHandle>(handle); }

// The record, the planes and the title belong to the one run in this process.
struct HostState {
    VXFilterRecord record {};
    VXBigDocument bigDocument {};
    VXHandleProcs handleProcs {};
    VXPropertyProcs propertyProcs {};
    VXDescriptorParameters descriptor {};
    std::vector<uint8_t> planes[3];
    std::string titleBytes;
    std::set<VXHandle> handles; // every handle given out and not disposed of
};

HostState* gState = nullptr;

uint64_t& dataWord()
{
    static uint64_t word = 0;
    return word;
}

// --- Callbacks handed to the plug-in.

uint8_t testAbortProc() { return 0; }

void progressProc(int32_t, int32_t) { }

// Points the plug-in at the whole plane it names; it reads and changes it in place.
VXResult advanceStateProc()
{
    if (!gState)
        return kVXParameterError;
    VXFilterRecord& record = gState->record;
    const int plane = record.inLoPlane;
    if (plane < 0 || plane > 2) {
        VXLogWarning("filterRecord.inLoPlane: ", plane, " is out of current switch's cases");
        record.inData = nullptr;
        record.outData = nullptr;
        return kVXNoError;
    }
    record.inData = gState->planes[plane].data();
    record.outData = gState->planes[plane].data();
    return kVXNoError;
}

VXHandle newPIHandleProc(int32_t size)
{
    if (!gState || size < 0)
        return nullptr;
    auto* handle = new (std::nothrow) RunnerHandle;
    if (!handle)
        return nullptr;
    try {
        handle->bytes.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        delete handle;
        return nullptr;
    }
    gState->handles.insert(toHandle(handle));
    return toHandle(handle);
}

// Only handles this host gave out are looked at; anything else is ignored.
bool isHostHandle(VXHandle handle) { return gState && handle && gState->handles.count(handle); }

void disposePIHandleProc(VXHandle handle)
{
    if (!isHostHandle(handle))
        return;
    gState->handles.erase(handle);
    delete runnerHandle(handle);
}

int32_t getPIHandleSizeProc(VXHandle handle) { return isHostHandle(handle) ? int32_t(runnerHandle(handle)->bytes.size()) : 0; }

char* lockPIHandleProc(VXHandle handle, uint8_t)
{
    if (!isHostHandle(handle))
        return nullptr;
    static char empty = 0;
    auto& bytes = runnerHandle(handle)->bytes;
    return bytes.empty() ? &empty : bytes.data();
}

void unlockPIHandleProc(VXHandle) { }

constexpr VXResult kPropertyUnavailable = -2096;

// The title ('titl') as a new handle of its Mac OS Roman bytes; nothing else is known.
VXResult getPropertyProc(VXFourCC, VXFourCC key, int32_t, intptr_t*, VXHandle* complexValue)
{
    if (!gState || key != VXMakeFourCC("titl") || !complexValue)
        return kPropertyUnavailable;
    VXHandle handle = newPIHandleProc(int32_t(gState->titleBytes.size()));
    if (!handle)
        return kVXMemoryFull;
    if (!gState->titleBytes.empty())
        std::memcpy(runnerHandle(handle)->bytes.data(), gState->titleBytes.data(), gState->titleBytes.size());
    *complexValue = handle;
    return kVXNoError;
}

// UTF-8 as Mac OS Roman; a character the encoding lacks becomes '?'.
std::string encodeMacRoman(const std::string& text)
{
    const char16_t* high = VXMacRomanHighHalf();
    std::string bytes;
    for (size_t i = 0; i < text.size();) {
        const auto lead = uint8_t(text[i]);
        char32_t c = 0;
        size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
        if (i + length > text.size())
            length = 1;
        if (length == 1)
            c = lead < 0x80 ? lead : U'?';
        else {
            c = lead & (0x7F >> length);
            for (size_t k = 1; k < length; ++k)
                c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
        }
        i += length;
        if (c < 0x80) {
            bytes += char(c);
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 128; ++k)
            if (high[k] == c)
                byte = char(0x80 + k);
        bytes += byte;
    }
    return bytes;
}

// The picture's samples as stored, and the profile of the colour space they are in (empty
// for sRGB).
gfx::Image readImage(const std::string& path, std::vector<uint8_t>& iccProfile, std::string* error)
{
    auto source = gfx::ImageSource::createWithFile(path);
    if (!source || source->status() == gfx::ImageSourceStatus::Invalid
        || source->status() == gfx::ImageSourceStatus::UnknownType) {
        if (error)
            *error = source ? source->errorMessage() : "no image source";
        return {};
    }
    iccProfile = source->iccProfile();
    return source->createImage({}, error);
}

bool validRect(const VXRect32& rect, int width, int height)
{
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom && rect.right <= width
        && rect.bottom <= height;
}

// The picture the planes hold now, inside the filter rectangle the plug-in leaves in the
// record; empty (logged) when the record no longer describes the planes the host gave.
gfx::Image resultImage(const HostState& state, int width, int height)
{
    const VXFilterRecord& record = state.record;
    // A plug-in that works in 32-bit coordinates reads and leaves the rectangle there.
    const bool big = record.bigDocumentData == &state.bigDocument && state.bigDocument.plugInWantsBigDocument;
    const VXRect32 rect = big ? state.bigDocument.filterRect32 : record.filterRect;
    if (record.outTileHeight <= 0 || record.outTileWidth <= 0) {
        VXLogWarning("the plug-in left no tile (", record.outTileHeight, " x ", record.outTileWidth, ")");
        return {};
    }
    if (record.planes != 3 || record.depth != 8) {
        VXLogWarning("the plug-in changed the planes to ", record.planes, " of ", record.depth, " bits");
        return {};
    }
    if (!validRect(rect, width, height)) {
        VXLogWarning("the plug-in's filter rectangle (", rect.top, ", ", rect.left, ", ", rect.bottom, ", ", rect.right,
                     ") lies outside the ", width, " x ", height, " picture");
        return {};
    }
    const int outWidth = rect.right - rect.left;
    const int outHeight = rect.bottom - rect.top;
    gfx::Image image(outWidth, outHeight, gfx::PixelFormat::RGBA8);
    for (int y = 0; y < outHeight; ++y) {
        uint8_t* row = image.mutableRow(y);
        const size_t from = size_t(rect.top + y) * size_t(width) + size_t(rect.left);
        for (int x = 0; x < outWidth; ++x) {
            for (int k = 0; k < 3; ++k)
                row[x * 4 + k] = state.planes[k][from + size_t(x)];
            row[x * 4 + 3] = 255;
        }
    }
    return image;
}

// Ends the host's process group: the host and whatever the plug-in started.
void endTheGroup(int)
{
    ::kill(0, SIGKILL);
    ::_exit(1);
}

// The host ends with the application that started it, even when that one is killed outright
// and can end nothing itself: a plug-in cannot be told to stop, and the processes it starts
// live in the host's group. A host that leads its group takes the group with it, also on a
// plain termination request; one that does not ends alone.
void endWithTheParent()
{
    const pid_t parent = ::getppid();
    int signal = SIGKILL;
    if (::getpgrp() == ::getpid()) {
        struct sigaction action {};
        action.sa_handler = endTheGroup;
        ::sigemptyset(&action.sa_mask);
        if (::sigaction(SIGTERM, &action, nullptr) == 0)
            signal = SIGTERM;
    }
    ::prctl(PR_SET_PDEATHSIG, signal);
    // The parent may have gone before the request was made.
    if (::getppid() != parent)
        ::raise(signal);
}

} // namespace

VXPSPluginLauncher::VXPSPluginLauncher() = default;

VXPSPluginLauncher::~VXPSPluginLauncher() = default;

int16_t VXPSPluginLauncher::launchPlugin(const char* pluginPath, const char* imagePath)
{
    if (!pluginPath || !imagePath || gState)
        return kResultHostError;
    const std::string executable = base::Bundle(pluginPath).executablePath();
    if (executable.empty() || !base::FileManager::fileExists(executable)) {
        VXLogWarning("the plug-in at ", pluginPath, " names no executable");
        return kResultHostError;
    }
    void* library = ::dlopen(executable.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = ::dlerror();
        VXLogWarning("!CFBundleLoadExecutable(bundle): ", reason ? reason : "");
        return kResultHostError;
    }
    // The library stays loaded: code it started (a thread, an exit handler) may still run.
    auto* main = reinterpret_cast<VXPluginMainProc>(::dlsym(library, "PluginMain"));
    if (!main) {
        VXLogWarning("mainFuncPtr == NULL: ", executable);
        return kResultHostError;
    }

    std::string error;
    std::vector<uint8_t> iccProfile;
    const gfx::Image picture = readImage(imagePath, iccProfile, &error);
    if (picture.isEmpty()) {
        VXLogWarning("imageSource == NULL: ", imagePath, ": ", error);
        return kResultHostError;
    }
    const int width = picture.pixelWidth();
    const int height = picture.pixelHeight();
    if (size_t(width) * size_t(height) > size_t(std::numeric_limits<int32_t>::max())) {
        VXLogWarning("the picture is too large for a plug-in: ", width, " x ", height);
        return kResultHostError;
    }

    HostState state;
    {
        const gfx::Image rgba = picture.converted(gfx::PixelFormat::RGBA8);
        for (int k = 0; k < 3; ++k)
            state.planes[k].assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = rgba.row(y);
            const size_t at = size_t(y) * size_t(width);
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k)
                    state.planes[k][at + size_t(x)] = row[x * 4 + k];
        }
    }
    state.titleBytes = encodeMacRoman(m_title);

    VXFilterRecord& record = state.record;
    record.imageMode = kVXModeRGB;
    record.planes = 3;
    record.depth = 8;
    record.inRowBytes = width;
    record.outRowBytes = width;
    record.outTileHeight = height;
    record.outTileWidth = width;
    record.inputRate = 1 << 16;
    record.maskRate = 1 << 16;
    // The whole picture is the filter rectangle, in the record and in 32-bit coordinates.
    record.filterRect = { 0, 0, height, width };
    state.bigDocument.imageSize32 = { height, width };
    state.bigDocument.filterRect32 = { 0, 0, height, width };
    state.bigDocument.wholeSize32 = { height, width };
    record.bigDocumentData = &state.bigDocument;
    record.abortProc = testAbortProc;
    record.progressProc = progressProc;
    record.advanceState = advanceStateProc;
    state.handleProcs = { newPIHandleProc, disposePIHandleProc, getPIHandleSizeProc, lockPIHandleProc,
                          unlockPIHandleProc };
    record.handleProcs = &state.handleProcs;
    state.propertyProcs = { getPropertyProc };
    record.propertyProcs = &state.propertyProcs;
    state.descriptor.playInfo = kVXPlayDisplayDialog;
    record.descriptorParameters = &state.descriptor;

    gState = &state;
    intptr_t data = intptr_t(dataWord());
    int16_t result = kVXNoError;
    for (int16_t selector : { kVXSelectorParameters, kVXSelectorPrepare, kVXSelectorStart, kVXSelectorContinue,
                              kVXSelectorFinish }) {
        result = kVXNoError;
        main(selector, &record, &data, &result);
        if (result != kVXNoError && selector != kVXSelectorFinish)
            break;
    }
    dataWord() = uint64_t(data);

    int16_t answer = result;
    if (result == kVXNoError) {
        const gfx::Image image = resultImage(state, width, height);
        if (image.isEmpty()) {
            answer = kResultHostError;
        } else {
            // The result replaces the file only once it is written whole.
            const std::string written = std::string(imagePath) + ".result";
            auto destination = gfx::ImageDestination::createWithFile(written, gfx::ImageType::TIFF);
            if (!destination) {
                VXLogWarning("Failed to create CGImageDestination for ", written);
                answer = kResultHostError;
            } else {
                // The plug-in changed the samples in place: the result is in the colour space
                // the picture was handed over in.
                gfx::ImageDestinationOptions options;
                options.iccProfile = iccProfile;
                destination->addImage(image, options);
                if (!destination->finalize() || ::rename(written.c_str(), imagePath) != 0) {
                    VXLogWarning("Failed to write image to ", imagePath, ": ", destination->errorMessage(), " ",
                                 std::strerror(errno));
                    ::unlink(written.c_str());
                    answer = kResultHostError;
                }
            }
        }
    }
    for (VXHandle handle : state.handles)
        delete runnerHandle(handle);
    state.handles.clear();
    gState = nullptr;
    return answer;
}

uint64_t VXPSPluginLauncher::pluginDataWord() { return dataWord(); }

void VXPSPluginLauncher::setPluginDataWord(uint64_t word) { dataWord() = word; }

void VXPSPluginLauncher::resetPluginDataWordForTesting() { dataWord() = 0; }

int VXPSPluginLauncher::hostProgramMain(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: %s <plug-in bundle> <image file> <title> <data word>\n", kHostProgramName);
        return 2;
    }
    endWithTheParent();
    uint64_t word = 0;
    const std::string& wordText = arguments[3];
    if (std::from_chars(wordText.data(), wordText.data() + wordText.size(), word).ec != std::errc()) {
        std::fprintf(stderr, "%s: the data word is not a number\n", kHostProgramName);
        return 2;
    }
    // The answer goes to the standard output as it was; whatever the plug-in prints goes to
    // the standard error, so it cannot be taken for the answer.
    const int answerFd = ::dup(STDOUT_FILENO);
    if (answerFd < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
        return 2;
    dataWord() = word;
    VXPSPluginLauncher launcher;
    launcher.setTitle(arguments[2]);
    const int16_t result = launcher.launchPlugin(arguments[0].c_str(), arguments[1].c_str());
    const std::string answer = "result " + std::to_string(result) + "\ndata " + std::to_string(dataWord()) + "\n";
    size_t done = 0;
    while (done < answer.size()) {
        const ssize_t n = ::write(answerFd, answer.data() + done, answer.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 2;
        done += size_t(n);
    }
    ::close(answerFd);
    return 0;
}
