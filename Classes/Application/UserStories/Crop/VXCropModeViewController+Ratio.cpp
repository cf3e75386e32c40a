// The crop panel's ratios: the ratio types and their titles, the ratio menu on the Ratio
// button, the custom ratio window and the list of custom ratios kept in the container.

#include "Application/UserStories/Crop/VXCropModeViewController.h"

#include "Application/UserStories/Crop/VXCropCustomRatioWindow.h"
#include "Application/UserStories/Crop/VXCropRatioFormatter.h"
#include "Application/UserStories/Crop/VXCropRatioMenuItem.h"
#include "Common/QWCommon.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "Service/Settings/VXCropModeSettings.h"

#include "FileManager.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "PropertyList.h"
#include "QRRect.h"
#include "VXAbstractButton.h"
#include "VXNCropDescription.h"
#include "VXQSuperMenu.h"
#include "VXSFileManager.h"
#include "VXSLocalization.h"
#include "VXSuperMenuItemSettings.h"
#include "VXSuperMenuSettings.h"
#include "Window.h"

#include <cmath>
#include <filesystem>

namespace {

const char* const kCustomRatiosFileName = "customCropRatios.plist";

struct RatioType {
    unsigned type;
    const char* menuTitle;
    const char* imageName;
    const gfx::Size* ratio;
    const char* buttonTitle;
};

const RatioType kRatioTypes[] = {
    { 1, "1:1 (Square)", "1x1", &VXAspectRatio1x1, "1:1 (Square)" },
    { 2, "2:3", "2x3", &VXAspectRatio2x3, "2:3" },
    { 3, "3:2", "3x2", &VXAspectRatio3x2, "3:2" },
    { 4, "3:4", "3x4", &VXAspectRatio3x4, "3:4" },
    { 5, "4:3", "4x3", &VXAspectRatio4x3, "4:3" },
    { 6, "4:5", "4x5", &VXAspectRatio4x5, "4:5" },
    { 7, "5:4", "5x4", &VXAspectRatio5x4, "5:4" },
    { 8, "5:7", "5x7", &VXAspectRatio5x7, "5:7" },
    { 9, "7:5", "7x5", &VXAspectRatio7x5, "7:5" },
    { 10, "8.5:11", "8x11", &VXAspectRatio8x11, "8.5:11" },
    { 11, "11:8.5", "11x8", &VXAspectRatio11x8, "11:8.5" },
    { 12, "9:16", "9x16", &VXAspectRatio9x16, "9:16" },
    { 13, "16:9", "16x9", &VXAspectRatio16x9, "16:9" },
    { 14, "10:16", "10x16", &VXAspectRatio10x16, "10:16" },
    { 15, "16:10", "16x10", &VXAspectRatio16x10, "16:10" },
    { 16, "Free", "", &VXAspectRatioFreeform, "Free" },
    { 17, "Original", "original", &VXAspectRatioOriginal, "Original" },
    { 18, "Transposed", "transposed", &VXAspectRatioTransposed, "Transposed" },
    { 19, "Facebook Cover", "facebook_cover", &VXAspectRatioFacebookCover, "Cover" },
    { 20, "Facebook Feed", "facebook_feed", &VXAspectRatioFacebookFeed, "Feed" },
};

const RatioType* ratioType(unsigned type)
{
    for (const auto& r : kRatioTypes)
        if (r.type == type)
            return &r;
    return nullptr;
}

bool equals(gfx::Size a, gfx::Size b)
{
    return VXNCropDescription::cropRatioIsEqualToRatio(a, b, true);
}

bool plainEquals(gfx::Size a, gfx::Size b)
{
    return VXNCropDescription::cropRatioIsEqualToRatio(a, b);
}

} // namespace

// --- Types and titles

gfx::Size VXCropModeViewController::aspectRatioForButtonType(unsigned type)
{
    if (const RatioType* r = ratioType(type))
        return *r->ratio;
    if (type >= kCustomRatioFirstType && type <= kCustomRatioLastType) {
        const auto& list = customRatios();
        size_t index = type - kCustomRatioFirstType;
        if (index < list.size())
            return customRatioFromString(list[index]);
    }
    if (type <= kCustomRatioLastType)
        VXLogError("There is no aspect ratio for button type value = ", type);
    return {};
}

std::string VXCropModeViewController::customRatioTitle(gfx::Size ratio)
{
    return VXCropRatioFormatter::stringForNumber(ratio.width) + ":" + VXCropRatioFormatter::stringForNumber(ratio.height);
}

gfx::Size VXCropModeViewController::customRatioFromString(const std::string& text)
{
    auto size = gfx::Size::fromString(text);
    if (!size || !std::isfinite(size->width) || !std::isfinite(size->height))
        return {};
    return *size;
}

std::string VXCropModeViewController::ratioButtonTitleForAspectRatio(gfx::Size ratio)
{
    std::string title = "Custom";
    if (plainEquals(ratio, VXAspectRatioOriginal))
        title = "Original";
    if (plainEquals(ratio, VXAspectRatioTransposed))
        title = "Transposed";
    else if (plainEquals(ratio, VXAspectRatioFreeform))
        title = "Free";
    else if (plainEquals(ratio, VXAspectRatio1x1))
        title = "1:1 (Square)";
    else {
        static const unsigned order[] = { 3, 2, 5, 4, 6, 7, 8, 9, 10, 11, 13, 12, 15, 14, 19, 20 };
        for (unsigned type : order) {
            const RatioType* r = ratioType(type);
            if (equals(ratio, *r->ratio)) {
                title = r->buttonTitle;
                break;
            }
        }
    }
    for (const auto& entry : customRatios()) {
        gfx::Size custom = customRatioFromString(entry);
        if (equals(ratio, custom))
            title = customRatioTitle(custom);
    }
    return title;
}

bool VXCropModeViewController::isFacebookAspectRatio(gfx::Size ratio)
{
    return equals(ratio, VXAspectRatioFacebookCover) || equals(ratio, VXAspectRatioFacebookFeed);
}

void VXCropModeViewController::configureRatioButtonWithRatio(gfx::Size ratio)
{
    auto button = btnRatio.lock();
    if (!button)
        return;
    button->setTitle(ratioButtonTitleForAspectRatio(ratio));
    ui::Point offset = button->titleTextOffset();
    if (isFacebookAspectRatio(ratio)) {
        button->setImage(gfx::Image::named("crop_fb"));
        button->setPushedImage(gfx::Image::named("crop_fb_on"));
        offset.x = 8;
    } else {
        button->setImage({});
        button->setPushedImage({});
        offset.x = 2;
    }
    button->setTitleTextOffset(offset);
}

// --- The menu

std::shared_ptr<VXQSuperMenu> VXCropModeViewController::cropRatioMenu()
{
    if (m_cropRatioMenu)
        return m_cropRatioMenu;
    auto menu = std::make_shared<VXQSuperMenu>();
    auto settings = QWCommon::popoverWithDarkStyleSettings();
    auto items = VXSuperMenuItemSettings::defaultSettings();
    items->selectionColor = gfx::Color::fromCalibratedRGBA(87.0 / 255, 127.0 / 255, 181.0 / 255, 1);
    items->offStateColor = gfx::Color::white(154.0 / 255);
    items->highlightStateColor = gfx::Color::white(1);
    items->separatorHeight = 6;
    items->separatorLineWidth = 2;
    items->separatorColor = gfx::Color::white(1, 0.05);
    settings->menuItemSettings = items;
    menu->setSettings(settings);

    std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
    auto choose = [weak](ui::MenuItem& item) {
        if (auto panel = weak.lock())
            panel->cropRatioMenuItemSelected(item);
    };
    auto add = [&](unsigned type) {
        const RatioType* r = ratioType(type);
        menu->addItem(VXCropRatioMenuItem::create(VXSLocalization::localizedStringForKey(r->menuTitle), r->imageName, type, choose));
    };
    auto separator = [&] { menu->addItem(VXSuperMenuItem::separatorItem()); };
    add(16);
    separator();
    for (unsigned type : { 17, 18 })
        add(type);
    separator();
    for (unsigned type : { 15, 13, 11, 9, 7, 5, 3 })
        add(type);
    separator();
    add(1);
    separator();
    for (unsigned type : { 2, 4, 6, 8, 10, 12, 14 })
        add(type);
    separator();
    for (unsigned type : { 19, 20 })
        add(type);
    separator();
    menu->addItem(VXCropRatioMenuItem::create(VXSLocalization::localizedStringForKey("Enter Custom..."), "", kEnterCustomType,
                                              [weak](ui::MenuItem&) {
                                                  if (auto panel = weak.lock())
                                                      panel->enterCustomAspectRatioPressed();
                                              }));
    std::weak_ptr<VXAbstractButton> button = btnRatio;
    menu->setCloseCallback([button] {
        if (auto b = button.lock())
            b->setPushed(false);
    });
    m_cropRatioMenu = menu;
    return menu;
}

void VXCropModeViewController::updateCropRatioMenu()
{
    m_cropRatioMenu = nullptr;
    const auto& list = customRatios();
    if (list.empty())
        return;
    auto menu = cropRatioMenu();
    menu->addItem(VXSuperMenuItem::separatorItem());
    std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
    // Only the entries the types 23 to 27 can name.
    for (size_t i = 0; i < list.size() && i <= kCustomRatioLastType - kCustomRatioFirstType; ++i) {
        menu->addItem(VXCropRatioMenuItem::create(customRatioTitle(customRatioFromString(list[i])), "",
                                                  kCustomRatioFirstType + int64_t(i), [weak](ui::MenuItem& item) {
                                                      if (auto panel = weak.lock())
                                                          panel->cropRatioMenuItemSelected(item);
                                                  }));
    }
}

void VXCropModeViewController::validateMenuSelection()
{
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    gfx::Size current = crop ? crop->aspectRatio() : VXAspectRatioFreeform;
    for (const auto& item : cropRatioMenu()->itemArray()) {
        unsigned type = unsigned(item->tag());
        // Separators and "Enter Custom..." name no ratio.
        auto styled = std::dynamic_pointer_cast<VXSuperMenuItem>(item);
        bool separator = item->isSeparatorItem() || (styled && styled->isSeparator());
        bool on = type != kEnterCustomType && !separator && equals(current, aspectRatioForButtonType(type));
        item->setState(on ? ui::ControlState::On : ui::ControlState::Off);
    }
}

void VXCropModeViewController::btnRatioPressed(ui::Control& sender)
{
    validateMenuSelection();
    auto button = btnRatio.lock();
    ui::ViewPtr anchor = button ? std::static_pointer_cast<ui::View>(button) : nullptr;
    if (!anchor)
        anchor = std::dynamic_pointer_cast<ui::View>(sender.shared_from_this());
    if (anchor)
        cropRatioMenu()->show(anchor);
}

void VXCropModeViewController::cropRatioMenuItemSelected(ui::MenuItem& item)
{
    unsigned type = unsigned(item.tag());
    if (auto lock = lockButton.lock())
        lock->setPushed(type != 16);
    if (m_cropRatioMenu)
        m_cropRatioMenu->hideAll();
    applyAspectRatio(aspectRatioForButtonType(type));
}

void VXCropModeViewController::applyAspectRatio(gfx::Size ratio)
{
    auto s = settings();
    auto crop = s ? s->cropDescription() : nullptr;
    if (!crop)
        return;
    crop->setAspectRatio(ratio);
    if (auto button = btnRatio.lock())
        button->setPushed(false);
    update();
    // The frame on the canvas takes the ratio at once.
    postParamDidChange({});
}

// --- Custom ratios

void VXCropModeViewController::enterCustomAspectRatioPressed()
{
    auto root = view();
    std::weak_ptr<VXCropModeViewController> weak = self<VXCropModeViewController>();
    m_cropRatioWindow = VXCropCustomRatioWindow::create(root ? root->window() : nullptr, [weak](gfx::Size ratio) {
        auto panel = weak.lock();
        if (!panel)
            return true;
        panel->customRatioEntered(ratio);
        return true;
    });
    if (auto w = m_cropRatioWindow->window())
        ui::ModalSession::runModalForWindow(w);
}

void VXCropModeViewController::customRatioEntered(gfx::Size ratio)
{
    if (ratioButtonTitleForAspectRatio(ratio) == "Custom") {
        std::vector<std::string> list = customRatios();
        list.insert(list.begin(), ratio.toString());
        setCustomRatios(list);
        updateCropRatioMenu();
    }
    if (auto lock = lockButton.lock())
        lock->setPushed(false);
    applyAspectRatio(ratio);
}

const std::vector<std::string>& VXCropModeViewController::customRatios()
{
    if (!m_customRatios)
        m_customRatios = readCustomRatios();
    return *m_customRatios;
}

void VXCropModeViewController::setCustomRatios(const std::vector<std::string>& list)
{
    std::vector<std::string> kept(list.begin(), list.begin() + std::min<size_t>(list.size(), kMaximumCustomRatios));
    m_customRatios = kept;
    std::string path = customRatiosPlistPath();
    if (path.empty())
        return;
    base::Value::Array array;
    for (const auto& entry : kept)
        array.push_back(base::Value(entry));
    std::string error;
    // A failed write is not reported: the list still holds for this panel.
    if (!base::PropertyList::writeFile(base::Value(std::move(array)), path, base::PropertyList::Format::XML, &error))
        VXLogError(error);
}

std::string VXCropModeViewController::customRatiosPlistPath()
{
    std::string container = VXSFileManager::containerDirectory();
    if (container.empty())
        return {};
    return (std::filesystem::path(container) / kCustomRatiosFileName).string();
}

std::vector<std::string> VXCropModeViewController::readCustomRatios()
{
    std::vector<std::string> list;
    std::string path = customRatiosPlistPath();
    if (path.empty() || !base::FileManager::fileExists(path))
        return list;
    auto value = base::PropertyList::fromFile(path);
    // Anything but an array of texts is no list at all.
    if (!value || !value->isArray())
        return list;
    for (size_t i = 0; i < value->count(); ++i) {
        const base::Value& entry = value->at(i);
        if (!entry.isString())
            return {};
        list.push_back(entry.asString());
    }
    return list;
}
