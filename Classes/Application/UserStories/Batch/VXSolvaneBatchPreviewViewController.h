#pragma once

#include "VXBatchViews.h"

#include "Controls/Button.h"
#include "Controls/ProgressIndicator.h"
#include "DispatchQueue.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "Lists/CollectionView.h"
#include "ViewController.h"
#include "VXLocalizedTextField.h"
#include "VXSView.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class VXAbstractButton;
class VXSolvaneBatchPreviewCell;

// User defaults of the image page.
extern const std::string kVXBatchPreviewIncludeSubfoldersKey; // "VXBatchPreviewIncludeSubfolders"
extern const std::string kVXLastOpenedDirectoryPreviewKey;    // "LastOpenedDirectoryPreview"

// The first page of the batch window: the user adds images with the open panel or by
// dropping files and folders; folders are scanned (with or without their subfolders, never
// hidden files or the contents of packages); only images the batch can use are listed, as
// a grid of thumbnails where images can be selected and removed. Process hands a copy of
// the list to the window.
class VXSolvaneBatchPreviewViewController : public ui::ViewController,
                                            public ui::CollectionViewDataSource,
                                            public ui::CollectionViewDelegate {
public:
    // Kinds reported by the validity test.
    enum FileType : int { kFileTypeImage = 0, kFileTypeFolder = 2, kFileTypeUnusable = 3 };
    static constexpr double kMinimumImageSide = 50;
    static constexpr size_t kMaxConcurrentThumbnails = 4;

    static const std::string InterfaceName;
    static std::shared_ptr<VXSolvaneBatchPreviewViewController> create();
    ~VXSolvaneBatchPreviewViewController() override;

    // --- Set by the window
    std::function<void(const std::vector<std::string>& urls)> completionHandler;
    std::function<void()> closeBatchHandler;

    // --- Called by the window
    void reloadData();
    // Stops all background work (scans and thumbnails) before the window closes.
    void cancelGeneratingThumbs();

    // --- Actions
    void loadImagesButtonPressed(ui::Control& sender);
    void processButtonPressed(ui::Control& sender);
    void closeBatch(ui::Control& sender);
    void includeSubfoldersChange(ui::Control& sender);
    void includeSubfoldersOpenPanelChange(ui::Control& sender);
    void keyDown(const ui::Event& event) override;

    // --- Tests of one item
    // Whether url may be listed; fileType gets its kind. Compares with the listed images.
    bool isUrlValidForBatch(const std::string& url, int* fileType = nullptr) const;
    // Whether the file is large enough: folders, ".vxn" files and files whose size cannot be
    // read pass; others need both sides at least 50 pixels.
    static bool validateSizeForPath(const std::string& path);
    // Scans the URLs on the scan queue, appends the accepted images on the main queue and
    // then calls the callback there.
    void parseUrls(const std::vector<std::string>& urls, std::function<void()> callback);
    // Removes the images (and their thumbnail work) from the list.
    void deleteUrls(const std::set<std::string>& urls);

    // --- State
    const std::vector<std::string>& urls() const { return m_urls; }
    const std::set<std::string>& selectedURLs() const { return m_selectedURLs; }
    bool parsingURLs() const { return m_parsingURLs; }
    bool hasThumbnailForURL(const std::string& url) const { return m_imageCache.count(url) != 0; }
    gfx::Image thumbnailForURL(const std::string& url) const;
    const std::vector<std::string>& imageExtensions() const { return m_imageExtensions; }
    // Folder extensions that make a folder a package (never listed nor entered).
    const std::vector<std::string>& packageExtensions() const { return m_packageExtensions; }
    bool includeSubfolders() const;

    // --- Outlets
    std::shared_ptr<VXBatchCollectionView> singleCollectionView() const { return m_singleCollectionView; }
    std::shared_ptr<VXAbstractButton> loadButton() const { return m_loadButton; }
    std::shared_ptr<VXAbstractButton> addMoreImagesButton() const { return m_addMoreImagesButton; }
    std::shared_ptr<VXAbstractButton> processButton() const { return m_processButton; }
    std::shared_ptr<VXAbstractButton> closeButton() const { return m_closeButton; }
    std::shared_ptr<VXBatchPreviewDragView> dragView() const { return m_dragView; }
    std::shared_ptr<VXSView> dragPreviewView() const { return m_dragPreviewView; }
    std::shared_ptr<VXLocalizedTextField> selectedImagesTextfield() const { return m_selectedImagesTextfield; }
    std::shared_ptr<ui::Button> includeSubfoldersCheckBox() const { return m_includeSubfoldersCheckBox; }
    std::shared_ptr<ui::View> includeSubfoldersAccessoryView() const { return m_includeSubfoldersAccessoryView; }
    std::shared_ptr<ui::Button> includeSubfoldersAccessoryCheckBox() const { return m_includeSubfoldersAccessoryCheckBox; }
    std::shared_ptr<ui::ProgressIndicator> spinner() const { return m_spinner; }
    std::shared_ptr<VXLocalizedTextField> processingLabel() const { return m_processingLabel; }

    // --- Grid
    size_t numberOfItemsInSection(ui::CollectionView& view, size_t section) override;
    ui::CollectionViewItemPtr itemForIndexPath(ui::CollectionView& view, ui::IndexPath path) override;

protected:
    VXSolvaneBatchPreviewViewController();
    void loadView() override;
    void viewDidLoad() override;

private:
    struct ThumbOperation {
        std::string url;
        std::atomic<bool> cancelled { false };
    };
    // What a scan compares with and looks for, taken on the main thread when it starts.
    struct ScanContext {
        std::vector<std::string> imageExtensions;
        std::vector<std::string> packageExtensions;
        std::set<std::string> known; // listed paths, then the paths the scan accepted
        bool includeSubfolders = true;
    };
    static base::ObjectPtr buildInterface(base::Object& owner);
    static bool isUrlValidForBatch(const std::string& url, int* fileType, const ScanContext& context);
    static bool isPackage(const std::string& path, const ScanContext& context);
    // Lists the folder's usable images in `accepted`, and in `unreadable` the files named as
    // pictures that cannot be used (damaged, cut short, not a picture, CMYK or Lab).
    static void scanFolder(const std::string& folder, ScanContext& context, std::vector<std::string>& accepted,
                           std::vector<std::string>& unreadable);
    ScanContext scanContext() const;

    void adjustUI();
    void cellSelected(const base::Notification& notification);
    void deleteFromCell(const std::string& url);
    void showInvalidFileAlertForPath(const std::string& path);
    // One alert for the files of added folders that were left out, named as found.
    void showUnreadableFolderFilesAlert(const std::vector<std::string>& names);
    void addURLsFromUser(const std::vector<std::string>& urls);
    void setIncludeSubfolders(bool on);
    bool handleEscape(const ui::Event& event, bool fromGrid);
    std::shared_ptr<base::DispatchQueue> urlParsingQueue();
    // Thumbnail work: at most four at a time on the global queue.
    void enqueueThumbnail(const std::string& url);
    void startThumbnails();
    void thumbnailFinished(const std::shared_ptr<ThumbOperation>& operation, uint64_t generation,
                           const gfx::Image& thumbnail);

    std::vector<std::string> m_urls;
    std::map<std::string, gfx::Image> m_imageCache;
    std::vector<std::string> m_imageExtensions;
    std::vector<std::string> m_packageExtensions;
    std::shared_ptr<base::DispatchQueue> m_urlParsingQueue;
    uint64_t m_scanGeneration = 0;
    std::map<std::string, std::shared_ptr<ThumbOperation>> m_thumbOperations;
    std::deque<std::shared_ptr<ThumbOperation>> m_pendingThumbs;
    size_t m_runningThumbs = 0;
    uint64_t m_thumbGeneration = 0;
    std::set<std::string> m_selectedURLs;
    bool m_parsingURLs = false;

    std::shared_ptr<VXBatchCollectionView> m_singleCollectionView;
    ui::ScrollViewPtr m_scrollView;
    std::shared_ptr<VXAbstractButton> m_loadButton;
    std::shared_ptr<VXAbstractButton> m_addMoreImagesButton;
    std::shared_ptr<VXAbstractButton> m_processButton;
    std::shared_ptr<VXAbstractButton> m_closeButton;
    std::shared_ptr<VXBatchPreviewDragView> m_dragView;
    std::shared_ptr<VXSView> m_dragPreviewView;
    std::shared_ptr<VXLocalizedTextField> m_selectedImagesTextfield;
    std::shared_ptr<ui::Button> m_includeSubfoldersCheckBox;
    std::shared_ptr<ui::View> m_includeSubfoldersAccessoryView;
    std::shared_ptr<ui::Button> m_includeSubfoldersAccessoryCheckBox;
    std::shared_ptr<ui::ProgressIndicator> m_spinner;
    std::shared_ptr<VXLocalizedTextField> m_processingLabel;
};
