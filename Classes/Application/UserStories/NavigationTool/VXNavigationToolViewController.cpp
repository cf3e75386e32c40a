#include "Application/UserStories/NavigationTool/VXNavigationToolViewController.h"

#include "Application/Document/VXDocument.h"
#include "Application/Document/VXMainModelProtocol.h"
#include "Color.h"
#include "Common/QWCommon.h"
#include "Image.h"
#include "NotificationCenter.h"
#include "Service/Services/VXAppModes.h"
#include "Service/Services/VXAppStateNotifications.h"
#include "Service/Services/VXAppStateProtocol.h"
#include "VXAbstractButton.h"
#include "VXSLocalization.h"
#include "VXSPluginModeManager.h"
#include "VXSuperMenu.h"

namespace {

struct ButtonSpec {
    unsigned mode;
    const char* image;
    const char* toolTip;
};

// Top to bottom; the order of the outlets.
const ButtonSpec kButtons[] = {
    { kVXModeMain, "tool_hand", "Hand" },
    { kVXModeBrush, "tool_brush", "Brush" },
    { kVXModeGradient, "tool_gradient", "Linear Gradient" },
    { kVXModeRadialGradient, "tool_radial", "Radial Gradient" },
    { kVXModeCloneAndStamp, "tool_clone", "Clone & Stamp" },
    { kVXModeTransform, "tool_transform", "Transform" },
    { kVXModeErase, "tool_erase", "Erase" },
    { kVXModeDenoise, "tool_denoise", "Denoise" },
    { kVXModeCrop, "tool_crop", "Crop" },
};

constexpr int kHostPhotoshop = 1;
constexpr int kHostPhotoshopElements = 3;

VXNavigationToolViewController::PluginsMenuPresenter& pluginsMenuPresenter()
{
    static VXNavigationToolViewController::PluginsMenuPresenter presenter;
    return presenter;
}

constexpr const char* kPluginsImage = "tool_plugins";

// A button's image, or with pushed its pushed image.
gfx::Image buttonImage(const std::string& image, bool pushed)
{
    return gfx::Image::named(pushed ? image + "_pushed" : image, { 22, 22 }, 2.0);
}

std::shared_ptr<VXAbstractButton> makeButton(const std::string& image, double y)
{
    using Size = VXNavigationToolViewController;
    auto button = std::make_shared<VXAbstractButton>(
        ui::Rect { (48 - Size::kButtonSize) / 2, y, Size::kButtonSize, Size::kButtonSize });
    button->setImage(buttonImage(image, false));
    button->setPushedImage(buttonImage(image, true));
    button->setAutoresizingMask(ui::AutoresizingMask::MinYMargin);
    return button;
}

} // namespace

void VXNavigationToolViewController::setPluginsMenuPresenter(PluginsMenuPresenter presenter)
{
    pluginsMenuPresenter() = std::move(presenter);
}

VXNavigationToolViewController::VXNavigationToolViewController() = default;

VXNavigationToolViewController::~VXNavigationToolViewController()
{
    base::NotificationCenter::defaultCenter().removeObserver(this);
}

void VXNavigationToolViewController::prepareImages()
{
    for (const auto& spec : kButtons) {
        buttonImage(spec.image, false);
        buttonImage(spec.image, true);
    }
    buttonImage(kPluginsImage, false);
    buttonImage(kPluginsImage, true);
}

void VXNavigationToolViewController::loadView()
{
    const double height = 480;
    auto root = std::make_shared<ui::View>(ui::Rect { 0, 0, 48, height });
    root->setWantsLayer(true);
    root->layer()->setBackgroundColor(gfx::Color(0.15, 0.15, 0.16, 1.0));
    auto self = std::static_pointer_cast<VXNavigationToolViewController>(shared_from_this());
    double y = height - 12 - kButtonSize;
    m_buttons.clear();
    for (const auto& spec : kButtons) {
        auto button = makeButton(spec.image, y);
        button->setTag(spec.mode);
        button->setTarget(self, &VXNavigationToolViewController::changeModeAction);
        root->addSubview(button);
        m_buttons.push_back(button);
        y -= kButtonSize + 6;
        // A gap between the hand and the mask tools, and between the masks and the rest.
        if (spec.mode == kVXModeMain || spec.mode == kVXModeRadialGradient)
            y -= 10;
    }
    m_pluginsButton = makeButton(kPluginsImage, y - 10);
    m_pluginsButton->setTarget(self, &VXNavigationToolViewController::pluginsButtonDidPress);
    root->addSubview(m_pluginsButton);
    setView(root);
}

void VXNavigationToolViewController::viewDidLoad()
{
    auto manager = VXDocument::pluginModeManager();
    if (manager && manager->isPluginMode()) {
        int host = manager->pluginOwner();
        if (host == kHostPhotoshop || host == kHostPhotoshopElements)
            cropButton()->setHidden(true);
    }
    configurePluginsButtonVisibility();
    observeTransits();
    validationButton();
}

void VXNavigationToolViewController::setMainModel(const std::shared_ptr<VXMainModelProtocol>& mainModel)
{
    VXViewController::setMainModel(mainModel);
    if (isViewLoaded()) {
        observeTransits();
        validationButton();
    }
}

void VXNavigationToolViewController::observeTransits()
{
    auto& center = base::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    auto state = appState();
    if (!state)
        return;
    std::weak_ptr<VXNavigationToolViewController> weak
        = std::static_pointer_cast<VXNavigationToolViewController>(shared_from_this());
    center.addObserver(this, kVXTransitEndNotification, state, [weak](const base::Notification&) {
        if (auto strip = weak.lock())
            strip->validationButton();
    });
}

std::shared_ptr<VXAppStateProtocol> VXNavigationToolViewController::appState() const
{
    auto model = mainModel();
    return model ? model->appState() : nullptr;
}

void VXNavigationToolViewController::configurePluginsButtonVisibility()
{
    if (m_pluginsButton)
        m_pluginsButton->setHidden(!QWCommon::pluginsMenuAvailable());
}

void VXNavigationToolViewController::validationButton()
{
    auto state = appState();
    if (!state || state->isToMode(modeArray({ int32_t(kVXModeVignetteCenter) })))
        return;
    for (const auto& button : m_buttons)
        button->setPushed(button->tag() == int64_t(state->currentMode()));
}

void VXNavigationToolViewController::changeModeAction(ui::Control& sender)
{
    auto state = appState();
    if (!state || state->currentMode() == kVXModeTransit)
        return;
    validationButton();
    const auto editingModes = modeArray({ int32_t(kVXModeMain), int32_t(kVXModeBrush), int32_t(kVXModeGradient),
                                          int32_t(kVXModeRadialGradient), int32_t(kVXModeTransform),
                                          int32_t(kVXModeCloneAndStamp), int32_t(kVXModeErase),
                                          int32_t(kVXModeDenoise), int32_t(kVXModeCrop),
                                          int32_t(kVXModeVignetteCenter) });
    if (!state->isCurrentMode(editingModes))
        return;
    state->transitStart(unsigned(sender.tag()));
    state->transitRelease(VXTransitTag(__FILE__, __func__, __LINE__));
}

void VXNavigationToolViewController::pluginsButtonDidPress(ui::Control& sender)
{
    auto button = std::dynamic_pointer_cast<VXAbstractButton>(sender.shared_from_this());
    if (!button)
        return;
    std::weak_ptr<VXAbstractButton> weakButton = button;
    auto didClose = [weakButton] {
        if (auto b = weakButton.lock())
            b->setPushed(false);
    };
    if (pluginsMenuPresenter()) {
        pluginsMenuPresenter()(*this, *button, didClose);
        return;
    }
    // The document's plug-ins popover menu, shown from the button.
    auto document = std::dynamic_pointer_cast<VXDocument>(mainModel());
    auto menu = document ? std::dynamic_pointer_cast<VXSuperMenu>(document->pluginsMenuWithType(1)) : nullptr;
    if (!menu) {
        didClose();
        return;
    }
    menu->setCloseCallback(didClose);
    m_pluginsMenu = menu;
    menu->show(button);
}
