// The Share button's popover, the File menu's Export and Share items and the share targets.

#include "Application/UserStories/Topbar/VXTopbarViewController.h"

#include "Application/Document/VXDocument.h"
#include "Application/UserStories/ProgressWindow/VXProgress.h"
#include "Application/UserStories/Topbar/Share/VXPhotoServiceUpload.h"
#include "Application/UserStories/Topbar/Share/VXShareTemporaryFiles.h"
#include "Application/UserStories/Topbar/Share/VXSharingService.h"
#include "Common/QWCommon.h"
#include "Common/VXButton.h"
#include "Common/VXRateWindow.h"
#include "DispatchQueue.h"
#include "Document/DocumentController.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/Alert.h"
#include "Modal/MenuItem.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXImageProcessorProtocol.h"
#include "VXQSuperPopoverController.h"
#include "VXSLocalization.h"
#include "VXShareManager.h"
#include "VXStatistics.h"
#include "VXSuperPopoverController.h"

#include <cctype>

namespace {

std::string localized(const std::string& text) { return VXSLocalization::localizedStringForKey(text); }

std::string withoutExtension(const std::string& name)
{
    auto dot = name.find_last_of('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string lastComponent(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool equalsIgnoringCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string withoutEllipsis(std::string title)
{
    for (auto at = title.find("..."); at != std::string::npos; at = title.find("..."))
        title.erase(at, 3);
    return title;
}

} // namespace

// --- Popover

void VXTopbarViewController::exportToImage(ui::Control& sender)
{
    auto button = dynamic_cast<VXAbstractButton*>(&sender);
    if (m_shareClicksIgnored) {
        if (button)
            button->setPushed(false);
        return;
    }
    if (m_popoverController) {
        auto open = m_popoverController;
        m_popoverController.reset();
        open->closePopover(nullptr);
        if (button)
            button->setPushed(false);
        return;
    }
    auto anchor = std::dynamic_pointer_cast<ui::View>(sender.shared_from_this());
    if (!anchor || !anchor->window())
        return;
    m_shareViewController.reset();
    createShareMenuIfNeeded();
    m_popoverController = createShareSuperPopover();
    if (button)
        button->setPushed(true);
    m_popoverController->presentPopoverFromRect(anchor->bounds(), anchor, VXSuperPopoverArrowDirectionDown, true);
}

std::shared_ptr<VXShareViewController> VXTopbarViewController::shareViewController()
{
    if (m_shareViewController)
        return m_shareViewController;
    m_shareViewController = std::make_shared<VXShareViewController>();
    m_shareViewController->setControllerType(2);
    std::weak_ptr<VXTopbarViewController> weak = self();
    m_shareViewController->setExportToImageCallback([] {
        auto controller = ui::DocumentController::shared();
        auto doc = controller ? std::dynamic_pointer_cast<VXDocument>(controller->currentDocument()) : nullptr;
        if (doc)
            doc->exportDocument(nullptr);
    });
    m_shareViewController->setEventsToSkip(0x420000);
    m_shareViewController->setDelegate(std::static_pointer_cast<VXShareViewControllerDelegate>(self()));
    applyPrepareImageHandlersToShareViewController();
    m_shareViewController->setCompletion([weak](const std::string& target, bool ok) {
        if (auto me = weak.lock())
            me->shareCompleted(target, ok);
    });
    return m_shareViewController;
}

void VXTopbarViewController::applyPrepareImageHandlersToShareViewController()
{
    auto model = mainModel();
    const base::Value properties = model ? model->imageProperties() : base::Value();
    const std::string name = imageName();
    m_shareViewController->setPrepareImagesHandler(
        shareAsyncPrepareImagesHandlerForImageType(gfx::ImageType::TIFF, name, properties));
    m_shareViewController->setPrepareImagesHandler(
        shareAsyncPrepareImagesHandlerForImageType(gfx::ImageType::JPEG, name, properties),
        { VXSharingService::NameComposeEmail, VXSharingService::NamePortalComposeEmail });
}

std::shared_ptr<VXSuperPopoverController> VXTopbarViewController::createShareSuperPopover()
{
    auto window = m_shareButton ? m_shareButton->window() : nullptr;
    auto popover = std::make_shared<VXQSuperPopoverController>(shareViewController(), window);
    QWCommon::setupPopoverController(popover);
    popover->setPopoverOffsetsFromPositionView({ 5, 4, 8, 4 });
    std::weak_ptr<VXTopbarViewController> weak = self();
    std::weak_ptr<VXSuperPopoverController> weakPopover = popover;
    popover->setCloseCallback([weak, weakPopover] {
        auto me = weak.lock();
        if (!me || !me->m_shareButton)
            return;
        me->m_shareButton->setPushed(false);
        me->m_shareClicksIgnored = true;
        // A click on Share in the moment after the popover closed is ignored.
        base::DispatchQueue::main()->after(0.2, [weak, weakPopover] {
            auto me = weak.lock();
            if (!me)
                return;
            me->m_shareClicksIgnored = false;
            if (me->m_popoverController && me->m_popoverController == weakPopover.lock())
                me->m_popoverController.reset();
        });
    });
    return popover;
}

void VXTopbarViewController::shareViewControllerDidSelectItem(VXShareViewController&)
{
    if (m_popoverController) {
        auto open = m_popoverController;
        open->closePopover(nullptr);
    }
    if (m_shareButton)
        m_shareButton->setPushed(false);
}

// --- Preparing the files

std::string VXTopbarViewController::imageName() const
{
    auto model = mainModel();
    return model ? withoutExtension(lastComponent(model->originalImagePath())) : std::string();
}

VXShareViewController::PrepareHandler VXTopbarViewController::shareAsyncPrepareImagesHandlerForImageType(
    const std::string& type, const std::string& name, const base::Value& properties)
{
    std::weak_ptr<VXTopbarViewController> weak = self();
    return [weak, type, name, properties](VXShareViewController::PrepareCompletion completion) {
        auto me = weak.lock();
        auto doc = me ? std::dynamic_pointer_cast<VXDocument>(me->mainModel()) : nullptr;
        auto processor = doc ? doc->imageProcessor() : nullptr;
        if (!processor)
            return;
        std::weak_ptr<VXDocument> weakDoc = doc;
        doc->generateImageForExport(
            [weakDoc, type, name, properties, completion](const gfx::Image& image) {
                auto doc = weakDoc.lock();
                if (!doc)
                    return;
                const std::string extension = equalsIgnoringCase(type, gfx::ImageType::TIFF) ? "tiff" : "jpeg";
                const std::string path = VXShareTemporaryFiles::makePath(name, extension);
                if (path.empty()) {
                    doc->saveImage(gfx::Image(), path, type, properties); // tells the user
                    return;
                }
                if (!doc->saveImage(image, path, type, properties)) {
                    VXShareTemporaryFiles::remove(path);
                    return;
                }
                VXRateWindow::runWindowIfNeeded();
                if (completion)
                    completion({ path });
            },
            processor->imageSize(), 0, 16);
    };
}

void VXTopbarViewController::shareCompleted(const std::string& target, bool succeeded)
{
    if (!succeeded)
        return;
    std::string title = VXSharingService::titleForServiceName(target);
    if (title.empty())
        title = VXShareManager::titleForSharingObject(target);
    if (!title.empty())
        QWCommon::sendEditImageGAEventExportWithLabel("Share to " + title);
}

// --- The File menu's Export and Share items

ui::MenuPtr VXTopbarViewController::fileMenu() const
{
    auto mainMenu = ui::Menu::mainMenu();
    auto fileItem = mainMenu ? mainMenu->itemWithTag(kFileMenuTag) : nullptr;
    return fileItem ? fileItem->submenu() : nullptr;
}

bool VXTopbarViewController::canExport() const
{
    if (!m_appState)
        return false;
    if (VXProgress::isProgressActive(m_appState->currentWindow()))
        return false;
    return isCurrentMode({ int32_t(kVXModeMain), int32_t(kVXModeBrush) });
}

void VXTopbarViewController::createShareMenuIfNeeded()
{
    std::weak_ptr<VXTopbarViewController> weak = self();
    VXShareManager::addSharingWithIdentifier("SmugMug", "SmugMug", "share_smugmug_icon", "share_smugmug",
                                             [weak](const std::vector<std::string>& items) {
                                                 if (auto me = weak.lock())
                                                     me->shareToPhotoService("SmugMug", items);
                                                 else
                                                     for (const auto& p : items)
                                                         VXShareTemporaryFiles::remove(p);
                                             });
    VXShareManager::addSharingWithIdentifier("500px", "500px", "500px_logo", "share_500px",
                                             [weak](const std::vector<std::string>& items) {
                                                 if (auto me = weak.lock())
                                                     me->shareToPhotoService("500px", items);
                                                 else
                                                     for (const auto& p : items)
                                                         VXShareTemporaryFiles::remove(p);
                                             });
    auto menu = fileMenu();
    if (!menu)
        return;
    if (!menu->delegate()) {
        auto controller = ui::DocumentController::shared();
        if (auto delegate = controller ? std::dynamic_pointer_cast<ui::MenuDelegate>(controller->currentDocument()) : nullptr)
            menu->setDelegate(delegate);
    }
    auto viewController = shareViewController();
    if (auto existingExport = menu->itemWithTag(kExportItemTag); existingExport && menu->itemWithTag(kShareItemTag)) {
        m_exportItem = existingExport;
        // The window whose top bar made the item may be gone: this one answers it now.
        m_exportItem->setTarget(std::static_pointer_cast<VXViewController>(self()));
        m_shareItem = menu->itemWithTag(kShareItemTag);
    } else {
        if (existingExport)
            menu->removeItem(existingExport);
        // Export runs the document's export; Share offers every target in a submenu. Export
        // shows no key: Ctrl+E chooses the Erase tool.
        m_exportItem = ui::MenuItem::create(withoutEllipsis(localized("Export...")), "export:");
        m_exportItem->setTag(kExportItemTag);
        m_exportItem->setTarget(std::static_pointer_cast<VXViewController>(self()));
        m_shareItem = ui::MenuItem::create(withoutEllipsis(localized("Share")));
        m_shareItem->setTag(kShareItemTag);
        const long anchor = menu->indexOfItemWithTag(kShareAnchorItemTag);
        const long count = long(menu->numberOfItems());
        long exportAt = anchor >= 0 ? std::min(anchor + 2, count) : count;
        menu->insertItem(m_exportItem, size_t(exportAt));
        menu->insertItem(m_shareItem, size_t(exportAt + 1));
    }
    // The Share submenu lists the targets the share view offers.
    auto submenu = ui::Menu::create(localized("Share"));
    for (const auto& target : viewController->targets()) {
        auto item = ui::MenuItem::create(viewController->titleForTarget(target));
        std::weak_ptr<VXShareViewController> weakView = viewController;
        item->onAction = [weakView, target](ui::MenuItem&) {
            if (auto view = weakView.lock())
                view->selectTarget(target);
        };
        submenu->addItem(item);
    }
    submenu->setDelegate(std::static_pointer_cast<ui::MenuDelegate>(self()));
    m_shareItem->setSubmenu(submenu);
}

bool VXTopbarViewController::respondsToMenuAction(const std::string& action) const
{
    return action == "export:";
}

bool VXTopbarViewController::validateMenuItem(const ui::MenuItem& item)
{
    return item.action() == "export:" && canExport();
}

void VXTopbarViewController::performMenuAction(const std::string& action, ui::MenuItem&)
{
    if (action != "export:")
        return;
    if (auto doc = std::dynamic_pointer_cast<VXDocument>(mainModel()))
        doc->exportDocument(nullptr);
}

void VXTopbarViewController::validateShareExportMenuItems()
{
    auto menu = fileMenu();
    if (!menu)
        return;
    for (auto tag : { kExportItemTag, kShareItemTag }) {
        long index = menu->indexOfItemWithTag(tag);
        if (index >= 0)
            menu->removeItemAtIndex(size_t(index));
    }
    m_shareViewController.reset();
    createShareMenuIfNeeded();
    const bool enabled = canExport();
    if (m_exportItem)
        m_exportItem->setEnabled(enabled);
    if (m_shareItem)
        m_shareItem->setEnabled(enabled);
}

void VXTopbarViewController::menuNeedsUpdate(ui::Menu& menu)
{
    // "Mail" shows only where a mail program can be reached.
    if (auto mail = menu.itemWithTitle(VXSharingService::titleForServiceName(VXSharingService::NameComposeEmail)))
        mail->setHidden(!VXSharingService::isMailAvailable());
}

// --- Photo services

base::Value VXTopbarViewController::photoDetailsFromProperties(const base::Value& properties)
{
    base::Value details = base::Value::Dictionary();
    const base::Value& tiff = properties["{TIFF}"];
    if (tiff["Make"].isString() && tiff["Model"].isString())
        details.set("camera", tiff["Make"].asString() + " " + tiff["Model"].asString());
    for (const char* dictionary : { "{ExifAux}", "{Exif}" })
        if (properties[dictionary]["LensModel"].isString() && !details["lens"].isString())
            details.set("lens", properties[dictionary]["LensModel"].asString());
    const base::Value& gps = properties["{GPS}"];
    if (gps["Latitude"].isNumber())
        details.set("latitude", gps["Latitude"].asDouble());
    if (gps["Longitude"].isNumber())
        details.set("longitude", gps["Longitude"].asDouble());
    return details;
}

void VXTopbarViewController::shareToPhotoService(const std::string& identifier, const std::vector<std::string>& items)
{
    auto release = [items] {
        for (const auto& path : items)
            VXShareTemporaryFiles::remove(path);
    };
    // The first item must be a readable image file.
    auto source = items.empty() ? nullptr : gfx::ImageSource::createWithFile(items.front());
    if (!source || source->status() != gfx::ImageSourceStatus::Complete) {
        VXLogWarning("the prepared share item is not a readable image");
        release();
        return;
    }
    const auto& service = identifier == "SmugMug" ? VXPhotoServiceUpload::smugMug() : VXPhotoServiceUpload::fiveHundredPx();
    auto model = mainModel();
    auto doc = std::dynamic_pointer_cast<VXDocument>(model);
    // The picture's own name (the host's name for it in plug-in mode), without extension.
    std::string name = model ? withoutExtension(model->originalImageName()) : std::string();
    if (name.empty())
        name = imageName();
    const base::Value details = identifier == "500px" && model ? photoDetailsFromProperties(model->imageProperties())
                                                               : base::Value::Dictionary();
    auto window = m_appState ? m_appState->currentWindow() : nullptr;
    std::string why;
    auto request = VXPhotoServiceUpload::requestForService(service, items.front(), name, details, &why);
    if (!request) {
        VXLogWarning(why);
        release();
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::stringWithFormat(localized("The image could not be shared to %@."),
                                                                { service.identifier }));
        alert->setInformativeText(localized("The service is not set up in the settings."));
        alert->addButtonWithTitle(localized("OK"));
        alert->runModal();
        return;
    }
    VXProgress::beginProgressForWindow(window, localized("Uploading..."));
    std::weak_ptr<ui::Window> weakWindow = window;
    const int statistics = service.statisticsTarget;
    const std::string title = service.identifier;
    VXPhotoServiceUpload::upload(*request, [release, weakWindow, statistics, title](const VXPhotoServiceUpload::Result& r) {
        release();
        auto window = weakWindow.lock();
        VXProgress::endProgressForWindow(window);
        if (r.succeeded) {
            VXStatistics::shareTo(statistics);
            return;
        }
        auto alert = std::make_shared<ui::Alert>();
        alert->setMessageText(VXSLocalization::stringWithFormat(localized("The image could not be shared to %@."), { title }));
        alert->setInformativeText(r.message);
        alert->addButtonWithTitle(localized("OK"));
        if (window)
            alert->beginSheetModalForWindow(window, nullptr);
        else
            alert->runModal();
    });
}
