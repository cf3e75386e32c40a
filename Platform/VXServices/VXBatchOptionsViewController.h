#pragma once

#include "Controls/Button.h"
#include "Controls/PopUpButton.h"
#include "Controls/TextField.h"
#include "Geometry.h"
#include "VXBatchOptions.h"
#include "VXLocalizedTextField.h"
#include "VXSSliderView.h"
#include "ViewController.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class VXAbstractButton;

// The batch options page's common part: the options object, the output type, quality,
// size and naming controls, the output folder chooser and the back and start actions.
// Subclasses add their controls in buildControls and refresh them in adjustUI.
class VXBatchOptionsViewController : public ui::ViewController, public ui::TextFieldDelegate {
public:
    ~VXBatchOptionsViewController() override;

    const std::shared_ptr<VXBatchOptions>& batchOptions() const { return m_options; }
    void setBatchOptions(const std::shared_ptr<VXBatchOptions>& options);
    // A new options object with the default values (and an empty settings dictionary).
    std::shared_ptr<VXBatchOptions> newBatchOptions() const;

    void setCancelCallback(std::function<void()> callback) { m_cancelCallback = std::move(callback); }
    void setStartCallback(std::function<void(const std::shared_ptr<VXBatchOptions>&)> callback)
    {
        m_startCallback = std::move(callback);
    }
    bool needsColorSpace() const { return m_needsColorSpace; }
    // Whether the colour-space choice is offered (hidden otherwise; the options keep theirs).
    void setNeedsColorSpace(bool needs);
    gfx::Size defaultImageSize() const { return m_defaultImageSize; }
    void setDefaultImageSize(gfx::Size size) { m_defaultImageSize = size; }
    const std::string& originalFileName() const { return m_originalFileName; }
    void setOriginalFileName(const std::string& name);

    // The output types offered and their readable names.
    virtual std::vector<std::string> saveTypes() const;
    std::vector<std::string> readableSaveTypes() const;

    // Refreshes the common controls from the options object.
    virtual void adjustUI();

    // --- Actions
    void startButtonPressed(ui::Control& sender);
    void backButtonPressed(ui::Control& sender);
    void chooseFolderButtonPressed(ui::Control& sender);
    void typeChanged(ui::Control& sender);
    void sizeModeChanged(ui::Control& sender);
    void saveToSourceFolderChanged(ui::Control& sender);
    void colorSpaceChanged(ui::Control& sender);
    void tiffCompressionChanged(ui::Control& sender);
    void depthChanged(ui::Control& sender);

    // The colour-space items by the options' colorSpaceType (sRGB, Adobe RGB, ProPhoto RGB,
    // and the pictures' own space); the compression items are tagged with TIFF
    // compression codes, the depth items with bits per channel.
    static constexpr uint64_t kOriginalColorSpaceType = 3;
    // The depth written for a type: the chosen one for TIFF, 16 for JPEG 2000, else 8.
    static int64_t depthForType(const std::string& type, int64_t chosenDepth);

    // --- Outlets
    std::shared_ptr<ui::PopUpButton> typePopupButton() const { return m_typePopupButton; }
    std::shared_ptr<ui::PopUpButton> sizeModePopupButton() const { return m_sizeModePopupButton; }
    std::shared_ptr<ui::Button> saveToTypeButton() const { return m_saveToTypeButton; }
    std::shared_ptr<VXSSliderView> jpegQualitySlider() const { return m_jpegQualitySlider; }
    std::shared_ptr<ui::PopUpButton> colorSpacePopupButton() const { return m_colorSpacePopupButton; }
    std::shared_ptr<ui::PopUpButton> tiffCompressionPopupButton() const { return m_tiffCompressionPopupButton; }
    std::shared_ptr<ui::PopUpButton> depthPopupButton() const { return m_depthPopupButton; }
    std::shared_ptr<ui::TextField> longEdgeTextField() const { return m_longEdgeTextField; }
    std::shared_ptr<ui::TextField> shortEdgeTextField() const { return m_shortEdgeTextField; }
    std::shared_ptr<ui::TextField> dimensionsWidthTextField() const { return m_dimensionsWidthTextField; }
    std::shared_ptr<ui::TextField> dimensionsHeightTextField() const { return m_dimensionsHeightTextField; }
    std::shared_ptr<ui::TextField> prefixStringLabel() const { return m_prefixStringLabel; }
    std::shared_ptr<ui::TextField> prefixCounterLabel() const { return m_prefixCounterLabel; }
    std::shared_ptr<ui::TextField> basenameStringLabel() const { return m_basenameStringLabel; }
    std::shared_ptr<ui::TextField> basenameCounterLabel() const { return m_basenameCounterLabel; }
    std::shared_ptr<ui::TextField> suffixStringLabel() const { return m_suffixStringLabel; }
    std::shared_ptr<ui::TextField> suffixCounterLabel() const { return m_suffixCounterLabel; }
    std::shared_ptr<VXLocalizedTextField> outputFolderPathLabel() const { return m_outputFolderPathLabel; }
    std::shared_ptr<VXAbstractButton> chooseFolderButton() const { return m_chooseFolderButton; }
    std::shared_ptr<VXAbstractButton> startButton() const { return m_startButton; }
    std::shared_ptr<VXAbstractButton> backButton() const { return m_backButton; }

    // The end of editing of the common fields: an empty naming counter becomes its start.
    void controlTextDidEndEditing(ui::TextField& field, ui::TextMovement movement) override;

protected:
    explicit VXBatchOptionsViewController(std::string interfaceName);
    void loadView() override;
    // Adds the subclass's controls to the page's root view (960 x 570, y up).
    virtual void buildControls(const ui::ViewPtr&) {}
    // A label in the page's look.
    static std::shared_ptr<VXLocalizedTextField> makeLabel(const ui::ViewPtr& parent, ui::Rect frame,
                                                           const std::string& key);
    static std::shared_ptr<ui::TextField> makeField(const ui::ViewPtr& parent, ui::Rect frame);
    // Called after the options object was changed by a common control.
    virtual void optionsDidChange() {}

private:
    void buildCommonControls(const ui::ViewPtr& root);

    std::shared_ptr<VXBatchOptions> m_options;
    std::function<void()> m_cancelCallback;
    std::function<void(const std::shared_ptr<VXBatchOptions>&)> m_startCallback;
    bool m_needsColorSpace = false;
    gfx::Size m_defaultImageSize;
    std::string m_originalFileName;

    std::shared_ptr<ui::PopUpButton> m_typePopupButton;
    std::shared_ptr<ui::PopUpButton> m_sizeModePopupButton;
    std::shared_ptr<ui::Button> m_saveToTypeButton;
    std::shared_ptr<VXSSliderView> m_jpegQualitySlider;
    std::shared_ptr<VXLocalizedTextField> m_colorSpaceLabel;
    std::shared_ptr<ui::PopUpButton> m_colorSpacePopupButton;
    std::shared_ptr<VXLocalizedTextField> m_tiffLabel;
    std::shared_ptr<ui::PopUpButton> m_tiffCompressionPopupButton;
    std::shared_ptr<ui::PopUpButton> m_depthPopupButton;
    std::shared_ptr<ui::TextField> m_longEdgeTextField;
    std::shared_ptr<ui::TextField> m_shortEdgeTextField;
    std::shared_ptr<ui::TextField> m_dimensionsWidthTextField;
    std::shared_ptr<ui::TextField> m_dimensionsHeightTextField;
    std::shared_ptr<ui::TextField> m_prefixStringLabel;
    std::shared_ptr<ui::TextField> m_prefixCounterLabel;
    std::shared_ptr<ui::TextField> m_basenameStringLabel;
    std::shared_ptr<ui::TextField> m_basenameCounterLabel;
    std::shared_ptr<ui::TextField> m_suffixStringLabel;
    std::shared_ptr<ui::TextField> m_suffixCounterLabel;
    std::shared_ptr<VXLocalizedTextField> m_outputFolderPathLabel;
    std::shared_ptr<VXAbstractButton> m_chooseFolderButton;
    std::shared_ptr<VXAbstractButton> m_startButton;
    std::shared_ptr<VXAbstractButton> m_backButton;
};
