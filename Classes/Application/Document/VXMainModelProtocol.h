#pragma once

#include "Value.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXAppStateProtocol;
class VXHistoryManager;
class VXImageProcessorProtocol;
class VXImageProtocol;

// Announcements of a document (object: the document, no user info).
extern const std::string kVXMainModelProcessorDidChangeNotification;
extern const std::string kVXDocumentDidLoad;
extern const std::string kVXMainModelOriginalImageNameDidChange;
extern const std::string kVXProcessedThumbnailDidChange; // "kVXProcessedThumbnailDidChange"
extern const std::string VXMainModelDidChangeAlternateHistoryManagerNotification;
// The document took on another own history manager (a package read into it).
extern const std::string VXMainModelDidChangeHistoryManagerNotification;
// Object: the app state; userInfo {"typeName": the type name} or empty.
extern const std::string kVXOnboardingAutoCompleteNotification;

// The document as every panel, tool and menu of its window sees it.
class VXMainModelProtocol {
public:
    virtual ~VXMainModelProtocol() = default;

    // The file extensions of the application's declared document types named typeName
    // (every type when none is given), from the main bundle's Info.plist.
    static std::vector<std::string> allowedExtensionsForDocumentType(const std::optional<std::string>& typeName);
    // The same over a given Info.plist dictionary.
    static std::vector<std::string> allowedExtensionsForDocumentType(const std::optional<std::string>& typeName,
                                                                     const base::Value& infoDictionary);

    virtual std::shared_ptr<VXAppStateProtocol> appState() = 0;
    virtual std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const = 0;
    // The alternate history manager while one is set, else the document's own.
    virtual std::shared_ptr<VXHistoryManager> historyManager() = 0;
    virtual std::shared_ptr<VXHistoryManager> alternateHistoryManager() const = 0;
    virtual void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>& manager) = 0;
    virtual std::shared_ptr<VXImageProtocol> processedThumbnail() const = 0;
    virtual void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) = 0;
    virtual std::string originalImageName() = 0;
    virtual std::string originalImagePath() const = 0;
    virtual base::Value imageProperties() const = 0;

    virtual bool isDocumentEdited() const = 0;
    // setURL: — setURL(url, no type).
    virtual void setURL(const std::string& url) = 0;
    virtual void startApp() = 0;
    virtual void load(std::function<void()> completion) = 0;
    virtual void showDenoisingProgress() = 0;
};
