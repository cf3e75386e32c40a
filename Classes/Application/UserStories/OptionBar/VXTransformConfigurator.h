#pragma once

#include "Application/UserStories/OptionBar/VXToolConfigurator.h"
#include "Geometry.h"

#include <functional>
#include <memory>
#include <string>

class VXImageLayerProtocol;
class VXImageProtocol;
namespace base {
class Timer;
}

// The entry set-up of transform mode: picks the texture layer to transform into the
// transform settings and asks the engine, side by side, for three pictures: the layer
// alone, the rest of the picture and the layer's mask. When all three have arrived it
// starts the document history's temporary mode (one step, "Transform: Apply", when the tool
// applies), gives the document and its processor the tool's own history, closes the sheet,
// releases its hold and posts kVXTransformModeConfigurationDidFinish with the transform
// settings as object. When a request is still unanswered after kPreparingTimeout seconds
// while the engine renders nothing for it (the request was lost), the set-up ends with an
// error: the sheet closes and the hold is released, so the mode change is never left
// waiting. While the engine still renders for it, the set-up waits on.
class VXTransformConfigurator : public VXToolConfigurator {
public:
    static constexpr double kPreparingTimeout = 30;
    static constexpr double kPreviewSide = 1500;

    using VXToolConfigurator::VXToolConfigurator;
    ~VXTransformConfigurator() override;
    void configure(const std::shared_ptr<VXTransitHold>& hold);
    // Finishes once the three pictures have arrived; nothing before, nothing twice.
    void finishIfNeedConfiguration();

    bool previewObtained() const { return m_previewObtained; }
    bool backgroundObtained() const { return m_backgroundObtained; }
    bool maskObtained() const { return m_maskObtained; }
    // The set-up ran out of time waiting for the engine.
    bool timedOut() const { return m_timedOut; }

    // The size the three pictures are made for (the crop's, else the canvas's) and the
    // sizes of the mask preview (larger side kPreviewSide) and of the substitute background
    // (the same, never scaled up).
    static gfx::Size maskPreviewSize(const gfx::Size& picture);
    static gfx::Size substituteBackgroundSize(const gfx::Size& picture);

protected:
    // The engine's mask request, one of the three; a test steers it to model an engine that
    // never answers.
    virtual void requestMaskPreview(const std::shared_ptr<VXImageLayerProtocol>& layer, const gfx::Rect& roi,
                                    const gfx::Size& size, std::function<void(std::shared_ptr<VXImageProtocol>)> completion);

private:
    void timeOut();
    void stopTimer();

    bool m_previewObtained = false;
    bool m_backgroundObtained = false;
    bool m_maskObtained = false;
    bool m_finished = false;
    bool m_timedOut = false;
    std::shared_ptr<VXImageProcessorProtocol> m_backgroundProc;
    std::shared_ptr<base::Timer> m_timer;
};

extern const std::string kVXTransformModeConfigurationDidFinish;
