#include "VXSolvaneBatchPreviewViewController.h"

#include "Application/Document/VXMainModelProtocol.h"
#include "Common/QWCommon.h"
#include "VXSolvaneBatchPreviewCell.h"
#include "VXSolvaneBatchProcessingController.h"

#include "Bundle.h"
#include "ImageIO/ImageSource.h"
#include "InterfaceBuilder.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "NotificationCenter.h"
#include "UserDefaults.h"
#include "VXAbstractButton.h"
#include "VXAbstractScroller.h"
#include "VXImageProtocol.h"
#include "VXSColor.h"
#include "VXSLocalization.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

const std::string kVXBatchPreviewIncludeSubfoldersKey = "VXBatchPreviewIncludeSubfolders";
const std::string kVXLastOpenedDirectoryPreviewKey = "LastOpenedDirectoryPreview";
const std::string VXSolvaneBatchPreviewViewController::InterfaceName = "VXSolvaneBatchPreviewViewController";

namespace {

const char* kCellIdentifier = "VXSolvaneBatchPreviewCell";
// Folders deeper than this below a scanned folder are not entered.
constexpr int kMaxScanDepth = 64;
const ui::Size kCellSize { VXBatchPreviewCell::kWidth, VXBatchPreviewCell::kHeight };

std::string localized(const std::string& key) { return VXSLocalization::localizedStringForKey(key); }

std::string lowercased(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The extension of a file name, lower case, without the dot.
std::string extensionOf(const std::string& path)
{
    std::string ext = fs::path(path).extension().string();
    return ext.empty() ? ext : lowercased(ext.substr(1));
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A path as it is listed: absolute and without "." or ".." parts, so that the same file
// reached two ways is listed once.
std::string normalizedPath(const std::string& path)
{
    if (path.empty())
        return path;
    std::error_code error;
    fs::path p = fs::absolute(fs::path(path), error);
    if (error)
        p = fs::path(path);
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

bool isHiddenName(const std::string& name) { return !name.empty() && name.front() == '.'; }

} // namespace

std::shared_ptr<VXSolvaneBatchPreviewViewController> VXSolvaneBatchPreviewViewController::create()
{
    return std::shared_ptr<VXSolvaneBatchPreviewViewController>(new VXSolvaneBatchPreviewViewController());
}

VXSolvaneBatchPreviewViewController::VXSolvaneBatchPreviewViewController()
    : ui::ViewController(InterfaceName)
{
}

VXSolvaneBatchPreviewViewController::~VXSolvaneBatchPreviewViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
    for (auto& [url, operation] : m_thumbOperations)
        operation->cancelled = true;
}

// --- Interface

void VXSolvaneBatchPreviewViewController::loadView()
{
    if (!ui::InterfaceBuilder::hasBuilder(InterfaceName))
        ui::InterfaceBuilder::registerBuilder(InterfaceName, &VXSolvaneBatchPreviewViewController::buildInterface);
    ui::ViewController::loadView();
}

base::ObjectPtr VXSolvaneBatchPreviewViewController::buildInterface(base::Object& owner)
{
    auto* page = dynamic_cast<VXSolvaneBatchPreviewViewController*>(&owner);
    const ui::Rect frame(0, 0, 960, 570);
    auto root = std::make_shared<ui::View>(frame);
    if (!page)
        return root;
    auto self = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(page->shared_from_this());

    // The drop target holds the grid and the view shown while the list is empty.
    page->m_dragView = std::make_shared<VXBatchPreviewDragView>(ui::Rect(10, 70, 940, 450));
    page->m_dragView->setBackgroundColor(VXSColor::vxColorWithRed(24, 24, 24, 1));
    root->addSubview(page->m_dragView);
    auto [grid, scroll] = VXBatchCollectionView::createInScrollView(page->m_dragView->bounds());
    page->m_singleCollectionView = grid;
    page->m_scrollView = scroll;
    page->m_dragView->addSubview(scroll);

    page->m_dragPreviewView = std::make_shared<VXSView>(page->m_dragView->bounds());
    page->m_dragPreviewView->setBackgroundColor(VXSColor::vxColorWithRed(24, 24, 24, 1));
    auto hint = std::make_shared<VXLocalizedTextField>(ui::Rect(0, 260, 940, 24), "Drop photos or folders here");
    hint->setAlignment(gfx::TextAlignment::Center);
    hint->setTextColor(VXSColor::vxColorWithRed(170, 170, 170, 1));
    page->m_dragPreviewView->addSubview(hint);
    page->m_loadButton = std::make_shared<VXAbstractButton>(ui::Rect(370, 200, 200, 32), localized("Add Photos..."));
    page->m_loadButton->setTarget(self, &VXSolvaneBatchPreviewViewController::loadImagesButtonPressed);
    page->m_dragPreviewView->addSubview(page->m_loadButton);
    page->m_dragView->addSubview(page->m_dragPreviewView);

    page->m_addMoreImagesButton = std::make_shared<VXAbstractButton>(ui::Rect(10, 20, 150, 32), localized("Add More..."));
    page->m_addMoreImagesButton->setTarget(self, &VXSolvaneBatchPreviewViewController::loadImagesButtonPressed);
    root->addSubview(page->m_addMoreImagesButton);

    page->m_includeSubfoldersCheckBox
        = std::make_shared<ui::Button>(ui::Rect(175, 24, 180, 24), localized("Include subfolders"), ui::ButtonType::Switch);
    page->m_includeSubfoldersCheckBox->setTarget(self, &VXSolvaneBatchPreviewViewController::includeSubfoldersChange);
    root->addSubview(page->m_includeSubfoldersCheckBox);

    page->m_selectedImagesTextfield = std::make_shared<VXLocalizedTextField>(ui::Rect(370, 26, 200, 20));
    page->m_selectedImagesTextfield->setTextColor(VXSColor::vxColorWithRed(200, 200, 200, 1));
    root->addSubview(page->m_selectedImagesTextfield);

    page->m_spinner = std::make_shared<ui::ProgressIndicator>(ui::Rect(580, 24, 24, 24), ui::ProgressStyle::Spinning);
    page->m_spinner->setDisplayedWhenStopped(false);
    root->addSubview(page->m_spinner);
    page->m_processingLabel = std::make_shared<VXLocalizedTextField>(ui::Rect(610, 26, 160, 20), "Processing...");
    page->m_processingLabel->setTextColor(VXSColor::vxColorWithRed(200, 200, 200, 1));
    root->addSubview(page->m_processingLabel);

    page->m_closeButton = std::make_shared<VXAbstractButton>(ui::Rect(650, 20, 140, 32), localized("Cancel"));
    page->m_closeButton->setTarget(self, &VXSolvaneBatchPreviewViewController::closeBatch);
    root->addSubview(page->m_closeButton);
    page->m_processButton = std::make_shared<VXAbstractButton>(ui::Rect(800, 20, 150, 32), localized("Process"));
    page->m_processButton->setTarget(self, &VXSolvaneBatchPreviewViewController::processButtonPressed);
    root->addSubview(page->m_processButton);

    // The open panel's accessory.
    page->m_includeSubfoldersAccessoryView = std::make_shared<ui::View>(ui::Rect(0, 0, 300, 36));
    page->m_includeSubfoldersAccessoryCheckBox
        = std::make_shared<ui::Button>(ui::Rect(10, 6, 280, 24), std::string(), ui::ButtonType::Switch);
    page->m_includeSubfoldersAccessoryCheckBox->setTarget(
        self, &VXSolvaneBatchPreviewViewController::includeSubfoldersOpenPanelChange);
    page->m_includeSubfoldersAccessoryView->addSubview(page->m_includeSubfoldersAccessoryCheckBox);
    return root;
}

void VXSolvaneBatchPreviewViewController::viewDidLoad()
{
    auto self = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(shared_from_this());
    std::weak_ptr<VXSolvaneBatchPreviewViewController> weak = self;
    base::NotificationCenter::defaultCenter().addObserver(this, VXBatchCellSelected, nullptr,
                                                          [weak](const base::Notification& n) {
                                                              if (auto me = weak.lock())
                                                                  me->cellSelected(n);
                                                          });

    // The image extensions the application declares, and the folder extensions it declares
    // as packages (with the bundle layouts of applications and plug-ins).
    const base::Value& info = base::Bundle::main().infoDictionary();
    auto extensions = VXMainModelProtocol::allowedExtensionsForDocumentType(std::string("ImageType"), info);
    if (extensions.empty())
        extensions = VXMainModelProtocol::allowedExtensionsForDocumentType(std::string("DocumentType"), info);
    for (auto& ext : extensions)
        m_imageExtensions.push_back(lowercased(ext));
    m_packageExtensions = { "app", "bundle", "plugin" };
    if (info["CFBundleDocumentTypes"].isArray())
        for (const auto& entry : info["CFBundleDocumentTypes"].asArray())
            if (entry.isDictionary() && entry["LSTypeIsPackage"].asBool() && entry["CFBundleTypeExtensions"].isArray())
                for (const auto& ext : entry["CFBundleTypeExtensions"].asArray())
                    if (ext.isString() && !ext.asString().empty())
                        m_packageExtensions.push_back(lowercased(ext.asString()));

    m_urls.clear();
    m_imageCache.clear();
    m_selectedURLs.clear();

    if (auto scroller = std::make_shared<VXAbstractScroller>()) {
        scroller->setCornerRadius(5);
        scroller->setKnobColor(gfx::Color(70 / 255.0, 70 / 255.0, 70 / 255.0, 1));
        scroller->setScrollerWidth(3);
        scroller->setKnobSlotWidth(3);
        m_scrollView->setVerticalScroller(scroller);
    }

    auto grid = m_singleCollectionView;
    grid->setItemSize(kCellSize);
    grid->setMinimumInteritemSpacing(6);
    grid->setMinimumLineSpacing(6);
    grid->setSectionInset({ 7, 7, 7, 7 });
    grid->setSelectable(true);
    grid->setAllowsMultipleSelection(true);
    grid->setDataSource(self);
    grid->setDelegate(self);
    grid->registerItem(kCellIdentifier, [weak]() -> ui::CollectionViewItemPtr {
        auto cell = VXBatchPreviewCell::loadFromXib<VXSolvaneBatchPreviewCell>();
        cell->deleteCallback = [weak](const std::string& url) {
            if (auto me = weak.lock())
                me->deleteFromCell(url);
        };
        return cell;
    });
    grid->keyHandler = [weak](const ui::Event& event) {
        auto me = weak.lock();
        return me && me->handleEscape(event, true);
    };

    m_includeSubfoldersAccessoryCheckBox->setTitle(localized("Include subfolders"));
    auto& defaults = base::UserDefaults::standard();
    if (defaults.objectForKey(kVXBatchPreviewIncludeSubfoldersKey).isNull()) {
        defaults.setBool(true, kVXBatchPreviewIncludeSubfoldersKey);
        defaults.synchronize();
    }
    const bool on = defaults.boolForKey(kVXBatchPreviewIncludeSubfoldersKey);
    m_includeSubfoldersCheckBox->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    m_includeSubfoldersAccessoryCheckBox->setState(on ? ui::ControlState::On : ui::ControlState::Off);

    m_dragView->registerForFiles();
    m_dragView->dragCallback = [weak](const std::vector<std::string>& paths) {
        if (auto me = weak.lock())
            me->addURLsFromUser(paths);
    };
    m_dragView->validationCallback = [weak](const std::vector<std::string>& paths) {
        auto me = weak.lock();
        if (!me || me->m_parsingURLs)
            return false;
        return std::any_of(paths.begin(), paths.end(),
                           [&](const std::string& p) { return me->isUrlValidForBatch(normalizedPath(p)); });
    };
    adjustUI();
}

// --- Controls

void VXSolvaneBatchPreviewViewController::adjustUI()
{
    if (!isViewLoaded())
        return;
    const bool empty = m_urls.empty();
    m_processButton->setEnabled(!empty && !m_parsingURLs);
    m_loadButton->setEnabled(!m_parsingURLs);
    m_addMoreImagesButton->setEnabled(!m_parsingURLs);
    const bool hideEmptyView = !empty || m_parsingURLs;
    m_dragPreviewView->setHidden(hideEmptyView);
    m_addMoreImagesButton->setHidden(!hideEmptyView);
    m_selectedImagesTextfield->setStringValue(VXSLocalization::localizedStringWithFormat(
        "%ld photos added", { static_cast<int64_t>(m_urls.size()) }));
    m_processingLabel->setHidden(!m_parsingURLs);
    if (m_parsingURLs) {
        m_spinner->setHidden(false);
        m_spinner->startAnimation();
    } else {
        m_spinner->stopAnimation();
    }
    if (auto window = view()->window())
        window->makeFirstResponder(m_singleCollectionView);
}

bool VXSolvaneBatchPreviewViewController::includeSubfolders() const
{
    return base::UserDefaults::standard().boolForKey(kVXBatchPreviewIncludeSubfoldersKey);
}

void VXSolvaneBatchPreviewViewController::setIncludeSubfolders(bool on)
{
    auto& defaults = base::UserDefaults::standard();
    defaults.setBool(on, kVXBatchPreviewIncludeSubfoldersKey);
    defaults.synchronize();
    m_includeSubfoldersCheckBox->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    m_includeSubfoldersAccessoryCheckBox->setState(on ? ui::ControlState::On : ui::ControlState::Off);
}

void VXSolvaneBatchPreviewViewController::includeSubfoldersChange(ui::Control&)
{
    setIncludeSubfolders(m_includeSubfoldersCheckBox->state() == ui::ControlState::On);
}

void VXSolvaneBatchPreviewViewController::includeSubfoldersOpenPanelChange(ui::Control&)
{
    setIncludeSubfolders(m_includeSubfoldersAccessoryCheckBox->state() == ui::ControlState::On);
}

// --- Validity

bool VXSolvaneBatchPreviewViewController::validateSizeForPath(const std::string& path)
{
    std::error_code error;
    if (fs::is_directory(path, error))
        return true;
    if (extensionOf(path) == "vxn")
        return true;
    auto source = gfx::ImageSource::createWithFile(path);
    int width = 0, height = 0;
    if (source && source->status() == gfx::ImageSourceStatus::Complete) {
        width = std::max(0, source->properties().pixelWidth);
        height = std::max(0, source->properties().pixelHeight);
    }
    if (width == 0 && height == 0)
        return true;
    return width >= kMinimumImageSide && height >= kMinimumImageSide;
}

bool VXSolvaneBatchPreviewViewController::isPackage(const std::string& path, const ScanContext& context)
{
    return contains(context.packageExtensions, extensionOf(path));
}

VXSolvaneBatchPreviewViewController::ScanContext VXSolvaneBatchPreviewViewController::scanContext() const
{
    ScanContext context;
    context.imageExtensions = m_imageExtensions;
    context.packageExtensions = m_packageExtensions;
    context.known.insert(m_urls.begin(), m_urls.end());
    context.includeSubfolders = includeSubfolders();
    return context;
}

bool VXSolvaneBatchPreviewViewController::isUrlValidForBatch(const std::string& url, int* fileType) const
{
    return isUrlValidForBatch(url, fileType, scanContext());
}

bool VXSolvaneBatchPreviewViewController::isUrlValidForBatch(const std::string& url, int* fileType,
                                                            const ScanContext& context)
{
    int kind = kFileTypeUnusable;
    auto answer = [&](bool valid) {
        if (fileType)
            *fileType = kind;
        return valid;
    };
    std::error_code error;
    const auto status = fs::status(url, error);
    if (error || !fs::exists(status))
        return answer(false);
    if (fs::is_directory(status)) {
        kind = kFileTypeFolder;
        return answer(!isPackage(url, context));
    }
    if (!fs::is_regular_file(status) || !contains(context.imageExtensions, extensionOf(url)))
        return answer(false);
    if (context.known.count(url)) {
        kind = kFileTypeImage;
        return answer(false);
    }
    auto source = gfx::ImageSource::createWithFile(url);
    if (!source || source->status() != gfx::ImageSourceStatus::Complete)
        return answer(false);
    if (source->properties().colorModel == gfx::ColorModel::CMYK)
        return answer(false);
    kind = kFileTypeImage;
    return answer(true);
}

// --- Scanning

std::shared_ptr<base::DispatchQueue> VXSolvaneBatchPreviewViewController::urlParsingQueue()
{
    if (!m_urlParsingQueue)
        m_urlParsingQueue = base::DispatchQueue::createSerial("urlParsingQueue");
    return m_urlParsingQueue;
}

void VXSolvaneBatchPreviewViewController::scanFolder(const std::string& folder, ScanContext& context,
                                                     std::vector<std::string>& accepted,
                                                     std::vector<std::string>& unreadable)
{
    struct Level {
        std::string path;
        int depth;
    };
    std::vector<Level> folders { { folder, 0 } };
    while (!folders.empty()) {
        Level level = folders.front();
        folders.erase(folders.begin());
        std::vector<fs::directory_entry> entries;
        std::error_code error;
        for (fs::directory_iterator it(level.path, fs::directory_options::skip_permission_denied, error), end;
             !error && it != end; it.increment(error))
            entries.push_back(*it);
        if (error)
            VXLogWarning("a batch folder could not be read completely: ", level.path, ": ", error.message());
        std::sort(entries.begin(), entries.end(),
                  [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path() < b.path(); });
        std::vector<Level> subfolders;
        for (const auto& entry : entries) {
            const std::string path = entry.path().string();
            if (isHiddenName(entry.path().filename().string()))
                continue;
            std::error_code linkError;
            // Linked folders are not entered, so that a link cannot lead the scan in circles.
            if (entry.is_directory(linkError) || entry.is_symlink(linkError)) {
                if (fs::is_directory(entry.symlink_status(linkError))) {
                    if (context.includeSubfolders && !isPackage(path, context) && level.depth < kMaxScanDepth)
                        subfolders.push_back({ path, level.depth + 1 });
                    continue;
                }
                if (entry.is_directory(linkError))
                    continue;
            }
            if (!validateSizeForPath(path))
                continue;
            int kind = kFileTypeUnusable;
            if (isUrlValidForBatch(path, &kind, context) && kind == kFileTypeImage) {
                accepted.push_back(path);
                context.known.insert(path);
            } else if (kind == kFileTypeUnusable && contains(context.imageExtensions, extensionOf(path))) {
                // Named as a picture but not one the batch can read: told, not dropped unseen.
                unreadable.push_back(path);
            }
        }
        // Each folder's images, then its subfolders', in name order.
        folders.insert(folders.begin(), subfolders.begin(), subfolders.end());
    }
}

void VXSolvaneBatchPreviewViewController::parseUrls(const std::vector<std::string>& urls, std::function<void()> callback)
{
    m_parsingURLs = true;
    adjustUI();
    ScanContext context = scanContext();
    const uint64_t generation = m_scanGeneration;
    std::weak_ptr<VXSolvaneBatchPreviewViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(shared_from_this());
    std::vector<std::string> given;
    for (const auto& url : urls)
        given.push_back(normalizedPath(url));
    urlParsingQueue()->async([weak, given, context = std::move(context), generation, callback]() mutable {
        std::vector<std::string> accepted;
        std::vector<std::string> unusable;
        std::vector<std::string> unreadableInFolders; // as named from the folder given
        for (const auto& url : given) {
            if (url.empty() || !validateSizeForPath(url))
                continue;
            int kind = kFileTypeUnusable;
            const bool valid = isUrlValidForBatch(url, &kind, context);
            if (valid && kind == kFileTypeImage) {
                accepted.push_back(url);
                context.known.insert(url);
            } else if (valid && kind == kFileTypeFolder) {
                std::vector<std::string> unreadable;
                scanFolder(url, context, accepted, unreadable);
                const std::string parent = fs::path(url).parent_path().string();
                for (const auto& path : unreadable)
                    unreadableInFolders.push_back(
                        parent.empty() || parent == "/" ? path.substr(1) : path.substr(parent.size() + 1));
            } else if (kind == kFileTypeUnusable) {
                unusable.push_back(url);
            }
        }
        base::DispatchQueue::main()->async([weak, accepted, unusable, unreadableInFolders, generation, callback] {
            auto me = weak.lock();
            if (!me) {
                if (callback)
                    callback();
                return;
            }
            // A scan of a page whose work was stopped adds nothing.
            if (generation != me->m_scanGeneration)
                return;
            for (const auto& path : unusable)
                me->showInvalidFileAlertForPath(path);
            if (!unreadableInFolders.empty())
                me->showUnreadableFolderFilesAlert(unreadableInFolders);
            std::set<std::string> listed(me->m_urls.begin(), me->m_urls.end());
            for (const auto& url : accepted)
                if (listed.insert(url).second)
                    me->m_urls.push_back(url);
            if (callback)
                callback();
        });
    });
}

void VXSolvaneBatchPreviewViewController::showInvalidFileAlertForPath(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto alert = std::make_shared<ui::Alert>();
    if (!name.empty()) {
        alert->setMessageText(VXSLocalization::localizedStringWithFormat("The file \"%@\" could not be opened.", { name }));
        alert->setInformativeText(localized("It may be damaged or use a file format that program doesn’t recognize."));
    } else {
        alert->setMessageText(QWCommon::messageTextForAlertType(0));
        alert->setInformativeText(QWCommon::informativeTextForAlertType(0));
    }
    alert->addButtonWithTitle(localized("OK"));
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (window)
        alert->beginSheetModalForWindow(window, [alert](int) {});
    else
        alert->runModal();
}

void VXSolvaneBatchPreviewViewController::showUnreadableFolderFilesAlert(const std::vector<std::string>& names)
{
    // A long list is cut after its first names; the count says how many there are.
    constexpr size_t kNamesShown = 10;
    auto alert = std::make_shared<ui::Alert>();
    if (names.size() == 1) {
        alert->setMessageText(VXSLocalization::localizedStringWithFormat("The file \"%@\" could not be opened.", { names[0] }));
        alert->setInformativeText(localized("It was left out of the batch. It may be damaged or use a file format that "
                                            "program doesn’t recognize."));
    } else {
        alert->setMessageText(VXSLocalization::localizedStringWithFormat(
            "%ld files could not be opened.", { static_cast<int64_t>(names.size()) }));
        std::string list;
        for (size_t i = 0; i < names.size() && i < kNamesShown; ++i)
            list += (i ? ", " : "") + ("\"" + names[i] + "\"");
        if (names.size() > kNamesShown)
            list += VXSLocalization::localizedStringWithFormat(
                " and %ld more", { static_cast<int64_t>(names.size() - kNamesShown) });
        alert->setInformativeText(VXSLocalization::localizedStringWithFormat(
            "They were left out of the batch: %@. They may be damaged or use a file format that program doesn’t "
            "recognize.",
            { list }));
    }
    alert->addButtonWithTitle(localized("OK"));
    auto window = isViewLoaded() ? view()->window() : nullptr;
    if (window)
        alert->beginSheetModalForWindow(window, [alert](int) {});
    else
        alert->runModal();
}

void VXSolvaneBatchPreviewViewController::addURLsFromUser(const std::vector<std::string>& urls)
{
    if (urls.empty())
        return;
    m_processButton->setEnabled(false);
    m_loadButton->setEnabled(false);
    m_dragPreviewView->setHidden(true);
    std::weak_ptr<VXSolvaneBatchPreviewViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(shared_from_this());
    parseUrls(urls, [weak] {
        if (auto me = weak.lock()) {
            me->m_parsingURLs = false;
            me->reloadData();
            me->adjustUI();
        }
    });
}

void VXSolvaneBatchPreviewViewController::loadImagesButtonPressed(ui::Control&)
{
    auto window = view()->window();
    auto panel = ui::OpenPanel::openPanel();
    panel->setAllowedContentTypes(m_imageExtensions);
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseDirectories(true);
    panel->setCanChooseFiles(true);
    panel->setCanCreateDirectories(true);
    const std::string last = base::UserDefaults::standard().stringForKey(kVXLastOpenedDirectoryPreviewKey);
    if (!last.empty())
        panel->setDirectory(last);
    panel->setAccessoryView(m_includeSubfoldersAccessoryView);
    std::weak_ptr<VXSolvaneBatchPreviewViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(shared_from_this());
    auto answer = [weak, panel](int response) {
        auto me = weak.lock();
        if (!me || response != ui::ModalResponse::OK)
            return;
        if (!panel->directory().empty())
            base::UserDefaults::standard().setString(panel->directory(), kVXLastOpenedDirectoryPreviewKey);
        me->addURLsFromUser(panel->urls());
    };
    if (window)
        panel->beginSheetModalForWindow(window, answer);
    else
        answer(panel->runModal());
}

// --- Grid

size_t VXSolvaneBatchPreviewViewController::numberOfItemsInSection(ui::CollectionView&, size_t)
{
    return m_urls.size();
}

ui::CollectionViewItemPtr VXSolvaneBatchPreviewViewController::itemForIndexPath(ui::CollectionView& view,
                                                                               ui::IndexPath path)
{
    auto item = view.makeItemWithIdentifier(kCellIdentifier, path);
    auto cell = std::dynamic_pointer_cast<VXSolvaneBatchPreviewCell>(item);
    if (!cell || path.item >= m_urls.size())
        return item;
    const std::string& url = m_urls[path.item];
    cell->clearPreview();
    cell->setImageURL(url);
    cell->setSelected(m_selectedURLs.count(url) != 0);
    if (auto cached = m_imageCache.find(url); cached != m_imageCache.end()) {
        cell->setImage(cached->second);
        cell->hideSpinner();
    } else {
        cell->showSpinner();
        enqueueThumbnail(url);
    }
    return cell;
}

gfx::Image VXSolvaneBatchPreviewViewController::thumbnailForURL(const std::string& url) const
{
    auto it = m_imageCache.find(url);
    return it == m_imageCache.end() ? gfx::Image() : it->second;
}

void VXSolvaneBatchPreviewViewController::reloadData()
{
    if (!isViewLoaded())
        return;
    m_singleCollectionView->reloadData();
    std::set<ui::IndexPath> selected;
    for (size_t i = 0; i < m_urls.size(); ++i)
        if (m_selectedURLs.count(m_urls[i]))
            selected.insert({ 0, i });
    m_singleCollectionView->selectItemsAtIndexPaths(selected, false);
}

void VXSolvaneBatchPreviewViewController::cellSelected(const base::Notification& notification)
{
    const std::string url = notification.userInfo["url"].asString();
    const bool selected = notification.userInfo["selected"].asBool();
    if (selected)
        m_selectedURLs.insert(url);
    else
        m_selectedURLs.erase(url);
    auto it = std::find(m_urls.begin(), m_urls.end(), url);
    if (it == m_urls.end() || !isViewLoaded())
        return;
    const ui::IndexPath path { 0, static_cast<size_t>(it - m_urls.begin()) };
    std::set<ui::IndexPath> selection = m_singleCollectionView->selectionIndexPaths();
    if (selected)
        selection.insert(path);
    else
        selection.erase(path);
    m_singleCollectionView->selectItemsAtIndexPaths(selection, false);
}

void VXSolvaneBatchPreviewViewController::deleteFromCell(const std::string& url)
{
    auto it = std::find(m_urls.begin(), m_urls.end(), url);
    if (it == m_urls.end())
        return;
    const ui::IndexPath path { 0, static_cast<size_t>(it - m_urls.begin()) };
    if (m_singleCollectionView->selectionIndexPaths().count(path))
        deleteUrls(m_selectedURLs);
    else
        deleteUrls({ url });
}

void VXSolvaneBatchPreviewViewController::deleteUrls(const std::set<std::string>& urls)
{
    const std::set<std::string> removing = urls; // urls may be the selection itself
    for (const auto& url : removing) {
        if (auto op = m_thumbOperations.find(url); op != m_thumbOperations.end()) {
            op->second->cancelled = true;
            m_thumbOperations.erase(op);
        }
        m_selectedURLs.erase(url);
    }
    std::erase_if(m_urls, [&](const std::string& url) { return removing.count(url) != 0; });
    adjustUI();
    reloadData();
}

// --- Thumbnails

void VXSolvaneBatchPreviewViewController::enqueueThumbnail(const std::string& url)
{
    if (m_thumbOperations.count(url))
        return;
    auto operation = std::make_shared<ThumbOperation>();
    operation->url = url;
    m_thumbOperations[url] = operation;
    m_pendingThumbs.push_back(operation);
    startThumbnails();
}

void VXSolvaneBatchPreviewViewController::startThumbnails()
{
    std::weak_ptr<VXSolvaneBatchPreviewViewController> weak
        = std::static_pointer_cast<VXSolvaneBatchPreviewViewController>(shared_from_this());
    while (m_runningThumbs < kMaxConcurrentThumbnails && !m_pendingThumbs.empty()) {
        auto operation = m_pendingThumbs.front();
        m_pendingThumbs.pop_front();
        if (operation->cancelled)
            continue;
        ++m_runningThumbs;
        const uint64_t generation = m_thumbGeneration;
        base::DispatchQueue::global()->async([weak, operation, generation] {
            gfx::Image thumbnail;
            if (!operation->cancelled)
                VXSolvaneBatchProcessingController::thumbnailForPath(operation->url, kCellSize,
                                                                     [&](const gfx::Image& image) { thumbnail = image; });
            base::DispatchQueue::main()->async([weak, operation, generation, thumbnail] {
                if (auto me = weak.lock())
                    me->thumbnailFinished(operation, generation, thumbnail);
            });
        });
    }
}

void VXSolvaneBatchPreviewViewController::thumbnailFinished(const std::shared_ptr<ThumbOperation>& operation,
                                                            uint64_t generation, const gfx::Image& thumbnail)
{
    if (generation != m_thumbGeneration)
        return;
    if (m_runningThumbs > 0)
        --m_runningThumbs;
    if (!operation->cancelled) {
        m_imageCache[operation->url] = thumbnail;
        base::Value::Dictionary info;
        info["url"] = operation->url;
        info["thumb"] = base::Value(std::static_pointer_cast<base::Object>(std::make_shared<VXImage>(thumbnail)));
        base::NotificationCenter::defaultCenter().post(VXBatchImageThumbReady, shared_from_this(),
                                                       base::Value(std::move(info)));
    }
    startThumbnails();
}

void VXSolvaneBatchPreviewViewController::cancelGeneratingThumbs()
{
    if (!m_parsingURLs) {
        m_urls.clear();
        reloadData();
        adjustUI();
    }
    ++m_scanGeneration;
    m_urlParsingQueue.reset();
    ++m_thumbGeneration;
    for (auto& [url, operation] : m_thumbOperations)
        operation->cancelled = true;
    m_thumbOperations.clear();
    m_pendingThumbs.clear();
    m_runningThumbs = 0;
}

// --- Process and close

void VXSolvaneBatchPreviewViewController::processButtonPressed(ui::Control&)
{
    if (completionHandler)
        completionHandler(std::vector<std::string>(m_urls));
}

void VXSolvaneBatchPreviewViewController::closeBatch(ui::Control&)
{
    if (closeBatchHandler)
        closeBatchHandler();
    QWCommon::sendEditImageGAEventBatchProcessed(false);
}

bool VXSolvaneBatchPreviewViewController::handleEscape(const ui::Event& event, bool fromGrid)
{
    const bool escape = event.characters() == "\x1b" || event.keyCode() == 53;
    if (!escape || (event.modifierFlags() & ui::ModifierFlags::DeviceIndependentMask) != 0)
        return false;
    if (!closeBatchHandler)
        return false;
    cancelGeneratingThumbs();
    auto handler = closeBatchHandler;
    handler();
    if (fromGrid)
        QWCommon::sendEditImageGAEventBatchProcessed(false);
    return true;
}

void VXSolvaneBatchPreviewViewController::keyDown(const ui::Event& event)
{
    if (handleEscape(event, false))
        return;
    ui::ViewController::keyDown(event);
}
