#include "VXFilterMain.h"

#include "FileManager.h"
#include "Log.h"
#include "UUID.h"
#include "VXAlert.h"
#include "VXFilterController.h"
#include "VXHostImageTransfer.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <new>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Valid for one call into PluginMain.
VXFilterRecord* gFilterRecord = nullptr;
intptr_t* gDataHandle = nullptr;
int16_t* gResult = nullptr;
VXFilterParameters* gParams = nullptr;
VXFilterData* gData = nullptr;
VXBasicSuite* sSPBasic = nullptr;

constexpr const char* kStateFolderPrefix = "solvane-filter-state-";
constexpr uint64_t kMaximumStateSize = 64ull << 20;

void setResult(VXResult code)
{
    if (gResult) *gResult = code;
}

bool failed() { return gResult && *gResult != kVXNoError; }

VXHandle dataHandle() { return gDataHandle ? reinterpret_cast<VXHandle>(*gDataHandle) : nullptr; }

VXHandleProcs* handleProcs() { return gFilterRecord ? gFilterRecord->handleProcs : nullptr; }

void LockHandles()
{
    VXHandleProcs* procs = handleProcs();
    if (!gFilterRecord || !procs || !gFilterRecord->parameters || !dataHandle()) {
        setResult(kVXBadParameters);
        return;
    }
    gParams = reinterpret_cast<VXFilterParameters*>(procs->lockHandle(gFilterRecord->parameters, 1));
    gData = reinterpret_cast<VXFilterData*>(procs->lockHandle(dataHandle(), 1));
    if (!gParams || !gData || procs->getSize(gFilterRecord->parameters) < int32_t(sizeof(VXFilterParameters))
        || procs->getSize(dataHandle()) < int32_t(sizeof(VXFilterData))) {
        gParams = nullptr;
        gData = nullptr;
        setResult(kVXMemoryFull);
    }
}

void UnlockHandles()
{
    VXHandleProcs* procs = handleProcs();
    if (!procs) return;
    if (dataHandle()) procs->unlockHandle(dataHandle());
    if (gFilterRecord->parameters) procs->unlockHandle(gFilterRecord->parameters);
    gParams = nullptr;
    gData = nullptr;
}

void InitialiseBlocks()
{
    if (!gParams || !gData) return;
    gParams->version = 1;
    std::memset(gData->statePath, 0, sizeof gData->statePath);
}

void CreateMissingHandles()
{
    VXHandleProcs* procs = handleProcs();
    if (!procs) {
        setResult(kVXBadParameters);
        return;
    }
    if (!gFilterRecord->parameters) {
        gFilterRecord->parameters = procs->newHandle(int32_t(sizeof(VXFilterParameters)));
        if (!gFilterRecord->parameters) setResult(kVXMemoryFull);
    }
    if (gDataHandle && *gDataHandle == 0) {
        VXHandle handle = procs->newHandle(int32_t(sizeof(VXFilterData)));
        if (!handle) setResult(kVXMemoryFull);
        *gDataHandle = reinterpret_cast<intptr_t>(handle);
    }
}

void DoAbout() { VXLogInfo(VXFilterController::appName(), " filter: hands the picture to ", VXFilterController::appName()); }

void DoParameters()
{
    CreateMissingHandles();
    if (failed()) return;
    LockHandles();
    InitialiseBlocks();
}

void DoPrepare()
{
    if (gFilterRecord->parameters && dataHandle()) {
        LockHandles();
    } else {
        CreateMissingHandles();
        if (!failed()) {
            LockHandles();
            InitialiseBlocks();
        }
    }
    gFilterRecord->bufferSpace = 0;
    const VXRect32& filter = gFilterRecord->filterRect;
    int64_t width = std::clamp<int64_t>(int64_t(filter.right) - filter.left, 0, 256);
    int64_t height = std::clamp<int64_t>(int64_t(filter.bottom) - filter.top, 0, 256);
    int64_t planes = std::max<int64_t>(0, gFilterRecord->planes) + (gFilterRecord->haveMask ? 1 : 0);
    int64_t need = 2 * width * height * planes;
    if (gFilterRecord->maxSpace > need) gFilterRecord->maxSpace = int32_t(need);
}

std::optional<intptr_t> simpleProperty(VXFourCC key, VXResult* error)
{
    intptr_t value = 0;
    VXPropertyProcs* procs = gFilterRecord->propertyProcs;
    *error = procs && procs->getProperty ? procs->getProperty(vxfilter::kHostSignature, key, 0, &value, nullptr) : -1;
    if (*error != kVXNoError) return std::nullopt;
    return value;
}

std::optional<std::vector<uint8_t>> complexProperty(VXFourCC key)
{
    VXPropertyProcs* procs = gFilterRecord->propertyProcs;
    VXHandleProcs* handles = handleProcs();
    if (!procs || !procs->getProperty || !handles) return std::nullopt;
    VXHandle handle = nullptr;
    if (procs->getProperty(vxfilter::kHostSignature, key, 0, nullptr, &handle) != kVXNoError) return std::nullopt;
    std::optional<std::vector<uint8_t>> bytes;
    if (handle) {
        int32_t size = handles->getSize(handle);
        char* data = size > 0 ? handles->lockHandle(handle, 0) : nullptr;
        if (data) {
            bytes = std::vector<uint8_t>(data, data + size);
            handles->unlockHandle(handle);
        }
        handles->disposeHandle(handle);
    }
    return bytes;
}

std::string hostProcessName()
{
    return program_invocation_short_name ? program_invocation_short_name : "";
}

void DoStartSteps();

// A start that fails is not followed by a finish step: its state file goes at once.
void DoStart()
{
    DoStartSteps();
    if (failed() && gData && gData->statePath[0] != 0) {
        vxfilter::RemoveStateFile(std::string(gData->statePath, strnlen(gData->statePath, sizeof gData->statePath - 1)));
        std::memset(gData->statePath, 0, sizeof gData->statePath);
    }
}

void DoStartSteps()
{
    LockHandles();
    if (failed()) return;

    VXResult playingError = kVXNoError;
    auto playing = simpleProperty(vxfilter::kPropertyPlaying, &playingError);
    vxfilter::ScriptPreset preset = vxfilter::ReadScriptPreset(*gFilterRecord);
    std::optional<std::string> title;
    if (auto bytes = complexProperty(vxfilter::kPropertyTitle); bytes && !bytes->empty())
        title = vxfilter::decodeMacRoman(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    std::vector<uint8_t> exif;
    if (auto bytes = complexProperty(vxfilter::kPropertyExif)) exif = std::move(*bytes);

    // Only RGB pictures at 8 or 16 bits come back edited: any other document would be
    // handed back as a success with nothing written.
    if (std::string mode; !vxfilter::IsSupportedDocument(*gFilterRecord, &mode)) {
        const std::string message = VXFilterController::appName()
            + " works on RGB pictures at 8 or 16 bits per channel; this document is " + mode
            + ". Convert it to RGB at 8 or 16 bits per channel and run the filter again.";
        VXLogError(message);
        std::make_shared<VXAlert>("Error", message)->run();
        setResult(kVXBadMode);
        return;
    }

    std::vector<uint8_t> keptPlane;
    VXResult result = kVXNoError;
    auto image = vxfilter::CreateImage(*gFilterRecord, &keptPlane, &result);
    if (!image) {
        setResult(result);
        return;
    }

    // A state file left by a run that never reached its finish step goes first.
    if (gData->statePath[0] != 0) vxfilter::RemoveStateFile(std::string(gData->statePath, strnlen(gData->statePath, 255)));
    std::memset(gData->statePath, 0, sizeof gData->statePath);
    std::string statePath = vxfilter::GetTempPresetPath();
    if (statePath.empty()) {
        setResult(kVXUserCanceled);
        return;
    }
    std::memcpy(gData->statePath, statePath.data(), statePath.size());

    if (vxfilter::ShouldWriteStateFile(preset.blob.has_value(), playingError == kVXNoError, playing.value_or(0) != 0,
                                       preset.showDialog)) {
        std::string error;
        if (!base::FileManager::writeAtomically(statePath, preset.blob->data(), preset.blob->size(), &error))
            VXLogError("Could not write the state file: ", error);
    }

    VXFilterController::Request request;
    request.image = image->toImage();
    request.iccProfile = image->iccProfile;
    request.dpi = vxfilter::imageResolution(*gFilterRecord).first;
    request.statePath = statePath;
    request.showDialog = preset.showDialog;
    request.title = title;
    request.exif = std::move(exif);
    request.hostProcessName = hostProcessName();
    image.reset();

    auto handed = VXFilterController::newFilteredImage(request);
    if (handed.outcome != VXFilterController::Outcome::Edited) {
        if (handed.outcome == VXFilterController::Outcome::Failed)
            VXLogError("No edited picture came back from ", VXFilterController::appName(),
                       "; the document stays as it was");
        setResult(kVXUserCanceled);
        return;
    }
    vxfilter::UpdateImage(*gFilterRecord, handed.image, handed.iccProfile, keptPlane.empty() ? nullptr : &keptPlane,
                          &result);
    setResult(result);
}

void DoContinue()
{
    VXRect32 empty { 0, 0, 0, 0 };
    gFilterRecord->inRect = empty;
    gFilterRecord->outRect = empty;
    gFilterRecord->maskRect = empty;
}

void DoFinish()
{
    LockHandles();
    if (failed() || !gData) return;
    std::string path(gData->statePath, strnlen(gData->statePath, sizeof gData->statePath - 1));
    if (path.empty()) return;
    if (auto bytes = base::FileManager::readFile(path, kMaximumStateSize)) vxfilter::WriteScriptPreset(*gFilterRecord, *bytes);
    vxfilter::RemoveStateFile(path);
    std::memset(gData->statePath, 0, sizeof gData->statePath);
}

} // namespace

namespace vxfilter {

ScriptPreset ReadScriptPreset(VXFilterRecord& record)
{
    ScriptPreset preset;
    VXDescriptorParameters* parameters = record.descriptorParameters;
    if (!parameters || !parameters->readDescriptorProcs || !parameters->descriptor) return preset;
    VXReadDescriptorProcs* procs = parameters->readDescriptorProcs;
    VXHandleProcs* handles = record.handleProcs;
    const VXFourCC keys[] = { kStateKey, 0 };
    VXReadToken token = procs->openReadDescriptor(parameters->descriptor, keys);
    if (!token) {
        preset.showDialog = parameters->playInfo == kVXPlayDisplayDialog;
        return preset;
    }
    VXFourCC key = 0, type = 0;
    int32_t flags = 0;
    while (procs->getKey(token, &key, &type, &flags)) {
        if (key != kStateKey) break;
        VXHandle value = nullptr;
        if (procs->getAlias(token, &value) == kVXNoError && value && handles) {
            int32_t size = handles->getSize(value);
            char* bytes = handles->lockHandle(value, 0);
            if (bytes && size >= 0 && uint64_t(size) <= kMaximumStateSize) preset.blob = std::vector<uint8_t>(bytes, bytes + size);
            if (bytes) handles->unlockHandle(value);
            handles->disposeHandle(value);
        }
    }
    procs->closeReadDescriptor(token);
    if (handles) handles->disposeHandle(parameters->descriptor);
    parameters->descriptor = nullptr;
    preset.showDialog = parameters->playInfo == kVXPlayDisplayDialog;
    return preset;
}

void WriteScriptPreset(VXFilterRecord& record, const std::vector<uint8_t>& blob)
{
    VXDescriptorParameters* parameters = record.descriptorParameters;
    VXHandleProcs* handles = record.handleProcs;
    if (!parameters || !parameters->writeDescriptorProcs || !handles || blob.size() > kMaximumStateSize) return;
    VXWriteDescriptorProcs* procs = parameters->writeDescriptorProcs;
    VXWriteToken token = procs->openWriteDescriptor();
    if (!token) return;
    VXHandle handle = handles->newHandle(int32_t(blob.size()));
    if (handle) {
        if (char* bytes = handles->lockHandle(handle, 0)) {
            if (!blob.empty()) std::memcpy(bytes, blob.data(), blob.size());
            handles->unlockHandle(handle);
        }
        procs->putAlias(token, kStateKey, handle);
    }
    if (parameters->descriptor) handles->disposeHandle(parameters->descriptor);
    parameters->descriptor = nullptr;
    procs->closeWriteDescriptor(token, &parameters->descriptor);
    parameters->recordInfo = 0;
    if (handle) handles->disposeHandle(handle);
}

namespace {

// The process a state folder's name says made it ("<prefix><pid>-" and the six characters
// of a new temporary folder), or 0 for any other name.
pid_t StateFolderOwner(std::string_view name)
{
    const std::string_view prefix = kStateFolderPrefix;
    if (!name.starts_with(prefix)) return 0;
    name.remove_prefix(prefix.size());
    const size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || name.size() != dash + 7) return 0;
    int pid = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + dash, pid);
    if (error != std::errc() || end != name.data() + dash || pid <= 0) return 0;
    return pid_t(pid);
}

// Whether a name is that of a state file as GetTempPresetPath names it: a UUID and ".mtp".
bool IsStateFileName(std::string_view name)
{
    const std::string_view extension = ".mtp";
    return name.ends_with(extension)
        && base::UUID::fromString(name.substr(0, name.size() - extension.size())).has_value();
}

// Removes the state file a folder holds when it holds nothing else: one entry, named as a
// state file, a regular file of this user (never a link). Works on the open folder, so a
// folder put in its place meanwhile is not the one looked into.
void RemoveLoneStateFile(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    DIR* directory = ::fdopendir(fd);
    if (!directory) {
        ::close(fd);
        return;
    }
    std::vector<std::string> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") entries.emplace_back(name);
        if (entries.size() > 1) break;
    }
    struct stat info {};
    if (entries.size() == 1 && IsStateFileName(entries[0])
        && ::fstatat(fd, entries[0].c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode)
        && info.st_uid == ::getuid())
        ::unlinkat(fd, entries[0].c_str(), 0);
    ::closedir(directory);
}

// A host ended by a signal between a run's start and its finish leaves that run's state
// folder behind, empty or with the state Solvane wrote on Apply. Each run first removes
// those of this user's state folders whose process has ended and that hold nothing but
// their state file: never one of a process still running (this one's included), never what
// a name leads to instead of a folder, never a folder with anything else in it.
void RemoveAbandonedStateFolders()
{
    const std::string temporary = base::FileManager::temporaryDirectory();
    for (const std::string& name : base::FileManager::contentsOfDirectory(temporary, true)) {
        const pid_t owner = StateFolderOwner(name);
        if (owner <= 0 || owner == ::getpid()) continue;
        const std::string folder = temporary + "/" + name;
        struct stat info {};
        if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) continue;
        // A process of another user still counts as running (EPERM).
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        RemoveLoneStateFile(folder);
        // Only a folder left empty goes, and never through a link.
        if (::rmdir(folder.c_str()) == 0) VXLogInfo("Removed the state folder ", folder, " of an ended run");
    }
}

} // namespace

std::string GetTempPresetPath()
{
    RemoveAbandonedStateFolders();
    std::string error;
    const std::string prefix = std::string(kStateFolderPrefix) + std::to_string(::getpid()) + "-";
    std::string folder = base::FileManager::makeTemporaryDirectory(prefix, &error);
    if (folder.empty()) {
        VXLogError("Cannot make the state folder: ", error);
        return {};
    }
    std::string path = folder + "/" + base::makeUUIDString() + ".mtp";
    if (path.size() >= sizeof(VXFilterData::statePath)) {
        VXLogError("The state-file path is too long: ", path);
        base::FileManager::removeItem(folder);
        return {};
    }
    return path;
}

void RemoveStateFile(const std::string& path)
{
    std::filesystem::path file(path);
    std::filesystem::path folder = file.parent_path();
    // Only a folder this plug-in made, never whatever a damaged data block names.
    if (file.extension() != ".mtp" || folder.filename().string().rfind(kStateFolderPrefix, 0) != 0) return;
    std::error_code code;
    std::filesystem::remove(file, code);
    std::filesystem::remove(folder, code);
}

bool ShouldWriteStateFile(bool haveBlob, bool playingCallSucceeded, bool playing, bool showDialog)
{
    return haveBlob && ((playingCallSucceeded && playing) || !showDialog);
}

std::string decodeMacRoman(const char* bytes, size_t size)
{
    const char16_t* high = VXMacRomanHighHalf();
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        auto byte = uint8_t(bytes[i]);
        if (byte == 0) continue;
        char32_t c = byte < 0x80 ? char32_t(byte) : char32_t(high[byte - 0x80]);
        if (c < 0x80) {
            text += char(c);
        } else if (c < 0x800) {
            text += char(0xC0 | (c >> 6));
            text += char(0x80 | (c & 0x3F));
        } else {
            text += char(0xE0 | (c >> 12));
            text += char(0x80 | ((c >> 6) & 0x3F));
            text += char(0x80 | (c & 0x3F));
        }
    }
    return text;
}

} // namespace vxfilter

extern "C" __attribute__((visibility("default"))) void PluginMain(int16_t selector, void* record, intptr_t* data,
                                                                   int16_t* result)
{
    gFilterRecord = nullptr;
    gDataHandle = data;
    gResult = result;
    gParams = nullptr;
    gData = nullptr;
    // Nothing thrown inside (metadata library, allocation) may reach the host.
    try {
        if (selector == kVXSelectorAbout) {
            auto* about = static_cast<VXAboutRecord*>(record);
            sSPBasic = about ? about->sSPBasic : nullptr;
            VXLogDebug("---> filterSelectorAbout");
            DoAbout();
            return;
        }
        gFilterRecord = static_cast<VXFilterRecord*>(record);
        if (!gFilterRecord) {
            setResult(kVXBadParameters);
            return;
        }
        sSPBasic = gFilterRecord->sSPBasic;
        if (gFilterRecord->bigDocumentData) gFilterRecord->bigDocumentData->plugInWantsBigDocument = 1;
        switch (selector) {
        case kVXSelectorParameters: VXLogDebug("---> filterSelectorParameters"); DoParameters(); break;
        case kVXSelectorPrepare: VXLogDebug("---> filterSelectorPrepare"); DoPrepare(); break;
        case kVXSelectorStart: VXLogDebug("---> filterSelectorStart"); DoStart(); break;
        case kVXSelectorContinue: VXLogDebug("---> filterSelectorContinue"); DoContinue(); break;
        case kVXSelectorFinish: VXLogDebug("---> filterSelectorFinish"); DoFinish(); break;
        default: break;
        }
    } catch (const std::bad_alloc&) {
        setResult(kVXMemoryFull);
    } catch (const std::exception& e) {
        VXLogError("The filter step failed: ", e.what());
        setResult(kVXParameterError);
    } catch (...) {
        VXLogError("The filter step failed");
        setResult(kVXParameterError);
    }
    if (selector != kVXSelectorAbout) {
        try {
            UnlockHandles();
        } catch (...) {
        }
    }
}
