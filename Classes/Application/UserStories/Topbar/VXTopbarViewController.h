#pragma once

#include "Application/UserStories/Main/VXTopbarProtocol.h"
#include "Application/UserStories/Topbar/Share/VXShareViewController.h"
#include "Common/VXViewController.h"
#include "Modal/Menu.h"
#include "Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXAbstractButton;
class VXAppStateProtocol;
class VXSuperPopoverController;
class VXButton;
class VXTopbarToggleButton;
class VXTopbarView;

namespace base {
class Notification;
class Value;
}
namespace gfx {
class Image;
}
namespace ui {
class Control;
class ImageView;
class TextField;
}

// The strip along the top of a document window: the open image's icon and name, Open and
// Batch, the zoom group, compare and quick compare, the panel toggles, the histogram and
// layers toggles, Undo, Redo and History, and Share. Every command goes to the document's
// app state, the document or the shared document controller; every state it shows comes
// back from the app state. After each transit it enables, pushes or hides its buttons for
// the mode the window has entered. Main thread only.
class VXTopbarViewController : public VXViewController,
                               public virtual VXTopbarProtocol,
                               public ui::MenuDelegate,
                               public ui::MenuItemTarget,
                               public VXShareViewControllerDelegate {
public:
    VXTopbarViewController();
    ~VXTopbarViewController() override;

    ui::ViewPtr contentView() override { return VXViewController::contentView(); }
    std::shared_ptr<VXMainModelProtocol> mainModel() const override { return VXViewController::mainModel(); }
    void setMainModel(const std::shared_ptr<VXMainModelProtocol>& model) override { VXViewController::setMainModel(model); }
    void loadView() override;
    void viewDidLoad() override;

    std::optional<std::string> imagePath() const override { return m_imagePath; }
    void setImagePath(const std::optional<std::string>& path) override;

    std::shared_ptr<VXAppStateProtocol> appState() const { return m_appState; }
    // Stores the app state once and starts following it.
    void setAppState(const std::shared_ptr<VXAppStateProtocol>& state);

    // --- Controls
    std::shared_ptr<VXTopbarView> topbarView() const { return m_topbarView; }
    std::shared_ptr<ui::ImageView> fileIconView() const { return m_fileIconView; }
    std::shared_ptr<ui::TextField> fileNameField() const { return m_fileNameField; }
    ui::ViewPtr openPanelContainer() const { return m_openPanelContainer; }
    ui::ViewPtr logoView() const { return m_logoView; }
    std::shared_ptr<VXButton> openButton() const { return m_openButton; }
    std::shared_ptr<VXButton> batchButton() const { return m_batchButton; }
    std::shared_ptr<VXButton> shareButton() const { return m_shareButton; }
    std::shared_ptr<VXButton> fitButton() const { return m_fitButton; }
    std::shared_ptr<VXButton> originalSizeButton() const { return m_originalSizeButton; }
    std::shared_ptr<VXButton> zoomInButton() const { return m_zoomInButton; }
    std::shared_ptr<VXButton> zoomOutButton() const { return m_zoomOutButton; }
    std::shared_ptr<VXTopbarToggleButton> toggleCompareButton() const { return m_toggleCompareButton; }
    std::shared_ptr<VXTopbarToggleButton> quickCompareButton() const { return m_quickCompareButton; }
    std::shared_ptr<VXButton> undoButton() const { return m_undoButton; }
    std::shared_ptr<VXButton> redoButton() const { return m_redoButton; }
    std::shared_ptr<VXButton> historyButton() const { return m_historyButton; }
    std::shared_ptr<VXTopbarToggleButton> presetsVisibleButton() const { return m_presetsVisibleButton; }
    std::shared_ptr<VXTopbarToggleButton> adjustersVisibleButton() const { return m_adjustersVisibleButton; }
    std::shared_ptr<VXTopbarToggleButton> histoButton() const { return m_histoButton; }
    std::shared_ptr<VXTopbarToggleButton> layerButton() const { return m_layerButton; }
    // Plug-in mode only: Cancel and Apply side by side in their container.
    ui::ViewPtr applyCancelContainer() const { return m_applyCancelContainer; }
    std::shared_ptr<VXButton> pluginApplyButton() const { return m_pluginApplyButton; }
    std::shared_ptr<VXButton> pluginCancelButton() const { return m_pluginCancelButton; }

    // --- State carried between events
    std::uint64_t lastOptionSegmentMode() const { return m_lastOptionSegmentMode; }
    // First the presets panel, second the filters panel.
    std::pair<bool, bool> toolPanelsVisibilityState() const { return m_toolPanelsVisibilityState; }
    bool compareButtonPreviousState() const { return m_compareButtonPreviousState; }

    // --- Actions
    void openDocument(ui::Control& sender);
    void showBatchProcessing(ui::Control& sender);
    // The sender's tag is the zoom type handed to the app state (0 in, 1 out, 2 actual
    // size, 3 fit).
    void zoomMode(ui::Control& sender);
    void toggleCompare(ui::Control& sender);
    void toggleQuickCompare(ui::Control& sender);
    void presetsVisibleButtonClick(ui::Control& sender);
    void adjustersVisibleButtonClick(ui::Control& sender);
    void histoButtonPressed(ui::Control& sender);
    void layersButtonPressed(ui::Control& sender);
    void btnUndoPressed(ui::Control& sender);
    void btnRedoPressed(ui::Control& sender);
    // Opens the history list under the sender.
    void btnHistoryPressed(ui::Control& sender);

    // --- Plug-in mode: handing the edit back to the host
    // Renders the edit at full size, writes it over the hand-over file, stores the editing
    // state for hosts that keep one, tells the host the edit was applied and ends the
    // application. Without a sender (automatic processing) a failure is reported to the host
    // as a cancelled edit instead of an alert.
    void applyPlugin(ui::Control* sender);
    // Writes one image over the hand-over file in the file's own format; false (after the
    // failure handler, when given) when nothing was written.
    bool applyImage(const gfx::Image& image, const std::string& type, const base::Value& properties,
                    const std::function<void()>& failure);
    void cancelPlugin(ui::Control* sender);
    // The engine's colour-space code for a profile name: 2 Adobe RGB, 1 sRGB, 3 ProPhoto,
    // 4 Display P3, 0 the image's own.
    static int colorSpaceCodeForProfileName(const std::string& profileName);
    // The type the hand-over file is written in: TIFF when the host asked for extra resources,
    // else the type of the file's present content when it can be written, else TIFF for a
    // ".tif"/".tiff" path or an unknown type, else the engine's type. Empty when no writable
    // type fits (a camera raw hand-over, say).
    static std::string handOverType(const std::string& savePath, const std::string& engineType, bool tiffForced);
    // The resolution the hand-back states, in dots per inch: the picture's own, as the export
    // panel reads it from the opened file's properties (the TIFF entries, in centimetres when
    // they say so and else in inches), else the file header's density, else 72.
    static double handBackResolution(const base::Value& properties);
    // The history list's popover while it is open.
    std::shared_ptr<VXSuperPopoverController> popoverController() const { return m_popoverController; }

    // --- Share and the File menu's Export and Share items
    // The Share button: opens the share popover, or closes the open popover.
    void exportToImage(ui::Control& sender);
    // The File menu's Export item targets the top bar: enabled while canExport answers
    // yes, it opens the document's export panel.
    bool respondsToMenuAction(const std::string& action) const override;
    bool validateMenuItem(const ui::MenuItem& item) override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    // Made on first use; dropped at the next press of Share.
    std::shared_ptr<VXShareViewController> shareViewController();
    std::shared_ptr<VXSuperPopoverController> createShareSuperPopover();
    void applyPrepareImageHandlersToShareViewController();
    // Renders the edit at full size and writes it to a private temporary file for a share;
    // the completion gets the file's path (not called when nothing could be written).
    VXShareViewController::PrepareHandler shareAsyncPrepareImagesHandlerForImageType(const std::string& type,
                                                                                 const std::string& imageName,
                                                                                 const base::Value& imageProperties);
    // The open image's name without folder and extension.
    std::string imageName() const;
    void createShareMenuIfNeeded();
    void validateShareExportMenuItems();
    bool canExport() const;
    void menuNeedsUpdate(ui::Menu& menu) override;
    void shareViewControllerDidSelectItem(VXShareViewController& controller) override;
    ui::MenuItemPtr exportItem() const { return m_exportItem; }
    ui::MenuItemPtr shareItem() const { return m_shareItem; }
    // The photo services' handlers, given the prepared files.
    void shareToPhotoService(const std::string& identifier, const std::vector<std::string>& items);
    // The 500px photo details from the image's properties.
    static base::Value photoDetailsFromProperties(const base::Value& properties);
    static constexpr std::int64_t kShareAnchorItemTag = 208;

    // Zoom tags of the buttons.
    static constexpr int kZoomInTag = 0;
    static constexpr int kZoomOutTag = 1;
    static constexpr int kOriginalSizeTag = 2;
    static constexpr int kFitTag = 3;
    // The main menu's File menu and the items the top bar adds after its item 208.
    static constexpr std::int64_t kFileMenuTag = 200;
    static constexpr std::int64_t kExportItemTag = 210;
    static constexpr std::int64_t kShareItemTag = 211;

private:
    std::shared_ptr<VXTopbarViewController> self();
    bool isPluginMode() const;
    bool isCurrentMode(std::initializer_list<std::int32_t> modes) const;

    void observeRemaining();
    void updateFileTitle();
    void transitEnd();
    void refreshFitAndOriginalSize();
    void refreshZoomIn();
    void refreshZoomOut();
    void refreshHistoryButtons();
    void followHistoryManager();
    void removeFileMenuExportAndShare();

    void applyPresetsToggle();
    void applyAdjustersToggle();
    void applyBothToggles();
    void setHistogramAndLayersTogglesShown(bool shown);
    void tabPressed();
    void quickCompareKeyDown();
    void quickCompareKeyUp();
    void compareKeyPressed();
    void transitToModeAndRelease(unsigned mode);
    void layoutPluginContainerWithButton(const std::shared_ptr<VXButton>& button);
    void documentDidLoad();
    void pluginImageRendered(const gfx::Image& image, const std::string& type, const base::Value& properties,
                             bool automatic);
    void endFailedApply(bool automatic);

    std::shared_ptr<VXAppStateProtocol> m_appState;
    std::optional<std::string> m_imagePath;
    std::uint64_t m_lastOptionSegmentMode = 0;
    std::pair<bool, bool> m_toolPanelsVisibilityState { false, false };
    bool m_compareButtonPreviousState = false;
    std::vector<base::Observation> m_keyValueObservations;
    std::shared_ptr<VXSuperPopoverController> m_popoverController;
    std::shared_ptr<VXShareViewController> m_shareViewController;
    ui::MenuItemPtr m_exportItem;
    ui::MenuItemPtr m_shareItem;
    // Set for a moment after the share popover closed: a click then does not reopen it.
    bool m_shareClicksIgnored = false;
    ui::MenuPtr fileMenu() const;
    void shareCompleted(const std::string& target, bool succeeded);

    std::shared_ptr<VXTopbarView> m_topbarView;
    std::shared_ptr<ui::ImageView> m_fileIconView;
    std::shared_ptr<ui::TextField> m_fileNameField;
    ui::ViewPtr m_openPanelContainer;
    ui::ViewPtr m_logoView;
    std::shared_ptr<VXButton> m_openButton;
    std::shared_ptr<VXButton> m_batchButton;
    std::shared_ptr<VXButton> m_shareButton;
    std::shared_ptr<VXButton> m_fitButton;
    std::shared_ptr<VXButton> m_originalSizeButton;
    std::shared_ptr<VXButton> m_zoomInButton;
    std::shared_ptr<VXButton> m_zoomOutButton;
    std::shared_ptr<VXTopbarToggleButton> m_toggleCompareButton;
    std::shared_ptr<VXTopbarToggleButton> m_quickCompareButton;
    std::shared_ptr<VXButton> m_undoButton;
    std::shared_ptr<VXButton> m_redoButton;
    std::shared_ptr<VXButton> m_historyButton;
    std::shared_ptr<VXTopbarToggleButton> m_presetsVisibleButton;
    std::shared_ptr<VXTopbarToggleButton> m_adjustersVisibleButton;
    std::shared_ptr<VXTopbarToggleButton> m_histoButton;
    std::shared_ptr<VXTopbarToggleButton> m_layerButton;
    ui::ViewPtr m_applyCancelContainer;
    std::shared_ptr<VXButton> m_pluginApplyButton;
    std::shared_ptr<VXButton> m_pluginCancelButton;
};
