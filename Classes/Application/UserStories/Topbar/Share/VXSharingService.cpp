#include "Application/UserStories/Topbar/Share/VXSharingService.h"

#include "Log.h"
#include "RunLoop.h"
#include "Task.h"
#include "VXSLocalization.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>

#include <fcntl.h>
#include <unistd.h>

const std::string VXSharingService::NameComposeEmail = "com.solvane.share.composeEmail";
const std::string VXSharingService::NamePortalComposeEmail = "com.solvane.share.portalComposeEmail";

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr int kBusTimeoutMs = 1000;

std::function<bool()>& portalProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool inPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::stringstream folders(path);
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0 && std::filesystem::is_regular_file(candidate))
            return true;
    }
    return false;
}

GDBusConnection* sessionBus()
{
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (error)
        g_error_free(error);
    return bus;
}

// Whether the portal owns its name or can be started for it.
bool sessionBusPortalAnswers()
{
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !std::getenv("XDG_RUNTIME_DIR"))
        return false;
    GDBusConnection* bus = sessionBus();
    if (!bus)
        return false;
    bool answers = false;
    for (const char* method : { "NameHasOwner", "ListActivatableNames" }) {
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_sync(
            bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method,
            std::string(method) == "NameHasOwner" ? g_variant_new("(s)", kPortalName) : nullptr, nullptr,
            G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, &error);
        if (error) {
            g_error_free(error);
            continue;
        }
        if (std::string(method) == "NameHasOwner") {
            gboolean owned = FALSE;
            g_variant_get(reply, "(b)", &owned);
            answers = owned;
        } else {
            GVariantIter* names = nullptr;
            const gchar* name = nullptr;
            g_variant_get(reply, "(as)", &names);
            while (names && g_variant_iter_next(names, "&s", &name))
                if (std::string(name) == kPortalName)
                    answers = true;
            if (names)
                g_variant_iter_free(names);
        }
        g_variant_unref(reply);
        if (answers)
            break;
    }
    g_object_unref(bus);
    return answers;
}

bool composeThroughPortal(const std::string& subject, const std::vector<std::string>& files, std::string& why)
{
    GDBusConnection* bus = sessionBus();
    if (!bus) {
        why = "no session bus";
        return false;
    }
    GUnixFDList* fds = g_unix_fd_list_new();
    GVariantBuilder handles;
    g_variant_builder_init(&handles, G_VARIANT_TYPE("ah"));
    bool ok = true;
    for (const auto& file : files) {
        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            why = "a file to attach cannot be read";
            ok = false;
            break;
        }
        GError* error = nullptr;
        int index = g_unix_fd_list_append(fds, fd, &error);
        ::close(fd);
        if (index < 0) {
            why = error ? error->message : "the file could not be handed over";
            if (error)
                g_error_free(error);
            ok = false;
            break;
        }
        g_variant_builder_add(&handles, "h", index);
    }
    if (!ok) {
        g_variant_builder_clear(&handles);
        g_object_unref(fds);
        g_object_unref(bus);
        return false;
    }
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "subject", g_variant_new_string(subject.c_str()));
    g_variant_builder_add(&options, "{sv}", "attachment_fds", g_variant_builder_end(&handles));
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(
        bus, kPortalName, kPortalPath, "org.freedesktop.portal.Email", "ComposeEmail",
        g_variant_new("(sa{sv})", "", &options), nullptr, G_DBUS_CALL_FLAGS_NONE, 10000, fds, nullptr, nullptr, &error);
    g_object_unref(fds);
    g_object_unref(bus);
    if (error) {
        why = error->message;
        g_error_free(error);
        return false;
    }
    if (reply)
        g_variant_unref(reply);
    return true;
}

} // namespace

void VXSharingService::setPortalProbe(std::function<bool()> probe) { portalProbe() = std::move(probe); }

bool VXSharingService::isMailAvailable() { return inPath("xdg-email"); }

bool VXSharingService::isPortalAvailable() { return portalProbe() ? portalProbe()() : sessionBusPortalAnswers(); }

std::vector<std::string> VXSharingService::availableServiceNames()
{
    std::vector<std::string> names;
    if (isMailAvailable())
        names.push_back(NameComposeEmail);
    if (isPortalAvailable())
        names.push_back(NamePortalComposeEmail);
    return names;
}

std::string VXSharingService::titleForServiceName(const std::string& name)
{
    if (name == NameComposeEmail)
        return VXSLocalization::localizedStringForKey("Mail");
    if (name == NamePortalComposeEmail)
        return VXSLocalization::localizedStringForKey("Email (Desktop)");
    return {};
}

std::vector<std::string> VXSharingService::mailArguments(const std::string& subject, const std::vector<std::string>& files)
{
    std::vector<std::string> arguments { "xdg-email", "--utf8" };
    if (!subject.empty()) {
        arguments.push_back("--subject");
        arguments.push_back(subject);
    }
    for (const auto& file : files) {
        // Absolute paths only: an attachment is never taken for an option.
        if (file.empty() || file.front() != '/')
            continue;
        arguments.push_back("--attach");
        arguments.push_back(file);
    }
    return arguments;
}

void VXSharingService::perform(const std::string& name, const std::string& subject,
                               const std::vector<std::string>& files, Completion completion)
{
    auto finish = [completion](bool ok, const std::string& why) {
        base::RunLoop::main().post([completion, ok, why] {
            if (completion)
                completion(ok, why);
        });
    };
    if (name == NamePortalComposeEmail) {
        std::string why;
        bool ok = composeThroughPortal(subject, files, why);
        if (!ok)
            VXLogWarning("the desktop portal did not take the shared image: ", why);
        finish(ok, why);
        return;
    }
    if (name != NameComposeEmail) {
        finish(false, "unknown share service");
        return;
    }
    auto task = std::make_shared<base::Task>(mailArguments(subject, files));
    task->setStandardInput(base::Task::Stream::Null);
    task->setStandardOutput(base::Task::Stream::Null);
    task->setStandardError(base::Task::Stream::Null);
    // The task is kept until it ends: the mail program has taken the attachment then.
    auto keep = std::make_shared<std::shared_ptr<base::Task>>(task);
    task->setTerminationHandler([keep, completion](const base::Task::Termination& end) {
        const bool ok = end.reason == base::Task::TerminationReason::Exit && end.status == 0;
        if (!ok)
            VXLogWarning("xdg-email ended with status ", end.status);
        if (completion)
            completion(ok, ok ? std::string() : std::string("the mail program could not be started"));
        // Let the task go once its handler has returned.
        base::RunLoop::main().post([keep] { keep->reset(); });
    });
    std::string error;
    if (!task->launch(&error)) {
        VXLogWarning("xdg-email could not be started: ", error);
        keep->reset();
        finish(false, error);
    }
}
