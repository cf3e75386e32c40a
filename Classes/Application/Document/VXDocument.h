#pragma once

#include "Application/Document/VXMainModelProtocol.h"
#include "Application/UserStories/Toolbar/Histogram/VXHistogramDocumentProtocol.h"
#include "Application/UserStories/Toolbar/Layers/VXLayerMenuController.h"
#include "Document/Document.h"
#include "Image.h"
#include "ImageIO/ImageDestination.h"
#include "NotificationCenter.h"
#include "RunLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VXExportDocumentAccessoryController;
class VXExportService;
namespace ui {
class PrintInfo;
class PrintOperation;
}
class VXPresetModelProtocol;
class VXSPluginModeManager;
class VXPSPluginLauncher;

// The image document: one per window, and the mainModel every panel, tool and menu of that
// window talks to. It owns the window's app state, the engine processor and history, and
// knows the original image and the two thumbnails of the edit.
//
// A document is made empty (welcome window), for an image (setURL) or from a package
// (the readers below). Once it has a window and an image, startApp moves the app state to
// the main editing mode and loads the image at the transit's post-escape under a progress
// sheet. A failed load shows its alert and closes the document.
class VXDocument : public ui::Document,
                   public VXMainModelProtocol,
                   public VXHistogramDocumentProtocol,
                   public VXLayerDocumentCommandsProtocol,
                   public ui::MenuItemTarget {
public:
    // The editing extension's exit status when its photo cannot be loaded (the process
    // sees it as 527 modulo 256).
    static constexpr int kExtensionLoadFailedExitStatus = 527;

    static constexpr const char* kImageDocumentType = "ImageType";
    static constexpr const char* kPackageDocumentType = "com.solvane.slvn";
    static constexpr const char* kPackageExtension = "slvn";
    static constexpr const char* kHasLaunchedOnceKey = "VXHasLaunchedOnce";
    static constexpr const char* kSaveWarningWasShowKey = "VXSaveWarningWasShowKey";
    static constexpr const char* kSaveHistoryToDocumentKey = "VXSaveHistoryToDocument";
    static constexpr int kMinimumImageSide = 50;

    VXDocument();
    ~VXDocument() override;

    // --- VXMainModelProtocol
    std::shared_ptr<VXAppStateProtocol> appState() override;
    std::shared_ptr<VXImageProcessorProtocol> imageProcessor() const override { return m_imageProcessor; }
    std::shared_ptr<VXHistoryManager> historyManager() override;
    std::shared_ptr<VXHistoryManager> alternateHistoryManager() const override { return m_alternateHistoryManager; }
    void setAlternateHistoryManager(const std::shared_ptr<VXHistoryManager>& manager) override;
    std::shared_ptr<VXImageProtocol> processedThumbnail() const override { return m_processedThumbnail; }
    void setProcessedThumbnail(const std::shared_ptr<VXImageProtocol>& thumbnail) override;
    std::string originalImageName() override;
    std::string originalImagePath() const override { return m_originalImageURL; }
    base::Value imageProperties() const override;
    bool isDocumentEdited() const override;
    void setURL(const std::string& url) override { setURL(url, std::nullopt); }
    void startApp() override;
    void load(std::function<void()> completion) override;
    void showDenoisingProgress() override;

    // --- VXHistogramDocumentProtocol (the histogram and curves panels)
    std::shared_ptr<VXAppStateProtocol> appState() const override;
    base::ObjectPtr notificationObject() const override;

    // --- The document's own parts
    // The own history manager, never the alternate one (made on first read).
    std::shared_ptr<VXHistoryManager> ownHistoryManager();
    const std::string& originalImageURL() const { return m_originalImageURL; }
    void setURL(const std::string& url, const std::optional<std::string>& typeName);
    void setOriginalImageName(const std::string& name);
    void makeImageProcessor();

    // --- Name and window
    void setDisplayNameWhenUrlOfContents(const std::string& url);
    void setDisplayName(const std::string& name) override;
    void makeWindowControllers() override;
    void close() override;

    // The title and image name of step "display name" for one hand-over (pure; the table
    // of hosts and names is tested through it). originalImageName is empty when unchanged.
    struct DisplayNames {
        std::string title;
        std::optional<std::string> originalImageName;
    };
    static DisplayNames displayNamesForURL(const std::string& url, const std::string& fileType,
                                           const std::string& fileURL, const VXSPluginModeManager* pluginManager);

    // --- Package (.slvn)
    ui::FileWrapperPtr fileWrapperOfType(const std::string& type, bool saveHistory, bool removeCachedOrigImage,
                                         std::string* error);
    ui::FileWrapperPtr fileWrapperOfType(const std::string& type, std::string* error) override;
    // With an image path given (a host's stored edit and its current picture), the document
    // edits that picture: it becomes the original, also in place of any copy the package keeps.
    bool readFromFileWrapper(const ui::FileWrapperPtr& wrapper, const std::string& type,
                             const std::optional<std::string>& replaceOrigImgResourceHistoryWithImageAtPath,
                             std::string* error);
    bool readFromFileWrapper(const ui::FileWrapperPtr& wrapper, const std::string& type, std::string* error) override;
    bool readFromData(const ui::FileWrapper::Bytes& data, const std::string& type, std::string* error) override;
    // The flat form of a package; with an image path given, that picture is the original.
    bool readFromData(const ui::FileWrapper::Bytes& data, const std::string& type,
                      const std::optional<std::string>& replaceOrigImgResourceHistoryWithImageAtPath, std::string* error);
    // Why a host's stored edit (a package's serialized file wrapper) cannot be read, found
    // without reading it into a document; empty when it can be.
    static std::string reasonStoredStateCannotBeRead(const ui::FileWrapper::Bytes& state);
    // A package is read within VXDocumentPackage's limits, without the parts opening never uses.
    bool readFromURL(const std::string& path, const std::string& type, std::string* error) override;
    ui::FileWrapperPtr documentFileWrapper() const { return m_documentFileWrapper; }
    bool needSaveFullHistoryToDocument() const { return m_needSaveFullHistoryToDocument; }
    std::shared_ptr<VXImageProtocol> quickLookThumbnail() const { return m_quickLookThumbnail; }

    // --- Saving
    void saveDocument(const base::ObjectPtr& sender) override;
    void saveDocumentAs(const base::ObjectPtr& sender) override;
    bool prepareSavePanel(const std::shared_ptr<ui::SavePanel>& panel) override;
    void saveToURL(const std::string& path, const std::string& type, ui::SaveOperation operation,
                   SaveCompletion completion) override;
    std::string fileTypeForSaving() const override { return kPackageDocumentType; }
    std::string fileNameExtensionForType(const std::string& type) const override;
    bool showAlertBeforeSaving();
    void onTransitEndNotification();
    // Why writing a file failed, as a sentence for the user: the common causes in plain
    // words ("The folder is read-only: ..."), any other as the system put it. Saving and
    // export say it the same way.
    static std::string reasonForWriteFailure(const std::string& error);
    // "Reload" after another window or program saved the package: the window closes and
    // the package opens again as it is on disk.
    void reopenFromFile() override;
    // Opening the file at path from this window waits for another window or program to
    // finish saving it: the window's progress sheet says so and offers Cancel. False when
    // the window has none to show it in or shows another progress sheet.
    bool beginWaitingToOpen(const std::string& path, std::function<void()> cancel);
    void endWaitingToOpen();
    unsigned saveState() const { return m_saveState; }
    std::shared_ptr<VXExportDocumentAccessoryController> documentAccessoryController() const
    {
        return m_documentAccessoryController;
    }

    // --- Seams for parts of the application that arrive later; each has a working default.
    // Installs a preset's layers on a processor.
    using PresetInstaller = std::function<void(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor)>;
    static void setPresetInstaller(PresetInstaller installer);
    static void installLayersCreatedWithPreset(const std::shared_ptr<VXPresetModelProtocol>& preset,
                                               const std::shared_ptr<VXImageProcessorProtocol>& processor);
    // Whether the first-run onboarding was already shown (true while no onboarding exists).
    static void setOnboardingAlreadyShownProvider(std::function<bool()> provider);
    static bool onboardingAlreadyShown();
    // The host plug-in installation check after a load, given the document's window.
    using PluginInstallationCheck = std::function<void(const ui::WindowPtr& window)>;
    static void setPluginInstallationCheck(PluginInstallationCheck check);
    static void defaultPluginInstallationCheck(const ui::WindowPtr& window);
    // The plug-in mode manager consulted (the shared one unless set; tests).
    static void setPluginModeManager(std::shared_ptr<VXSPluginModeManager> manager);
    static std::shared_ptr<VXSPluginModeManager> pluginModeManager();
    // A plug-in edit the host asked to be made without the user: no one can answer a question.
    static bool isUnattendedPluginEdit();
    // Why such an edit cannot be made, found before any window opens: the host's stored edit
    // cannot be read, or its picture cannot be opened (unreadable, damaged, too small). The
    // alert's two texts, empty when the edit can go ahead. The picture read here is the one
    // the document's load takes.
    static std::pair<std::string, std::string> reasonUnattendedPluginEditCannotBeMade();
    // Tells on standard error what an alert would have told, as the application's own line.
    static void reportUnattendedPluginFailure(const std::string& message, const std::string& informative);

    // Whether a failed load's open panel is still to come (the application stays).
    static bool isReopenPending();

    // State, for inspection.
    bool isLoading() const { return m_loading; }
    bool hasPendingDenoisingRetitle() const { return m_denoisingTimer != 0; }

private:
    void appTransitPostEscape();
    void appTransitEnd();
    void loadDocument();
    // The loading sheet, at once or (in full screen) once the load has lasted a while.
    void beginLoadingProgress();
    // Ends the loading sheet of a load that was never asked for.
    void abandonLoadingProgress();
    void loadDidFail(const std::string& message, const std::string& informativeText);
    // Loads the picture from source: the original, or the package's cached copy of it (a
    // damaged copy falls back to the original at its path).
    void loadImageFrom(const std::string& source, bool cachedCopy, std::function<void()> completion);
    void cancelDenoisingRetitle();
    void startPluginInstallationCheck();
    void applyFirstRunPresetIfNeeded();
    void observeProcessor();
    bool writeReplacementImage(const base::Value& historyDict, const std::string& originalPath,
                               const std::string& imagePath);
    void runPendingSave();
    // While another window or program saves the same package: the save's progress sheet
    // says so and offers Cancel.
    bool beginWaitingForWriteLock(const std::string& path, std::function<void()> cancel) override;
    void endWaitingForWriteLock() override;
    // The waiting sheet on this window; joinProgressSheet lets it take over a progress sheet
    // already showing (the save's own), otherwise such a sheet means it is not shown.
    bool showLockWait(const std::string& path, std::function<void()> cancel, bool joinProgressSheet);
    std::string reasonForSaveFailure(const std::string& error) const override { return reasonForWriteFailure(error); }
    bool m_beganWaitSheet = false;

    std::shared_ptr<VXAppStateProtocol> m_appState;
    std::shared_ptr<VXImageProcessorProtocol> m_imageProcessor;
    std::shared_ptr<VXHistoryManager> m_historyManager;
    std::shared_ptr<VXHistoryManager> m_alternateHistoryManager;
    std::shared_ptr<VXImageProtocol> m_processedThumbnail;
    std::shared_ptr<VXImageProtocol> m_quickLookThumbnail;
    base::Value m_imageProperties;
    std::string m_originalImageName;
    std::string m_originalImageURL;
    ui::FileWrapperPtr m_documentFileWrapper;
    std::shared_ptr<VXExportDocumentAccessoryController> m_documentAccessoryController;
    bool m_needSaveFullHistoryToDocument = false;
    unsigned m_saveState = 0;
    // The save asked for while its move to the main editing mode runs: under way from the
    // moment the user asked.
    SaveUnderWay m_saveAskedFor;

    bool m_loading = false;
    // The first load has begun (its sheet may have begun earlier, with the window).
    bool m_loadStarted = false;
    bool m_observingTransit = false;
    bool m_observingSaveTransit = false;
    bool m_saveAfterRunningTransit = false; // the save was asked for while a mode change ran
    base::RunLoop::TimerId m_denoisingTimer = 0;
    base::RunLoop::TimerId m_sheetTimer = 0;

    // --- Export and printing (VXDocument+Export.cpp, VXDocument+Print.cpp)
public:
    // Made on first use; lives as long as the document.
    std::shared_ptr<VXExportService> exportService();
    void generateImageForExport(std::function<void(const gfx::Image&)> completion, gfx::Size newSize, int colorSpace,
                                unsigned depth);
    // Writes one image file (replacing an existing one only once the new one is whole);
    // false, with the "Image cannot be saved" alert, when nothing could be written.
    bool saveImage(const gfx::Image& image, const std::string& path, const std::string& type,
                   const base::Value& properties);
    // The writer's settings from the export options' properties (quality, resolution,
    // metadata) and the orientation the file records.
    gfx::ImageDestinationOptions destinationOptions(const base::Value& properties) const;
    // The menu action export: (a keyword in C++).
    void exportDocument(const base::ObjectPtr& sender);
    // The print settings, made on first use; page setup may change them.
    std::shared_ptr<ui::PrintInfo> printInfo();
    bool shouldChangePrintInfo(const std::shared_ptr<ui::PrintInfo>&) { return true; }
    // printDocument: renders, then prints; printOperationWithSettings:error: answers the
    // operation for the cached render, or none with error set to "Print error".
    void printDocument(const base::ObjectPtr& sender);
    std::shared_ptr<ui::PrintOperation> printOperationWithSettings(const base::Value& settings, std::string* error);
    // The properties key under which an ICC profile to embed travels to saveImage.
    static const std::string kExportColorProfileKey;

private:
    // Matches a written Photoshop document's profile to the original's (the TIFF helper).
    void matchPhotoshopProfile(const std::string& path);
    void continueExport(unsigned sharpenLevel, const std::string& type, const base::Value& properties,
                        const std::string& path, gfx::Size newSize, int colorSpace, unsigned depth);
    void runPrintOperation();
    std::shared_ptr<VXExportService> m_exportService;
    std::shared_ptr<ui::PrintInfo> m_printInfo;
    // The original's properties, read once on first use.
    mutable std::optional<base::Value> m_originalImageProperties;

    // --- Plug-ins menu and sibling plug-in hand-off (VXDocument+Plugins.cpp)
public:
    // The identifier of the editor's own Photoshop filter plug-in (the filter deliverable
    // carries the same string); the installation window asks for it.
    static constexpr const char* kPhotoshopPluginUUID = "5C1B7E0A-3D52-4F8E-9A61-2B7C4D90E3F1";
    // pluginsMenuWithType: 0 a main-menu VXMenu, 1 a bright popover menu that starts with its
    // "Plugins" title and a separator; none (logged) for other types.
    ui::MenuPtr pluginsMenuWithType(int type);
    // pluginsMenuItemForTag:andClass: one product's item (the class by the menu type).
    ui::MenuItemPtr pluginsMenuItemForTag(unsigned long tag, int type);
    // The export-to-application identifier of a menu tag; none (logged) outside 1301 to 1307.
    static std::optional<int> exportToAppIdForPluginMenuItemTag(unsigned long tag);
    // launchPlugin: (a product's item) and the steps behind it.
    void launchPlugin(ui::MenuItem& sender);
    void launchPluginForMenuItem(unsigned long tag);
    // What the full-size render hands to the launch on the main queue (the hand-off
    // dictionary: "VXPSPluginLauncherImageRefKey", "VXPSPluginLauncherPluginPathKey",
    // "VXPSPluginLauncherNewTextureNameKey").
    struct PluginHandOff {
        gfx::Image image;
        std::string pluginPath;
        std::string newTextureName;
        std::vector<uint8_t> iccProfile; // the colour space the image was rendered in
    };
    void launchPSPlugin(const PluginHandOff& handOff);
    // The image goes to the plug-in in the colour space the profile names (none: sRGB), and
    // its result is taken back in that space.
    void launchPluginAtPath(const std::string& pluginPath, const gfx::Image& image, const std::string& newLayerName,
                            const std::vector<uint8_t>& iccProfile = {});
    // Ends a plug-in run still on its way; its result is dropped.
    void cancelPluginRun();
    bool isPluginRunning() const { return m_pluginRun != nullptr; }
    // Removes a hand-off file and its private folder.
    static void removeTempPluginImgAtPath(const std::string& path);
    // installPlugins: the host plug-in installation window on the document's window.
    void installPlugins(const base::ObjectPtr& sender);

private:
    // A run's result: the new layer, or the file removed and (for a failure) an alert.
    void pluginRunEnded(int16_t result, const std::string& path, const std::string& pluginName,
                        const std::string& newLayerName);
    std::shared_ptr<VXPSPluginLauncher> m_pluginRun;

    // --- Mask and layer commands, menu validation (VXDocument+Mask.cpp)
public:
    // The builder of this document's layer menus (made on first read).
    std::shared_ptr<VXLayerMenuController> layerMenuController();
    // editMaskMenuForLayer:type: the mask menu for a layer, type 0 a main-menu VXMenu, type 1
    // a bright popover menu; none for other types. Every item carries the layer.
    ui::MenuPtr editMaskMenuForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer, int type) override;
    // Whether the key is one that an item of editMaskMenuForLayer carries, whatever the
    // layer: menus that rebuild the mask menu need rebuilding for these keys only.
    static bool isEditMaskMenuKeyEquivalent(const ui::Event& event);
    // One undo step "Layer: Rasterize" under a progress sheet.
    void rasterizeLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) override;
    // The layer's indices from its own level out to the top-level index; none when the layer
    // is not in the processor's tree.
    std::optional<std::vector<size_t>> indexPathForLayer(const std::shared_ptr<VXImageLayerProtocol>& layer) const;
    bool isGradientOrRadial();
    bool validModeForMaskMenu();
    bool validModeForClearMaskMenuItem();
    // The mask actions; each acts on the sender's represented layer (none: nothing happens).
    void enableDisableMask(ui::MenuItem& sender);
    void showMask(ui::MenuItem& sender);
    void createLuminosityMask(ui::MenuItem& sender);
    void clearMask(ui::MenuItem& sender);
    void invertMask(ui::MenuItem& sender);
    void fillMask(ui::MenuItem& sender);
    void copyMask(ui::MenuItem& sender);
    void pasteMask(ui::MenuItem& sender);
    void deleteMask(ui::MenuItem& sender);
    // The processor copy the last luminosity mask was computed on.
    std::shared_ptr<VXImageProcessorProtocol> createLuminosityMaskProcessor() const { return m_createLuminosityMaskProcessor; }

    // ui::MenuItemTarget: the mask actions, save, save as, export and print.
    bool respondsToMenuAction(const std::string& action) const override;
    void performMenuAction(const std::string& action, ui::MenuItem& sender) override;
    bool validateMenuItem(const ui::MenuItem& item) override;

private:
    std::shared_ptr<VXImageProcessorProtocol> m_createLuminosityMaskProcessor;
};
