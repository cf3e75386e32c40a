#pragma once

#include "Controls/TextField.h"
#include "Geometry.h"
#include "Value.h"
#include "View.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ui {
class PopUpButton;
class SavePanel;
class Slider;
}
class VXUnsignedIntegerFormatter;

// A size field of the export options: selects its whole text on the turn of the run loop
// after it becomes first responder, so a new number replaces the old one.
class VXExportOptionsSizeTextField : public ui::TextField {
public:
    using ui::TextField::TextField;
    bool becomeFirstResponder() override;
};

// The type-specific part of the export options: one page per group of types, only the
// chosen one shown (0 nothing, 1 quality, 2 TIFF compression and depth).
class VXExportOptionsTabView : public ui::View {
public:
    explicit VXExportOptionsTabView(ui::Rect frame);
    void addTab(const ui::ViewPtr& page);
    int indexOfSelectedTab() const { return m_selected; }
    void selectTabAtIndex(int index);
    ui::ViewPtr tabAtIndex(int index) const;

private:
    std::vector<ui::ViewPtr> m_tabs;
    int m_selected = 0;
};

// The option view of the single-image export panel: output type, colour space, depth,
// quality, TIFF compression, output size, resolution with its unit, and sharpening. Every
// choice is written to the user defaults as it is made, so the next export (also after a
// restart) starts where the last one ended. The document reads the chosen type, depth,
// colour-space index, sharpening level, output size and the properties for the written file.
class VXExportOptionsView : public ui::View, public ui::TextFieldDelegate {
public:
    // The user-defaults keys of the remembered choices.
    static const std::string kPreviousExportImageTypeKey;
    static const std::string kPreviousExportColorSpaceKey;
    static const std::string kPreviousExportQualityKey;
    static const std::string kPreviousExportCompressionKey;
    static const std::string kPreviousExportDepthKey;
    static const std::string kPreviousExportSharpenLevelKey;
    static const std::string kPreviousExportDimensionTypeKey;
    static const std::string kPreviousExportResolutionKey;
    static const std::string kPreviousExportResolutionUnitKey;
    static const std::string kPreviousExportLongSideKey;
    static const std::string kPreviousExportShortSideKey;
    static const std::string kPreviousExportDimensionsSizeKey;

    // Colour-space pop-up items: sRGB, Adobe RGB, ProPhoto RGB, then the original's own.
    static constexpr int kOriginalColorSpaceIndex = 3;
    static constexpr double kDefaultQuality = 0.85;
    static constexpr int64_t kDefaultResolution = 240;
    // The longest side a size field may ask for; more shows red and is cut on a mode change.
    static constexpr int64_t kMaximumSide = 15000;
    // TIFF resolution units.
    static constexpr int kResolutionUnitInch = 2;
    static constexpr int kResolutionUnitCentimeter = 3;
    // Resize modes (the dimensions pop-up's tags).
    enum ResizeMode : int { OriginalSize = 0, LongSide = 1, ShortSide = 2, WidthAndHeight = 3 };

    // Image property keys.
    static const std::string kLossyCompressionQualityKey;
    static const std::string kDepthKey;
    static const std::string kDPIWidthKey;
    static const std::string kDPIHeightKey;
    static const std::string kTIFFDictionaryKey; // "{TIFF}"

    // exportOptionsViewWithMetadata:saveType:depth:imageWidth:imageHeight: the view for an
    // image's properties (dictionary or null), the type to offer (none: the last exported),
    // the caller's depth (8 preselects the 8-bit item) and the image's size in pixels.
    static std::shared_ptr<VXExportOptionsView> exportOptionsViewWithMetadata(const base::Value& metadata,
                                                                              const std::optional<std::string>& saveType,
                                                                              unsigned depth, int imageWidth,
                                                                              int imageHeight);

    VXExportOptionsView();
    ~VXExportOptionsView() override;

    // Makes the view the panel's accessory, lets the user show hidden extensions and
    // allows only the current type.
    void addViewToSavePanel(const std::shared_ptr<ui::SavePanel>& panel);

    // --- What the export reads after the panel is confirmed
    const std::string& type() const { return m_type; }
    // The colour-space item's index (the export service turns it into a colour-space code).
    int colorSpaceIndex() const;
    // TIFF: 16 with the second depth item, else 8; JPEG 2000: 16; other types: 8.
    unsigned depth() const;
    // The sharpen item's tag: 0 none, 1 to 3 low to high.
    unsigned sharpenLevel() const;
    // The output size in pixels from the image's size, the size fields and the resize mode.
    gfx::Size newSize() const;
    // The metadata with a "{TIFF}" dictionary, the quality, compression, resolution and DPI
    // chosen, and Depth set to depth().
    base::Value imageProperties();
    // Stores what the size fields hold for the current mode (the panel's confirmation).
    void saveButtonPushed();

    // --- Choosing as the user does (each selects the item and runs its action)
    void setType(const std::string& type);
    void setColorSpaceIndex(int index);
    void setDepthIndex(int index);
    void setSharpenLevel(unsigned level);
    void setQuality(double quality);
    void setResizeMode(int mode);

    // --- Control actions
    void typeDidChange(ui::PopUpButton& sender);
    void compressionDidChange(ui::PopUpButton& sender);
    void depthDidChange(ui::PopUpButton& sender);
    void qualityDidChange(ui::Slider& sender);
    void showQuality();
    void resolutionUnitDidChange(ui::PopUpButton& sender);
    void resizePopupChangedValue(ui::PopUpButton& sender);
    void sharpenPopupChangedValue(ui::PopUpButton& sender);
    // ui::TextFieldDelegate: the size and resolution fields.
    void controlTextDidChange(ui::TextField& field) override;

    // --- Steps, also run on their own by the initialisation
    void changeResolutionValue(std::optional<int64_t> resolution);
    void changeResolutionUnitValue(std::optional<int64_t> unit);
    void updateDPIMetadata();
    void validateWidthAndHeightLabels();
    void sizeValuesChanged(int resizeType);

    // --- The controls
    std::shared_ptr<ui::PopUpButton> popUpButton() const { return m_popUpButton; }
    std::shared_ptr<ui::PopUpButton> colorSpacePopUpButton() const { return m_colorSpacePopUpButton; }
    std::shared_ptr<ui::PopUpButton> depthPopUpButton() const { return m_depthPopUpButton; }
    std::shared_ptr<ui::PopUpButton> compressionPopUpButton() const { return m_compressionPopUpButton; }
    std::shared_ptr<ui::Slider> qualitySlider() const { return m_qualitySlider; }
    // The number the quality slider stands at.
    std::shared_ptr<ui::TextField> qualityValueTextField() const { return m_qualityValueTextField; }
    std::shared_ptr<VXExportOptionsTabView> tabView() const { return m_tabView; }
    std::shared_ptr<ui::TextField> resolutionTextField() const { return m_resolutionTextField; }
    std::shared_ptr<ui::PopUpButton> resolutionUnitsPopupButton() const { return m_resolutionUnitsPopupButton; }
    std::shared_ptr<ui::PopUpButton> sharpenLevelPopup() const { return m_sharpenLevelPopup; }
    std::shared_ptr<ui::PopUpButton> dimensionsPopup() const { return m_dimensionsPopup; }
    std::shared_ptr<VXExportOptionsSizeTextField> widthTextField() const { return m_widthTextField; }
    std::shared_ptr<VXExportOptionsSizeTextField> heightTextField() const { return m_heightTextField; }
    std::shared_ptr<VXUnsignedIntegerFormatter> widthFormatter() const { return m_widthFormatter; }
    std::shared_ptr<VXUnsignedIntegerFormatter> heightFormatter() const { return m_heightFormatter; }
    ui::ViewPtr xView() const { return m_xView; }
    ui::ViewPtr sizeLabel() const { return m_sizeLabel; }
    int origWidth() const { return m_origWidth; }
    int origHeight() const { return m_origHeight; }

    // The text form of a size ("{640, 480}") and back; none for text of another form.
    static std::string stringFromSize(gfx::Size size);
    static std::optional<gfx::Size> sizeFromString(const std::string& text);

private:
    void buildControls();
    void initialize(const base::Value& metadata, const std::optional<std::string>& type, unsigned depth, int width,
                    int height);
    base::Value& properties();
    const base::Value& tiffDictionary();
    void setTIFFValue(const std::string& key, const base::Value& value);
    void updatePanel();
    void showSide(int64_t stored, int landscapeSide, int otherSide, bool landscapeFirst);

    std::shared_ptr<ui::PopUpButton> m_popUpButton;
    std::shared_ptr<ui::PopUpButton> m_colorSpacePopUpButton;
    std::shared_ptr<ui::PopUpButton> m_depthPopUpButton;
    std::shared_ptr<ui::PopUpButton> m_compressionPopUpButton;
    std::shared_ptr<ui::Slider> m_qualitySlider;
    std::shared_ptr<ui::TextField> m_qualityValueTextField;
    std::shared_ptr<VXExportOptionsTabView> m_tabView;
    std::shared_ptr<ui::TextField> m_resolutionTextField;
    std::shared_ptr<ui::PopUpButton> m_resolutionUnitsPopupButton;
    std::shared_ptr<ui::PopUpButton> m_sharpenLevelPopup;
    std::shared_ptr<ui::PopUpButton> m_dimensionsPopup;
    std::shared_ptr<VXExportOptionsSizeTextField> m_widthTextField;
    std::shared_ptr<VXExportOptionsSizeTextField> m_heightTextField;
    std::shared_ptr<VXUnsignedIntegerFormatter> m_widthFormatter;
    std::shared_ptr<VXUnsignedIntegerFormatter> m_heightFormatter;
    ui::ViewPtr m_xView;
    ui::ViewPtr m_sizeLabel;

    std::weak_ptr<ui::SavePanel> m_panel;
    base::Value m_metadata;
    std::optional<base::Value> m_imageProperties;
    std::string m_type;
    int m_origWidth = 0;
    int m_origHeight = 0;
    // The mode whose values the size fields hold; starts at the restored mode, so sizes
    // typed before any change of mode are stored too.
    int m_previousResizeType = OriginalSize;
};
