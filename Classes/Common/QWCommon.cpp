#include "QWCommon.h"

#include "Bundle.h"
#include "VXAccessibility.h"
#include "FileManager.h"
#include "ImageIO/ImageSource.h"
#include "ImageIO/ImageType.h"
#include "Log.h"
#include "Modal/ModalSession.h"
#include "Modal/OpenPanel.h"
#include "Task.h"
#include "UserDefaults.h"
#include "VXAbstractButton.h"
#include "VXQSuperPopoverController.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"
#include "VXSingleSliderPopoverController.h"
#include "VXSuperMenu.h"
#include "VXSuperMenuItem.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <cctype>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::function<std::vector<std::string>()>& imageTypeExtensionsProvider()
{
    static std::function<std::vector<std::string>()> provider;
    return provider;
}

std::function<void(const std::string&)>& linkOpener()
{
    static std::function<void(const std::string&)> opener;
    return opener;
}

gfx::Color calibratedGrey(double white, double alpha)
{
    return gfx::Color::fromCalibratedRGBA(white, white, white, alpha);
}

gfx::Color calibrated255(int r, int g, int b)
{
    return gfx::Color::fromCalibratedRGBA(r / 255.0, g / 255.0, b / 255.0, 1);
}

} // namespace

// --- The shared alert

std::string QWCommon::messageTextForAlertType(unsigned type)
{
    if (type == kVXAlertTypeImageTooSmall)
        return VXSLocalization::localizedStringForKey("Incorrect image size");
    return {};
}

std::string QWCommon::informativeTextForAlertType(unsigned type)
{
    if (type == kVXAlertTypeImageTooSmall)
        return VXSLocalization::localizedStringForKey("The minimum image size is 50x50 pixels.");
    return {};
}

// --- Popover and menu styles

std::shared_ptr<VXSuperMenuSettings> QWCommon::popoverWithDarkStyleSettings()
{
    auto settings = VXSuperMenuSettings::defaultSettings();
    settings->cornerRadius = 4;
    settings->arrowSize = { 20, 7 };
    settings->borderColor = calibratedGrey(0.23529411764705882, 1);
    settings->borderWidth = 1;
    settings->color = ::reduceTransparency() ? calibratedGrey(0.09019607843137255, 0.7)
                                           : calibratedGrey(0.2235294117647059, 1);
    settings->shadowSettings = { 0, -3, 6 };
    settings->blurBackground = true;
    settings->contentEdgeInsets = { 0, 0, 0, 0 };
    return settings;
}

void QWCommon::setupPopoverController(const std::shared_ptr<VXSuperPopoverController>& controller)
{
    if (!controller)
        return;
    auto style = popoverWithDarkStyleSettings();
    controller->setArrowSize(style->arrowSize);
    controller->setCornerRadius(style->cornerRadius);
    controller->setBorderColor(style->borderColor);
    controller->setBorderWidth(style->borderWidth);
    controller->setColor(style->color);
    controller->setShadowSettings(style->shadowSettings);
    controller->setBlurBackground(style->blurBackground);
    controller->setContentEdgeInsets(style->contentEdgeInsets);
    controller->setPopoverOffsetsFromPositionView(style->popoverOffsetsFromPositionView);
    controller->setPopoverOffset(style->popoverOffset);
}

void QWCommon::setupMenuWithBrightStyle(const std::shared_ptr<VXSuperMenu>& menu)
{
    if (!menu)
        return;
    auto settings = VXSuperMenuSettings::defaultSettings();
    settings->cornerRadius = 4;
    settings->arrowSize = { 20, 7 };
    settings->color = calibratedGrey(0.8666666666666667, 1);
    settings->borderColor = gfx::Color::clear();
    settings->borderWidth = 0;
    settings->shadowSettings = { 0, -3, 6 };
    settings->blurBackground = false;
    settings->contentEdgeInsets = { 0, 0, 0, 0 };
    settings->topMargin = 4;
    settings->bottomMargin = 4;
    settings->menuItemSettings = menuItemSettingsWithBrightStyle();
    menu->setSettings(settings);
}

void QWCommon::setupMenuItemWithBrightStyle(const std::shared_ptr<VXSuperMenuItem>& item)
{
    if (item)
        item->setSettings(menuItemSettingsWithBrightStyle());
}

std::shared_ptr<VXSuperMenuItemSettings> QWCommon::menuItemSettingsWithBrightStyle()
{
    auto settings = VXSuperMenuItemSettings::defaultSettings();
    settings->onStateColor = calibrated255(226, 111, 0);
    settings->offStateColor = calibrated255(28, 28, 28);
    settings->highlightStateColor = calibrated255(225, 225, 225);
    settings->selectionColor = calibrated255(89, 129, 182);
    settings->disabledStateAlpha = 0.6;
    settings->separatorColor = calibrated255(195, 195, 195);
    settings->separatorLineWidth = 2;
    settings->leftMargin = 21;
    settings->rightMargin = 33;
    settings->separatorHeight = 4;
    return settings;
}

// --- The single-slider popover

std::shared_ptr<VXSingleSliderPopoverController> QWCommon::createAndPresentSingleSliderPopover(
    const ui::ViewPtr& sender, VXValueRange values, double initialValue, bool arrowCursorEnabled, double width,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock)
{
    if (!sender) {
        VXLogWarning("no view to show the slider popover from");
        return nullptr;
    }

    auto slider = std::make_shared<VXSingleSliderPopoverController>();
    slider->setMinValue(static_cast<double>(values.minimum));
    slider->setMaxValue(static_cast<double>(values.maximum));
    slider->setDefaultValue(static_cast<double>(values.defaultValue));
    slider->setFillFromValue(static_cast<double>(values.minimum));
    slider->setInitialValue(initialValue);
    slider->setValueDidChangeBlock(std::move(valueDidChangeBlock));
    slider->setWidth(width);

    auto popover = std::make_shared<VXQSuperPopoverController>(slider, sender->window());
    setupPopoverController(popover);
    popover->setPopoverOffsetsFromPositionView({ 7, 4, 10, 4 });
    popover->setBlockMouseMoveEventsForOtherWindows(false);
    popover->setArrowCursorEnabled(arrowCursorEnabled);
    popover->setContentEdgeInsets({ 7, 11, 8, 11 });
    popover->setBorderWidth(0);
    popover->setBorderColor(gfx::Color::clear());

    std::weak_ptr<ui::View> weakSender = sender;
    popover->setCloseCallback([weakSender, popoverDidCloseBlock = std::move(popoverDidCloseBlock)] {
        if (auto button = std::dynamic_pointer_cast<VXAbstractButton>(weakSender.lock()))
            button->setPushed(false);
        if (popoverDidCloseBlock)
            popoverDidCloseBlock();
    });

    popover->presentPopoverFromRect(sender->bounds(), sender, VXSuperPopoverArrowDirectionDown, true);
    return slider;
}

std::shared_ptr<VXSingleSliderPopoverController> QWCommon::createAndPresentSingleSliderPopover(
    const ui::ViewPtr& sender, VXValueRange values, double initialValue, bool arrowCursorEnabled,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock)
{
    return createAndPresentSingleSliderPopover(sender, values, initialValue, arrowCursorEnabled,
                                               kSingleSliderPopoverWidth, std::move(valueDidChangeBlock),
                                               std::move(popoverDidCloseBlock));
}

std::shared_ptr<VXSingleSliderPopoverController> QWCommon::createAndPresentSingleSliderPopoverWidth(
    const ui::ViewPtr& sender, VXValueRange values, double initialValue, double width,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock)
{
    return createAndPresentSingleSliderPopover(sender, values, initialValue, false, width,
                                               std::move(valueDidChangeBlock), std::move(popoverDidCloseBlock));
}

std::shared_ptr<VXSingleSliderPopoverController> QWCommon::createAndPresentSingleSliderPopover(
    const ui::ViewPtr& sender, VXValueRange values, double initialValue,
    std::function<void(double)> valueDidChangeBlock, std::function<void()> popoverDidCloseBlock)
{
    return createAndPresentSingleSliderPopover(sender, values, initialValue, false, kSingleSliderPopoverWidth,
                                               std::move(valueDidChangeBlock), std::move(popoverDidCloseBlock));
}

// --- Plug-ins menu and paths

bool QWCommon::pluginsMenuAvailable()
{
    auto manager = VXSPluginModeManager::sharedManager();
    return !(manager && manager->isPluginMode());
}

std::string QWCommon::tiffHelperLaunchPath()
{
    std::filesystem::path executable = base::Bundle::main().executablePath();
    return (executable.parent_path() / "ZRTiffZippingQE").string();
}

std::string QWCommon::sampleImageFolderPath()
{
    return (std::filesystem::path(base::Bundle::main().resourcePath()) / "Sample Image").string();
}

// --- Linear mapping

double QWCommon::slopeWithOldMin(double oldMin, double oldMax, double newMin, double newMax)
{
    return (newMax - newMin) / (oldMax - oldMin);
}

double QWCommon::mapValue(double value, double slope, double oldMin, double newMin)
{
    return (value - oldMin) * slope + newMin;
}

double QWCommon::mappedValue(double value, double oldMin, double oldMax, double newMin, double newMax)
{
    return mapValue(value, slopeWithOldMin(oldMin, oldMax, newMin, newMax), oldMin, newMin);
}

// --- Other operations

void QWCommon::setImageTypeExtensionsProvider(std::function<std::vector<std::string>()> provider)
{
    imageTypeExtensionsProvider() = std::move(provider);
}

std::optional<std::string> QWCommon::selectCustomTexture()
{
    auto panel = ui::OpenPanel::openPanel();
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
    panel->setAllowsMultipleSelection(false);

    auto& defaults = base::UserDefaults::standard();
    std::string stored = defaults.stringForKey(kVXCustomTextureDirURLKey);
    if (!stored.empty()) {
        // The stored value is the last chosen file: the panel starts in its folder.
        std::error_code error;
        std::filesystem::path start = stored;
        if (!std::filesystem::is_directory(start, error))
            start = start.parent_path();
        panel->setDirectory(start.string());
    }
    if (const auto& provider = imageTypeExtensionsProvider())
        panel->setAllowedContentTypes(provider());

    if (panel->runModal() != ui::ModalResponse::OK || panel->urls().empty())
        return std::nullopt;
    const std::string chosen = panel->urls().front();
    if (!defaults.setObject(base::Value(chosen), kVXCustomTextureDirURLKey))
        VXLogWarning("cannot remember the texture folder ", chosen);
    return chosen;
}

std::string QWCommon::applicationName()
{
    return "Solvane";
}

bool QWCommon::isRawImage(const std::string& path)
{
    // The type shows in a file's first bytes, except for files of the TIFF layout, which
    // camera raw formats share: only those are read whole. Opening a large JPEG reads no
    // more than its start here.
    std::array<uint8_t, 64> head {};
    size_t got = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return false;
    }
    while (got < head.size()) {
        ssize_t n = ::read(fd, head.data() + got, head.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    const bool tiffLayout = got >= 4 && (std::memcmp(head.data(), "II*\0", 4) == 0 || std::memcmp(head.data(), "MM\0*", 4) == 0);
    if (!tiffLayout)
        return gfx::ImageType::isCameraRaw(gfx::ImageType::detect(std::span<const uint8_t>(head.data(), got), path));
    auto source = gfx::ImageSource::createWithFile(path);
    if (!source || source->type().empty())
        return false;
    return source->type().find("raw") != std::string::npos;
}

ui::MenuItemPtr QWCommon::rootMenuItemForMenuItem(const ui::MenuItemPtr& item)
{
    auto mainMenu = ui::Menu::mainMenu();
    if (!item || !mainMenu)
        return nullptr;
    auto menu = item->menu();
    while (menu) {
        auto parent = menu->supermenu();
        if (!parent || parent == mainMenu)
            break;
        menu = parent;
    }
    if (!menu)
        return nullptr;
    for (const auto& candidate : mainMenu->items()) {
        if (candidate && candidate->submenu() == menu)
            return candidate;
    }
    return nullptr;
}

bool QWCommon::isValidLink(const std::string& text)
{
    auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (size_t i = 1; i < colon; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

bool QWCommon::isOpenableLink(const std::string& text)
{
    if (!isValidLink(text))
        return false;
    std::string scheme = text.substr(0, text.find(':'));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "mailto")
        return text.size() > scheme.size() + 1;
    // A web link names a host: "http://" or "https://" and something after it.
    if (scheme == "http" || scheme == "https")
        return text.compare(scheme.size(), 3, "://") == 0 && text.size() > scheme.size() + 3;
    return false;
}

std::vector<std::string> QWCommon::linkOpenerArguments(const std::string& text)
{
    if (!isOpenableLink(text))
        return {};
    // The desktop's URL handler, started with an argument vector: the link is one argument
    // and, starting with its scheme, is never taken for an option.
    return { "xdg-open", text };
}

void QWCommon::setLinkOpener(std::function<void(const std::string& url)> opener)
{
    linkOpener() = std::move(opener);
}

void QWCommon::openLink(const std::string& text)
{
    if (!isOpenableLink(text))
        return;
    if (const auto& opener = linkOpener()) {
        opener(text);
        return;
    }
    auto task = std::make_shared<base::Task>(linkOpenerArguments(text));
    task->setStandardInput(base::Task::Stream::Null);
    task->setStandardOutput(base::Task::Stream::Null);
    task->setStandardError(base::Task::Stream::Null);
    std::string error;
    if (!task->launch(&error)) {
        VXLogWarning("cannot open the link with xdg-open: ", error);
        return;
    }
    task->detach();
}
