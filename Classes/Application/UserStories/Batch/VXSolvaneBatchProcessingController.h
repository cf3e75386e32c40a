#pragma once

#include "VXBatchError.h"

#include "DispatchQueue.h"
#include "Geometry.h"
#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "Object.h"
#include "Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace gfx {
class ImageSource;
}
class VXBatchOptions;
class VXImageProcessorProtocol;

// Renders a list of image files one after another with the preset and sharpening of the
// batch settings and writes each result as a new file of the chosen type, size and quality.
// Image steps run on the serial work queue, one image at a time; results and the end of the
// run are reported on the main queue. An existing output file is replaced only when the
// options allow it without asking or the user answered Replace. A source of the run (the
// same file, links resolved) is never written: its output gets the next free numbered
// name without a question, and so does an output that another image of the run wrote.
class VXSolvaneBatchProcessingController : public base::Object {
public:
    // Answers of the file-conflict question.
    static constexpr int64_t kAskUser = -1;
    static constexpr int64_t kReplace = 1000;
    static constexpr int64_t kStop = 1001;
    static constexpr int64_t kKeepBoth = 1002;

    // Source path and output path; on the work queue, before the image is opened.
    using StartProcessBlock = std::function<void(const std::string& sourcePath, const std::string& destinationPath)>;
    // Source, index, success (exactly when error is empty), error, stop flag (holds the
    // current stop state; what the callback leaves there decides whether the run goes on).
    using EndProcessBlock = std::function<void(const std::string& sourceURL, int64_t index, bool success,
                                               const std::optional<VXBatchError>& error, bool* stop)>;
    // Whether the run was neither cancelled nor stopped.
    using CompletionHandler = std::function<void(bool finished)>;

    static std::shared_ptr<VXSolvaneBatchProcessingController> create();

    static std::shared_ptr<base::DispatchQueue> cancelQueue();
    static std::shared_ptr<base::DispatchQueue> processQueue();
    static std::shared_ptr<base::DispatchQueue> thumbQueue();

    // Assigned synchronously on the work queue; never call while the work queue waits for
    // the file-conflict question.
    void setImageUrls(const std::vector<std::string>& urls);
    std::vector<std::string> imageUrls() const;
    void setBatchOptions(const std::shared_ptr<VXBatchOptions>& options);
    std::shared_ptr<VXBatchOptions> batchOptions() const;

    // Starts a run over the images with the current options and returns at once.
    void processImagesWithImageStartProcessBlock(StartProcessBlock start, EndProcessBlock end,
                                                 CompletionHandler completion);
    // The run ends at its next check.
    void cancelProcessing();
    bool canceled() const;

    int64_t currentProcessingImageIndex() const;
    bool shouldStop() const;
    int64_t modalResultToUse() const;
    // The processor of the image in work (kept until the next image replaces it).
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const;

    // Pixel size of the source's first image, width and height swapped for orientations 5
    // to 8; zero when either is missing.
    static gfx::Size sizeForImageSource(const gfx::ImageSource& source);
    // Weakens the preset's layer (the processor's active layer) to the opacity chosen with
    // the preset in the settings, as the engine applies a layer's amount.
    static void applyPresetOpacity(VXImageProcessorProtocol& processor, const base::Value& settings);

    // --- Thumbnails
    using ThumbnailHandler = std::function<void(const gfx::Image& thumbnail)>;

    // How a picture of pixelSize is cut to fill pointSize at a backing scale: the target in
    // pixels, the size the whole picture is drawn at so that it covers the target, where the
    // target starts in that drawing, and the size the bitmap is asked for at.
    struct ThumbnailGeometry {
        gfx::Size target;
        gfx::Size drawn;
        gfx::Point offset;
        int requestedSize = 0;
    };
    static ThumbnailGeometry thumbnailGeometry(gfx::Size pixelSize, gfx::Size pointSize, double scale);

    // An aspect-fill thumbnail of an image file at size (points, at the main screen's
    // scale), cut from the middle of the picture. The handler is called once, before the
    // method returns, with the thumbnail or an empty image. Runs on the calling thread.
    static void thumbnailForPath(const std::string& path, gfx::Size size, const ThumbnailHandler& handler);

    // Thumbnails of the image in work: first the source's thumbnail, then a preview of it
    // with the run's preset applied. Neither comes once the run has moved on or was
    // cancelled. Runs on the thumbnail queue; the handlers are called there or on the
    // engine's workers.
    void getThumbnailWithSize(gfx::Size size, ThumbnailHandler originalThumbnailHandler,
                              ThumbnailHandler completionHandler);
    std::shared_ptr<VXImageProcessorProtocol> thumbnailImageProcessor() const;

private:
    VXSolvaneBatchProcessingController() = default;

    struct OutputPath {
        std::string path;
        std::optional<VXBatchError> error; // the name cannot become a file in the folder
    };

    void setCanceled(bool canceled);
    bool isCurrentRun(uint64_t run) const;
    void processStep(uint64_t run);
    OutputPath outputPathForSource(const std::string& source, uint64_t index, const VXBatchOptions& options);
    int64_t askForConflict(const std::string& name);
    void renderDidFinish(uint64_t run, const std::string& source, uint64_t index, const std::string& output,
                         std::shared_ptr<VXBatchOptions> options, gfx::Image image,
                         const gfx::ImageDestinationOptions& properties);
    void endImage(uint64_t run, const std::string& source, uint64_t index, std::optional<VXBatchError> error);
    void completeRun(uint64_t run);
    // The thumbnail request's work on the thumbnail queue.
    void makeThumbnails(uint64_t run, int64_t index, const std::string& path, gfx::Size size,
                        const ThumbnailHandler& originalThumbnailHandler, const ThumbnailHandler& completionHandler);
    bool isImageInWork(uint64_t run, int64_t index) const;
    // The files of the run's sources (device and inode, links followed), taken at its start.
    void collectSourceFiles();
    bool isSourceFile(const std::string& path) const;
    bool isOutputOfRun(const std::string& path) const;
    // The first "name N.ext" (N = 2, 3, ...) in folder that no file and no output of the run holds.
    std::string nextFreePath(const std::string& folder, const std::string& name, const std::string& extension) const;

    mutable std::mutex m_mutex;
    std::vector<std::string> m_imageUrls;
    std::shared_ptr<VXBatchOptions> m_batchOptions;
    bool m_canceled = false; // only on the cancel queue
    bool m_shouldStop = false;
    int64_t m_modalResultToUse = kAskUser;
    int64_t m_currentProcessingImageIndex = 0;
    StartProcessBlock m_startProcessBlock;
    EndProcessBlock m_endProcessBlock;
    CompletionHandler m_completionHandler;
    std::shared_ptr<VXImageProcessorProtocol> m_imageProcessor;
    std::shared_ptr<VXImageProcessorProtocol> m_thumbnailImageProcessor;
    // Each run has its own number, so that late reports of an earlier run change nothing,
    // and the run's end is reported once.
    uint64_t m_run = 0;
    uint64_t m_completedRun = 0;
    // Guards of the user's files (work queue only): the run's sources and the outputs it chose.
    std::set<std::pair<uint64_t, uint64_t>> m_sourceFiles;
    std::set<std::string> m_runOutputs;
};
