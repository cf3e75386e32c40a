#include "Application/UserStories/Topbar/Share/VXShareViewController.h"

#include "Application/UserStories/Topbar/Share/VXPhotoServiceUpload.h"
#include "Application/UserStories/Topbar/Share/VXShareTemporaryFiles.h"
#include "Application/UserStories/Topbar/Share/VXSharingService.h"
#include "Common/VXButton.h"
#include "Modal/Alert.h"
#include "VXSLocalization.h"
#include "VXShareManager.h"

namespace {

constexpr double kWidth = 220;
constexpr double kRowHeight = 30;
constexpr double kGap = 6;

bool isDesktopService(const std::string& target)
{
    return target == VXSharingService::NameComposeEmail || target == VXSharingService::NamePortalComposeEmail;
}

} // namespace

VXShareViewController::VXShareViewController() = default;

void VXShareViewController::setPrepareImagesHandler(PrepareHandler handler, const std::vector<std::string>& serviceNames)
{
    for (const auto& name : serviceNames)
        m_prepareForService[name] = handler;
}

std::vector<std::string> VXShareViewController::targets() const
{
    std::vector<std::string> list = VXSharingService::availableServiceNames();
    // A photo service is offered only once its upload address and key are set.
    for (const auto& sharing : VXShareManager::sharings()) {
        const VXPhotoServiceUpload::Service* service = nullptr;
        if (sharing.identifier == VXPhotoServiceUpload::smugMug().identifier)
            service = &VXPhotoServiceUpload::smugMug();
        else if (sharing.identifier == VXPhotoServiceUpload::fiveHundredPx().identifier)
            service = &VXPhotoServiceUpload::fiveHundredPx();
        if (service && !VXPhotoServiceUpload::isConfigured(*service))
            continue;
        list.push_back(sharing.identifier);
    }
    return list;
}

std::string VXShareViewController::titleForTarget(const std::string& target) const
{
    if (isDesktopService(target))
        return VXSharingService::titleForServiceName(target);
    return VXShareManager::titleForSharingObject(target);
}

std::shared_ptr<VXButton> VXShareViewController::buttonForTarget(const std::string& target) const
{
    auto it = m_buttons.find(target);
    return it == m_buttons.end() ? nullptr : it->second;
}

void VXShareViewController::loadView()
{
    m_targets = targets();
    const size_t rows = m_targets.size() + 1;
    const double height = kGap + rows * (kRowHeight + kGap);
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, kWidth, height });
    std::weak_ptr<VXShareViewController> weak =
        std::static_pointer_cast<VXShareViewController>(shared_from_this());
    double y = height - kGap - kRowHeight;
    m_exportButton = std::make_shared<VXButton>(ui::Rect { kGap, y, kWidth - 2 * kGap, kRowHeight },
                                                VXSLocalization::localizedStringForKey("Export..."));
    m_exportButton->onAction = [weak](ui::Control&) {
        if (auto me = weak.lock())
            me->exportToImage();
    };
    root->addSubview(m_exportButton);
    for (const auto& target : m_targets) {
        y -= kRowHeight + kGap;
        auto button = std::make_shared<VXButton>(ui::Rect { kGap, y, kWidth - 2 * kGap, kRowHeight }, titleForTarget(target));
        button->onAction = [weak, target](ui::Control&) {
            if (auto me = weak.lock())
                me->selectTarget(target);
        };
        m_buttons[target] = button;
        root->addSubview(button);
    }
    setView(root);
}

void VXShareViewController::exportToImage()
{
    if (auto d = m_delegate.lock())
        d->shareViewControllerDidSelectItem(*this);
    if (m_exportCallback)
        m_exportCallback();
}

VXShareViewController::PrepareHandler VXShareViewController::prepareHandlerForTarget(const std::string& target) const
{
    auto it = m_prepareForService.find(target);
    return it != m_prepareForService.end() ? it->second : m_prepare;
}

void VXShareViewController::selectTarget(const std::string& target)
{
    auto keep = shared_from_this();
    if (auto d = m_delegate.lock())
        d->shareViewControllerDidSelectItem(*this);
    PrepareHandler prepare = prepareHandlerForTarget(target);
    if (!prepare)
        return;
    Completion completion = m_completion;
    const std::string subject = titleForTarget(target);
    prepare([target, completion](const std::vector<std::string>& paths) {
        shareFiles(target, std::string(), paths, completion);
    });
}

void VXShareViewController::shareFiles(const std::string& target, const std::string& subject,
                                       const std::vector<std::string>& paths, const Completion& completion)
{
    if (isDesktopService(target)) {
        std::string name = subject;
        if (name.empty() && !paths.empty()) {
            name = paths.front().substr(paths.front().find_last_of('/') + 1);
        }
        VXSharingService::perform(target, name, paths, [paths, target, completion](bool ok, const std::string& why) {
            // The mail program reads the attachment after the hand-over has returned: the
            // file stays until the application ends (or a day has passed).
            for (const auto& path : paths) {
                if (ok)
                    VXShareTemporaryFiles::keepForLaterReaders(path);
                else
                    VXShareTemporaryFiles::remove(path);
            }
            if (!ok) {
                auto alert = std::make_shared<ui::Alert>();
                alert->setMessageText(VXSLocalization::localizedStringForKey("The image could not be shared."));
                alert->setInformativeText(why);
                alert->addButtonWithTitle(VXSLocalization::localizedStringForKey("OK"));
                alert->runModal();
            }
            if (completion)
                completion(target, ok);
        });
        return;
    }
    // A registered photo service: its handler owns the files until its upload has ended.
    if (!VXShareManager::shareItems(target, paths)) {
        for (const auto& path : paths)
            VXShareTemporaryFiles::remove(path);
        return;
    }
    if (completion)
        completion(target, true);
}
