#pragma once

#include "Geometry.h"
#include "Value.h"
#include "View.h"

#include <memory>
#include <optional>
#include <string>

namespace ui {
class PopUpButton;
class SavePanel;
}

// The option view of the single-image export panel: output type, colour space, depth,
// sharpening, size and quality, and the metadata written with the image.
//
// This is the plain form the export runs with until the full option view stands: four
// pop-ups (format, colour space, depth, sharpening) and setters for every choice; each
// keeps the value a user expects when nothing is touched (the original's size, JPEG at
// quality 0.9, the original's colour space, 8 bits, no sharpening).
class VXExportOptionsView : public ui::View {
public:
    // Colour-space pop-up items: sRGB, Adobe RGB, ProPhoto RGB, then the original's own.
    static constexpr int kOriginalColorSpaceIndex = 3;
    static constexpr double kDefaultQuality = 0.9;
    // The properties key of the lossy-compression quality (0..1).
    static const std::string kLossyCompressionQualityKey;
    // The properties key of the depth in bits per channel.
    static const std::string kDepthKey;

    // The view for an image's metadata (properties dictionary or null), the preselected
    // type (none: JPEG), the deepest depth offered and the image's size in pixels.
    static std::shared_ptr<VXExportOptionsView> exportOptionsViewWithMetadata(const base::Value& metadata,
                                                                              const std::optional<std::string>& saveType,
                                                                              unsigned depth, int imageWidth,
                                                                              int imageHeight);

    VXExportOptionsView();

    // Makes the view the panel's accessory, lets the user show hidden extensions and
    // allows only the current type.
    void addViewToSavePanel(const std::shared_ptr<ui::SavePanel>& panel);

    // --- Choices
    const std::string& type() const { return m_type; }
    void setType(const std::string& type);
    int colorSpaceIndex() const { return m_colorSpaceIndex; }
    void setColorSpaceIndex(int index);
    // The depth item: 0 eight bits, 1 sixteen bits (offered for TIFF, PNG and Photoshop).
    int depthIndex() const { return m_depthIndex; }
    void setDepthIndex(int index);
    // 16 for a deep type with the second depth item (JPEG 2000 is always 16), else 8.
    unsigned depth() const;
    unsigned maximumDepth() const { return m_maximumDepth; }
    // 0 none, 1 to 3 the levels of the sharpen pop-up.
    unsigned sharpenLevel() const { return m_sharpenLevel; }
    void setSharpenLevel(unsigned level);
    double quality() const { return m_quality; }
    void setQuality(double quality);
    // The resize settings (see VXExportHelper): type 0 keeps the original size.
    int resizeType() const { return m_resizeType; }
    void setResizeType(int type) { m_resizeType = type; }
    gfx::Size constraintSize() const { return m_constraintSize; }
    void setConstraintSize(gfx::Size size) { m_constraintSize = size; }
    bool doNotEnlarge() const { return m_doNotEnlarge; }
    void setDoNotEnlarge(bool value) { m_doNotEnlarge = value; }
    gfx::Size originalSize() const { return m_originalSize; }
    // The output size in pixels from the original size and the resize settings.
    gfx::Size newSize() const;

    // The metadata with a "{TIFF}" dictionary, the quality and the current depth.
    base::Value imageProperties() const;

    // The pop-ups: output type, colour space, depth, sharpening.
    std::shared_ptr<ui::PopUpButton> typePopUp() const { return m_typePopUp; }
    std::shared_ptr<ui::PopUpButton> colorSpacePopUp() const { return m_colorSpacePopUp; }
    std::shared_ptr<ui::PopUpButton> depthPopUp() const { return m_depthPopUp; }
    std::shared_ptr<ui::PopUpButton> sharpenPopUp() const { return m_sharpenPopUp; }

private:
    void buildControls();
    void syncControls();
    void updatePanel();

    std::shared_ptr<ui::PopUpButton> m_typePopUp;
    std::shared_ptr<ui::PopUpButton> m_colorSpacePopUp;
    std::shared_ptr<ui::PopUpButton> m_depthPopUp;
    std::shared_ptr<ui::PopUpButton> m_sharpenPopUp;

    std::weak_ptr<ui::SavePanel> m_panel;
    base::Value m_metadata;
    std::string m_type;
    int m_colorSpaceIndex = kOriginalColorSpaceIndex;
    int m_depthIndex = 0;
    unsigned m_maximumDepth = 16;
    unsigned m_sharpenLevel = 0;
    double m_quality = kDefaultQuality;
    int m_resizeType = 0;
    gfx::Size m_constraintSize;
    bool m_doNotEnlarge = false;
    gfx::Size m_originalSize;
};
