#pragma once

#include "Geometry.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "Object.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace gfx {
struct ImageDestinationOptions;
}

class VXImageProcessorProtocol;
class VXMainModelProtocol;

// The document's cache of the full-size render: export, printing, the plug-in hand-off,
// the plug-in Apply and sharing all render through it. It keeps the last render and hands
// it out again until the edit, the size, the depth, the colour space or the sharpen level
// changes.
//
// Colour-space codes: 0 the picture's own profile (the profile its file carried; sRGB when
// it carried none), 1 sRGB, 2 Adobe RGB, 3 ProPhoto RGB, 4 Display P3. The render's pixels
// are in exportColorProfile(), which a writer embeds.
class VXExportService : public base::Object {
public:
    using Completion = std::function<void(const gfx::Image& image)>;

    explicit VXExportService(const std::shared_ptr<VXMainModelProtocol>& mainModel);
    ~VXExportService() override;

    // Renders the edit at newSize (pixels), or hands out the cached render when it was made
    // for the same size, colour space, depth and sharpen level and nothing changed since.
    // Unless silent, the window shows the "Processing..." sheet meanwhile. The completion
    // is called once, on the main thread; an empty image when nothing could be rendered.
    void generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth,
                                unsigned sharpenLevel, bool silent);
    void generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth);
    void generateImageForExport(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth,
                                unsigned sharpenLevel);
    // generateImageForExport:newSize:colorSpace:depth:silent: (sharpen level 0).
    void generateImageForExportSilent(Completion completion, gfx::Size newSize, int colorSpace, unsigned depth,
                                      bool silent);

    // Renders the edit like generateImageForExport and writes it as a file of `type` at
    // path: the rows go to the encoder as they are rendered, so neither the whole render
    // nor its encoded copy waits in memory for the other (a JPEG is never held whole). The
    // file is the one the render written whole would give, byte for byte. options carry
    // what the caller knows (quality, resolution, metadata); the depth and the profile of
    // the render are set here. The render is upright and the file records orientation 1.
    // An enlargement needs the whole render; a matching cached render is written as it is. The completion is called once, on the main thread, with whether the file was
    // written and the error when not. Unless silent, "Processing..." shows meanwhile.
    using WriteCompletion = std::function<void(bool written, const std::string& error)>;
    void writeImageForExport(const std::string& path, const std::string& type, const gfx::ImageDestinationOptions& options,
                             gfx::Size newSize, int colorSpace, unsigned depth, unsigned sharpenLevel,
                             WriteCompletion completion, bool silent = false);
    // Writes the rendered image through the same encoder settings (used for the whole path).
    bool writeWholeImage(const gfx::Image& image, const std::string& path, const std::string& type,
                         const gfx::ImageDestinationOptions& options, std::string& error) const;
    // Exports written row by row as they were rendered (the rest went whole).
    int streamedWriteCount() const { return m_streamedWriteCount; }
    // Off: every export renders the whole picture first, then writes it (the way to
    // compare the two, and a fallback should the row-by-row path ever misbehave).
    bool streamsRows() const { return m_streamsRows; }
    void setStreamsRows(bool value) { m_streamsRows = value; }

    // The cached render (empty when none) and the profile its pixels are in.
    const gfx::Image& exportImage() const { return m_exportImage; }
    const std::vector<uint8_t>& exportColorProfile() const { return m_exportColorProfile; }
    // Replaces the cache; an empty image drops it.
    void setExportImage(const gfx::Image& image);

    gfx::Size imageSize() const { return m_imageSize; }
    void setImageSize(gfx::Size size);
    unsigned depth() const { return m_depth; }
    void setDepth(unsigned depth);
    int colorSpace() const { return m_colorSpace; }
    void setColorSpace(int colorSpace);
    unsigned sharpenLevel() const { return m_sharpenLevel; }
    void setSharpenLevel(unsigned level);

    // The processor copy of the render in flight; null between renders.
    std::shared_ptr<VXImageProcessorProtocol> exportProcessor() const { return m_exportProcessor; }
    // Renders made through the engine (cache hits are not counted).
    int renderCount() const { return m_renderCount; }

    // The export sharpening's three parameter values for levels 1 to 3; none for level 0
    // and for levels above 3 (those use the effect's own defaults).
    static std::optional<std::array<double, 3>> sharpenParameters(unsigned level);
    // The engine code of an item of the colour-space pop-up: 0, 1, 2 give 1, 2, 3; any
    // other index gives 0 (the picture's own).
    static int colorSpaceCodeForIndex(int index);
    // The ICC profile of a named code (1 to 4); empty for any other code.
    static std::vector<uint8_t> profileForColorSpaceCode(int code);
    // The profile embedded in the picture's file (the history's cached copy of the
    // original when there is one); empty when it carries none or is not RGB.
    std::vector<uint8_t> originalColorProfile() const;

private:
    struct Request {
        gfx::Size size;
        int colorSpace = 0;
        unsigned depth = 8;
        unsigned sharpenLevel = 0;
        uint64_t generation = 0;
    };
    // How a colour-space choice is rendered: the engine's colour space and depth, and the
    // profile the written file carries.
    struct ColorPlan {
        std::vector<uint8_t> profile;
        int engineColorSpace = 1;
        int engineDepth = 8;
    };
    ColorPlan colorPlan(int colorSpace, unsigned depth) const;
    void render(const Request& request, Completion completion, bool silent);
    void writeStreamed(const std::string& path, const std::string& type, gfx::ImageDestinationOptions options,
                       const Request& request, WriteCompletion completion, bool silent);
    void finishRender(const Request& request, const gfx::Image& image, const std::vector<uint8_t>& profile,
                      const Completion& completion, bool silent);
    void observeProcessor();
    void processorStateDidChange(const base::Notification& notification);
    std::shared_ptr<VXImageProcessorProtocol> documentProcessor() const;
    void endProgress(bool silent) const;

    std::weak_ptr<VXMainModelProtocol> m_mainModel;
    std::shared_ptr<VXImageProcessorProtocol> m_exportProcessor;
    gfx::Size m_imageSize;
    unsigned m_depth = 8;
    unsigned m_sharpenLevel = 0;
    int m_colorSpace = 0;
    gfx::Image m_exportImage;
    std::vector<uint8_t> m_exportColorProfile;
    // Counts the changes of the inputs and of the edit, so a render that finishes after
    // one of them is handed to its caller but not kept as the cache.
    uint64_t m_generation = 0;
    base::ObservationToken m_stateToken;
    const void* m_observedProcessor = nullptr;
    int m_renderCount = 0;
    int m_streamedWriteCount = 0;
    bool m_streamsRows = true;
};
