#pragma once

#include "Object.h"

#include <memory>
#include <string>

class VXAppStateProtocol;
class VXImageProcessorProtocol;
class VXImageProtocol;

// What the histogram and curves panels use of their document: its processed thumbnail (and
// the announcement of a new one), its app state and its engine processor. The document
// adopts it; the panels hold it weakly.
class VXHistogramDocumentProtocol {
public:
    virtual ~VXHistogramDocumentProtocol() = default;

    // The edited picture at thumbnail size, or null.
    virtual std::shared_ptr<VXImageProtocol> processedThumbnail() const = 0;
    virtual std::shared_ptr<VXAppStateProtocol> appState() const = 0;
    virtual std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const = 0;
    // The object the document's notifications carry (the document itself).
    virtual base::ObjectPtr notificationObject() const = 0;

    // Posted by the document, with notificationObject() as object, after its processed
    // thumbnail changed.
    static const std::string& processedThumbnailDidChangeNotification()
    {
        static const std::string name = "kVXProcessedThumbnailDidChange";
        return name;
    }
};
