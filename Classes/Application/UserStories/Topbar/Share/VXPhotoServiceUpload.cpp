#include "Application/UserStories/Topbar/Share/VXPhotoServiceUpload.h"

#include "DispatchQueue.h"
#include "Log.h"
#include "RunLoop.h"
#include "SharedLibrary.h"
#include "UserDefaults.h"
#include "VXSLocalization.h"

#include <curl/curl.h>

#include <cctype>

namespace {

constexpr size_t kMaximumAnswer = 64 * 1024;

// The HTTP library, loaded the first time an upload needs it rather than with the
// application: it and the libraries it brings (TLS, Kerberos, LDAP, ...) are a good part of
// what the dynamic loader has to do before the first window. Null when it cannot be loaded.
struct Curl {
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_mime_init) mimeInit = nullptr;
    decltype(&::curl_mime_addpart) mimeAddpart = nullptr;
    decltype(&::curl_mime_name) mimeName = nullptr;
    decltype(&::curl_mime_data) mimeData = nullptr;
    decltype(&::curl_mime_filedata) mimeFiledata = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_easy_perform) easyPerform = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_strerror) easyStrerror = nullptr;
    decltype(&::curl_mime_free) mimeFree = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
};

const Curl* curlLibrary()
{
    static const Curl* const library = []() -> const Curl* {
        base::SharedLibrary shared("libcurl.so.4", "the HTTP library");
        if (!shared.loaded())
            return nullptr;
        auto* c = new Curl; // kept for the life of the process, as the library is
        shared.bind(c->globalInit, "curl_global_init");
        shared.bind(c->url, "curl_url");
        shared.bind(c->urlSet, "curl_url_set");
        shared.bind(c->urlGet, "curl_url_get");
        shared.bind(c->free, "curl_free");
        shared.bind(c->urlCleanup, "curl_url_cleanup");
        shared.bind(c->easyInit, "curl_easy_init");
        shared.bind(c->mimeInit, "curl_mime_init");
        shared.bind(c->mimeAddpart, "curl_mime_addpart");
        shared.bind(c->mimeName, "curl_mime_name");
        shared.bind(c->mimeData, "curl_mime_data");
        shared.bind(c->mimeFiledata, "curl_mime_filedata");
        shared.bind(c->easySetopt, "curl_easy_setopt");
        shared.bind(c->slistAppend, "curl_slist_append");
        shared.bind(c->easyPerform, "curl_easy_perform");
        shared.bind(c->easyGetinfo, "curl_easy_getinfo");
        shared.bind(c->easyStrerror, "curl_easy_strerror");
        shared.bind(c->mimeFree, "curl_mime_free");
        shared.bind(c->slistFreeAll, "curl_slist_free_all");
        shared.bind(c->easyCleanup, "curl_easy_cleanup");
        if (!shared.complete() || c->globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            VXLogError("the HTTP library is not usable");
            delete c;
            return nullptr;
        }
        return c;
    }();
    return library;
}

size_t collectAnswer(char* data, size_t size, size_t count, void* user)
{
    auto* answer = static_cast<std::string*>(user);
    const size_t bytes = size * count;
    if (answer->size() < kMaximumAnswer)
        answer->append(data, std::min(bytes, kMaximumAnswer - answer->size()));
    return bytes;
}

std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string localized(const std::string& text) { return VXSLocalization::localizedStringForKey(text); }

} // namespace

const VXPhotoServiceUpload::Service& VXPhotoServiceUpload::smugMug()
{
    static const Service s { "SmugMug", "VXSmugMugUploadURL", "VXSmugMugAPIKey", "VXSmugMugAPISecret", 16 };
    return s;
}

const VXPhotoServiceUpload::Service& VXPhotoServiceUpload::fiveHundredPx()
{
    static const Service s { "500px", "VX500pxUploadURL", "VX500pxAPIKey", "VX500pxAPISecret", 76 };
    return s;
}

bool VXPhotoServiceUpload::isAllowedEndpoint(const std::string& url)
{
    const Curl* c = curlLibrary();
    if (!c)
        return false;
    CURLU* parsed = c->url();
    if (!parsed)
        return false;
    bool allowed = false;
    if (c->urlSet(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (c->urlGet(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && c->urlGet(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string s = lower(scheme), h = lower(host);
            allowed = s == "https" || (s == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]"));
        }
        c->free(scheme);
        c->free(host);
    }
    c->urlCleanup(parsed);
    return allowed;
}

std::optional<VXPhotoServiceUpload::Request> VXPhotoServiceUpload::requestForService(const Service& service,
                                                                                     const std::string& filePath,
                                                                                     const std::string& imageName,
                                                                                     const base::Value& details,
                                                                                     std::string* why)
{
    auto& defaults = base::UserDefaults::standard();
    Request request;
    request.endpoint = defaults.stringForKey(service.endpointKey);
    request.apiKey = defaults.stringForKey(service.apiKeyKey);
    request.filePath = filePath;
    request.imageName = imageName;
    if (details.isDictionary())
        request.details = details;
    if (request.apiKey.empty()) {
        if (why)
            *why = "no key for " + service.identifier + " is set";
        return std::nullopt;
    }
    if (!isAllowedEndpoint(request.endpoint)) {
        if (why)
            *why = "the upload address for " + service.identifier + " is missing or not https";
        return std::nullopt;
    }
    return request;
}

bool VXPhotoServiceUpload::isConfigured(const Service& service)
{
    return requestForService(service, {}, {}, base::Value(), nullptr).has_value();
}

VXPhotoServiceUpload::Result VXPhotoServiceUpload::perform(const Request& request)
{
    Result result;
    const Curl* c = curlLibrary();
    if (!c) {
        result.message = localized("The upload could not be started.");
        return result;
    }
    if (!isAllowedEndpoint(request.endpoint)) {
        result.message = localized("The upload address is not allowed.");
        return result;
    }
    CURL* curl = c->easyInit();
    if (!curl) {
        result.message = localized("The upload could not be started.");
        return result;
    }
    curl_mime* form = c->mimeInit(curl);
    auto field = [&](const std::string& name, const std::string& value) {
        curl_mimepart* part = c->mimeAddpart(form);
        c->mimeName(part, name.c_str());
        c->mimeData(part, value.c_str(), value.size());
    };
    field("api_key", request.apiKey);
    field("name", request.imageName);
    for (const auto& [key, value] : request.details.asDictionary()) {
        if (value.isString())
            field(key, value.asString());
        else if (value.isNumber())
            field(key, std::to_string(value.asDouble()));
    }
    curl_mimepart* photo = c->mimeAddpart(form);
    c->mimeName(photo, "photo");
    CURLcode fileCode = c->mimeFiledata(photo, request.filePath.c_str());

    std::string answer;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    c->easySetopt(curl, CURLOPT_URL, request.endpoint.c_str());
    c->easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    c->easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    c->easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
    c->easySetopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    c->easySetopt(curl, CURLOPT_TIMEOUT, 300L);
    c->easySetopt(curl, CURLOPT_MIMEPOST, form);
    c->easySetopt(curl, CURLOPT_WRITEFUNCTION, &collectAnswer);
    c->easySetopt(curl, CURLOPT_WRITEDATA, &answer);
    c->easySetopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    c->easySetopt(curl, CURLOPT_USERAGENT, "Solvane");
    // The body goes at once, without waiting for a "100 Continue" first.
    curl_slist* headers = c->slistAppend(nullptr, "Expect:");
    c->easySetopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode code = fileCode != CURLE_OK ? fileCode : c->easyPerform(curl);
    if (code == CURLE_OK) {
        c->easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        result.succeeded = result.status >= 200 && result.status < 300;
        if (!result.succeeded)
            result.message = VXSLocalization::stringWithFormat(localized("The service refused the upload (HTTP %@)."),
                                                               { std::to_string(result.status) });
    } else {
        result.message = localized("The service could not be reached.") + " "
            + (errorBuffer[0] ? std::string(errorBuffer) : std::string(c->easyStrerror(code)));
    }
    c->mimeFree(form);
    c->slistFreeAll(headers);
    c->easyCleanup(curl);
    return result;
}

void VXPhotoServiceUpload::upload(const Request& request, std::function<void(const Result&)> completion)
{
    base::DispatchQueue::global()->async([request, completion] {
        Result result = perform(request);
        base::RunLoop::main().post([completion, result] {
            if (completion)
                completion(result);
        });
    });
}
