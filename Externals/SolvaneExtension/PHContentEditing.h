#pragma once

#include "Image.h"
#include "Object.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The photo library's editing interface as the extension sees it: the host hands over a
// photo (the input), asks the extension to finish, and takes back an output holding the
// rendered file and the adjustment data that describes the edit.

// An edit's description as the host stores it beside the rendered photo.
class PHAdjustmentData : public base::Object {
public:
    PHAdjustmentData(std::string formatIdentifier, std::string formatVersion, std::vector<uint8_t> data)
        : m_formatIdentifier(std::move(formatIdentifier))
        , m_formatVersion(std::move(formatVersion))
        , m_data(std::move(data))
    {
    }

    const std::string& formatIdentifier() const { return m_formatIdentifier; }
    const std::string& formatVersion() const { return m_formatVersion; }
    const std::vector<uint8_t>& data() const { return m_data; }

private:
    std::string m_formatIdentifier;
    std::string m_formatVersion;
    std::vector<uint8_t> m_data;
};

// The photo handed over for editing, and where the host wants the rendered result.
class PHContentEditingInput : public base::Object {
public:
    PHContentEditingInput(std::string fullSizeImageURL, std::string renderedContentDirectory)
        : m_fullSizeImageURL(std::move(fullSizeImageURL))
        , m_renderedContentDirectory(std::move(renderedContentDirectory))
    {
    }

    const std::string& fullSizeImageURL() const { return m_fullSizeImageURL; }
    // The host's folder for this session's output.
    const std::string& renderedContentDirectory() const { return m_renderedContentDirectory; }

private:
    std::string m_fullSizeImageURL;
    std::string m_renderedContentDirectory;
};

// What the extension hands back: the rendered file lies at renderedContentURL.
class PHContentEditingOutput : public base::Object {
public:
    static constexpr const char* kRenderedContentFileName = "RenderedContent.tiff";

    // initWithContentEditingInput:
    explicit PHContentEditingOutput(const std::shared_ptr<PHContentEditingInput>& input)
        : m_renderedContentURL(input ? input->renderedContentDirectory() + "/" + kRenderedContentFileName : std::string())
    {
    }

    const std::string& renderedContentURL() const { return m_renderedContentURL; }
    std::shared_ptr<PHAdjustmentData> adjustmentData() const { return m_adjustmentData; }
    void setAdjustmentData(const std::shared_ptr<PHAdjustmentData>& data) { m_adjustmentData = data; }

private:
    std::string m_renderedContentURL;
    std::shared_ptr<PHAdjustmentData> m_adjustmentData;
};

// The operations the host calls on the extension's principal controller.
class PHContentEditingController {
public:
    virtual ~PHContentEditingController() = default;

    // Called once, on the main thread. A null output tells the host the edit failed: it
    // keeps the photo as it was.
    using Completion = std::function<void(const std::shared_ptr<PHContentEditingOutput>& output)>;

    virtual bool canHandleAdjustmentData(const std::shared_ptr<PHAdjustmentData>& adjustmentData) = 0;
    virtual void startContentEditingWithInput(const std::shared_ptr<PHContentEditingInput>& input,
                                              const gfx::Image& placeholderImage) = 0;
    virtual void finishContentEditingWithCompletionHandler(Completion completion) = 0;
    virtual bool shouldShowCancelConfirmation() const = 0;
    virtual void cancelContentEditing() = 0;
};
