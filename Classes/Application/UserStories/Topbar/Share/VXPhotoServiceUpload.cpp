#include "Application/UserStories/Topbar/Share/VXPhotoServiceUpload.h"

#include "DispatchQueue.h"
#include "RunLoop.h"
#include "UserDefaults.h"
#include "VXSLocalization.h"

#include <curl/curl.h>

#include <cctype>
#include <mutex>

namespace {

constexpr size_t kMaximumAnswer = 64 * 1024;

void initialiseCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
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
    initialiseCurl();
    CURLU* parsed = curl_url();
    if (!parsed)
        return false;
    bool allowed = false;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
            && curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string s = lower(scheme), h = lower(host);
            allowed = s == "https" || (s == "http" && (h == "127.0.0.1" || h == "localhost" || h == "[::1]"));
        }
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(parsed);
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

VXPhotoServiceUpload::Result VXPhotoServiceUpload::perform(const Request& request)
{
    initialiseCurl();
    Result result;
    if (!isAllowedEndpoint(request.endpoint)) {
        result.message = localized("The upload address is not allowed.");
        return result;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        result.message = localized("The upload could not be started.");
        return result;
    }
    curl_mime* form = curl_mime_init(curl);
    auto field = [&](const std::string& name, const std::string& value) {
        curl_mimepart* part = curl_mime_addpart(form);
        curl_mime_name(part, name.c_str());
        curl_mime_data(part, value.c_str(), value.size());
    };
    field("api_key", request.apiKey);
    field("name", request.imageName);
    for (const auto& [key, value] : request.details.asDictionary()) {
        if (value.isString())
            field(key, value.asString());
        else if (value.isNumber())
            field(key, std::to_string(value.asDouble()));
    }
    curl_mimepart* photo = curl_mime_addpart(form);
    curl_mime_name(photo, "photo");
    CURLcode fileCode = curl_mime_filedata(photo, request.filePath.c_str());

    std::string answer;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, request.endpoint.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collectAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Solvane");
    // The body goes at once, without waiting for a "100 Continue" first.
    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);

    CURLcode code = fileCode != CURLE_OK ? fileCode : curl_easy_perform(curl);
    if (code == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        result.succeeded = result.status >= 200 && result.status < 300;
        if (!result.succeeded)
            result.message = VXSLocalization::stringWithFormat(localized("The service refused the upload (HTTP %@)."),
                                                               { std::to_string(result.status) });
    } else {
        result.message = localized("The service could not be reached.") + " "
            + (errorBuffer[0] ? std::string(errorBuffer) : std::string(curl_easy_strerror(code)));
    }
    curl_mime_free(form);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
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
