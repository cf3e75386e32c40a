#pragma once

#include "Value.h"

#include <functional>
#include <optional>
#include <string>

// Sends an exported image to a photo service's upload address with libcurl. Each service's
// address and credentials are settings (user defaults, registered with their shipped
// values from the defaults file); the credentials are never written to the log. The
// address must be https, except plain http to this machine (a local service or a test).
class VXPhotoServiceUpload {
public:
    struct Service {
        std::string identifier;  // "SmugMug", "500px"
        std::string endpointKey; // user-defaults keys
        std::string apiKeyKey;
        std::string apiSecretKey;
        int statisticsTarget;
    };
    static const Service& smugMug();
    static const Service& fiveHundredPx();

    struct Request {
        std::string endpoint;
        std::string apiKey;
        std::string filePath;
        std::string imageName;
        base::Value details = base::Value::Dictionary(); // extra form fields (strings, numbers)
    };
    struct Result {
        bool succeeded = false;
        long status = 0;     // the HTTP status, 0 when no answer came
        std::string message; // why it failed, for the user
    };

    // The request for a service from the settings; none (and why) when the address or the
    // key is missing or the address is not allowed.
    static std::optional<Request> requestForService(const Service& service, const std::string& filePath,
                                                    const std::string& imageName, const base::Value& details,
                                                    std::string* why);
    // Whether the settings hold a usable upload address and a key for the service.
    static bool isConfigured(const Service& service);
    // Whether an upload address may be used: https, or http to the loopback host.
    static bool isAllowedEndpoint(const std::string& url);
    // Blocking: runs the upload on the calling thread.
    static Result perform(const Request& request);
    // Runs the upload on a background queue; completion runs once on the main loop.
    static void upload(const Request& request, std::function<void(const Result&)> completion);
};
